#pragma once

// The main window against the real device library and its emulated keyboard, with every
// message box, file dialog and popup menu answered by a script.

#include "core/base/AppPaths.h"
#include "core/base/Locks.h"
#include "core/device/DevPipeApi.h"
#include "core/device/SharedLibrary.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyMapCodec.h"
#include "core/text/Text.h"
#include "devpipe/EmulatorControl.h"
#include "gui/composite/DlgComposite.h"
#include "gui/main/TesselixDlg.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ImageSlider.h"
#include "gui/widgets/PopupMenu.h"
#include "tests/gui/SkinTestSupport.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/WindowParts.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/KeyOutput.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>
#include <QTest>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace tesselix::test {

inline const std::filesystem::path kProgramFolder(TESSELIX_OUTPUT_DIR);

inline bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The x of a slider's stop, as its faces draw it.
inline int SliderStopX(const CImageSlider& slider, int position) {
    const double step = (slider.width() - 2.0 * CImageSlider::kTrackInset) / 4;
    return static_cast<int>(CImageSlider::kTrackInset + step * position);
}

inline void ProcessEventsFor(int milliseconds) {
    WaitFor([] { return false; }, milliseconds);
}

// A scripted prompt that can also act while a question is on screen, as the user (or a
// message arriving meanwhile) could.
class CPromptWithHook final : public CUserPrompt {
public:
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override {
        if (whileAsking) {
            auto hook = std::move(whileAsking);
            whileAsking = nullptr;
            hook();
        }
        return script.Ask(text, buttons, icon);
    }
    const std::vector<CScriptedPrompt::Question>& Questions() const { return script.Questions(); }

    CScriptedPrompt script;
    std::function<void()> whileAsking;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("DEVPIPE_EMULATE", (dir_ / "keyboard.state").c_str(), 1);
        ::unsetenv("DEVPIPE_EMULATE_LATENCY_US");
        ::unsetenv("DEVPIPE_EMULATE_DETACHED");
        std::string error;
        library_ = LoadSharedLibrary(kProgramFolder / SharedLibraryFileName("DevPipe"), error);
        ASSERT_NE(library_, nullptr) << error;
        emulator_ =
            BindEmulatorControls([&](const char* name) { return library_->Function(name); });
        ASSERT_EQ(MissingControls(emulator_), "");
        InstallLocalizedText(&texts_);
    }

    void TearDown() override {
        window_.reset();
        if (bound_) {
            reinterpret_cast<DevPipeEndFn>(library_->Function("End"))();
        }
        InstallLocalizedText(nullptr);
        ::unsetenv("DEVPIPE_TRACE");
    }

    void SetAttached(bool attached) { emulator_.setAttached(attached ? 1 : 0); }
    int FramesReceived() { return emulator_.framesReceived(); }
    void ResetCounters() { emulator_.resetCounters(); }
    void ResetFactory() { emulator_.resetFactory(); }
    std::vector<std::uint8_t> ReadMemory(int area, int offset, int length) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
        const int read = emulator_.readMemory(area, offset, bytes.data(), length);
        EXPECT_EQ(read, length) << "area " << area << " offset " << offset;
        return bytes;
    }
    void WriteMemory(int area, int offset, const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(emulator_.writeMemory(area, offset, bytes.data(), static_cast<int>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    // The keyboard's own active profile (settings byte 10).
    int KeyboardActiveProfile() { return ReadMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, 1)[0]; }
    std::vector<std::uint8_t> KeyMapOf(int profile) {
        return ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, profile * static_cast<int>(kKeyMapSize),
                          static_cast<int>(kKeyMapSize));
    }
    // The slot of the default key map that holds `code`.
    int SlotOf(KeyCode code) { return DefaultKeyMapSlotOf(emulator_, code); }
    // The keyboard usages that the keyboard sends when the key in `slot` is pressed.
    std::vector<int> KeyUsagesOf(int profile, int slot) {
        return PressedKeyUsagesOf(emulator_, profile, slot);
    }

    MainWindowContext Context() {
        return MainWindowContext{
            .paths = AppPaths::FromExecutable(kProgramFolder / "tesselix"),
            .settings = settings_,
            .prompt = promptOverride_ != nullptr ? *promptOverride_ : prompt_,
            .shell = shell_,
            .shared = shared_,
            .configuration = configuration_,
            .userFolder = dir_ / "user",
            .bindDevice =
                [this] {
                    bound_ = true;
                    return BindDevPipe(kProgramFolder);
                },
            .namedEventPrefix = "TesselixTest" + std::to_string(::getpid()) + "_",
            .deviceTiming = {std::chrono::milliseconds(300), std::chrono::milliseconds(10)},
            .dialogs = &dialogs_,
            .menus = &menus_,
        };
    }

    // The window shows itself only to set itself up; once set up (the 'INIT' step) it turns
    // opaque and is shown from then on as anyone opens it.
    bool WindowSetUp() const { return window_->windowOpacity() == 1.0; }
    // The 'INIT' step shows the tray icon (placed by Qt once a tray host appears).
    bool TrayIconShown() const {
        const auto* icon = window_->TrayIcon()->findChild<QSystemTrayIcon*>();
        return icon != nullptr && icon->isVisible();
    }
    // Where the window keeps its profile files.
    ProfilePlaces Places() const {
        return {dir_ / "user",
                AppPaths::FromExecutable(kProgramFolder / "tesselix").mainSkin.folder};
    }

    // Starts the window as the program does and waits until the count of attached
    // keyboards found at start has been handled.
    void StartWindow(int expectedCount = 1) {
        window_ = std::make_unique<CTesselixDlg>(Context());
        window_->show();
        ASSERT_TRUE(
            WaitFor([&] { return WindowSetUp() && shared_.lastDeviceCount == expectedCount; }));
        ProcessEventsFor(50);
    }

    // Starts the program's way: in the notification area, the window not shown and its
    // parts not built; waits as StartWindow does.
    void StartInTray(int expectedCount = 1) {
        window_ = std::make_unique<CTesselixDlg>(Context());
        ASSERT_TRUE(window_->Start());
        ASSERT_TRUE(
            WaitFor([&] { return TrayIconShown() && shared_.lastDeviceCount == expectedCount; }));
        ProcessEventsFor(50);
    }

    // Starts the window as StartWindow does, with the program's assignment dialog, which a
    // key click opens without waiting for it to close (unless `waitUntilClosed`, as in the
    // program); the dialog asks the window's prompt. The window is moved to the screen's top
    // left and shown on it.
    void StartWindowWithAssignmentDialog(Tesselix_DlgComposite*& dialog,
                                         bool waitUntilClosed = false) {
        MainWindowContext context = Context();
        context.assignmentDialog = waitUntilClosed
                                       ? AssignmentDialogUse::MadeAtStart
                                       : AssignmentDialogUse::MadeAtStartReturningWhenShown;
        window_ = std::make_unique<CTesselixDlg>(std::move(context));
        window_->show();
        ASSERT_TRUE(WaitFor(
            [&] { return WindowSetUp() && shared_.lastDeviceCount == 1 && window_->isVisible(); }));
        dialog = window_->findChild<Tesselix_DlgComposite*>();
        ASSERT_NE(dialog, nullptr);
        window_->move(0, 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ProcessEventsFor(50);
    }

    KeyArea& AreaOf(int profile) {
        return configuration_.image->areas[static_cast<std::size_t>(profile)];
    }
    KeyArea& ActiveArea() { return AreaOf(window_->Device()->GetActiveProfile()); }
    // An assignment made in the window but not applied: `key` sends `sent` in the active
    // profile.
    void AssignUnapplied(KeyCode key, KeyCode sent) {
        {
            std::lock_guard lock(ConfigurationLock());
            ActiveArea()[static_cast<std::size_t>(KeyIndexOf(key))] =
                KeyRecord{.kind = kKeyKindKey, .value = sent};
        }
        window_->RefreshAllKeyButtons();
        window_->Session().MarkEdited();
    }
    // The answers the window's questions get, in order (OK once they run out).
    void Answer(std::deque<PromptAnswer> answers) { prompt_.script = CScriptedPrompt(answers); }

    TempDir dir_;
    std::unique_ptr<CSharedLibrary> library_;
    EmulatorControls emulator_;
    CMemorySettingsStore languageStore_;
    CLocalizedText texts_{kProgramFolder, &languageStore_, [] { return std::uint16_t{0x0409}; }};
    CMemorySettingsStore settings_;
    CPromptWithHook prompt_;
    CUserPrompt* promptOverride_ = nullptr; // the window asks this one instead when set
    CScriptedDialogs dialogs_;
    CScriptedPopupMenus menus_;
    // What the window asked the desktop to open and to start; no on-screen keyboard is found.
    std::vector<QUrl> opened_;
    std::vector<QString> started_;
    bool noBrowser_ = false; // nothing can open pages and links
    CShell shell_{ShellLauncher{[this](const QUrl& url) {
                                    opened_.push_back(url);
                                    return !noBrowser_;
                                },
                                [this](const QString& program, const QStringList&, const QString&) {
                                    started_.push_back(program);
                                    return true;
                                }},
                  QStringList{}};
    AppShared shared_;
    Configuration configuration_;
    FatalProblemRecorder exits_;
    bool bound_ = false;
    std::unique_ptr<CTesselixDlg> window_;
};

// The window with the program's assignment dialog, on an X server with the test extension
// through which its tests press keys as a person would; skipped elsewhere.
class XTestWindowFixture : public MainWindowFixture {
protected:
    void SetUp() override {
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard_.Available()) {
            GTEST_SKIP() << "needs an X server with the test extension";
        }
        MainWindowFixture::SetUp();
        StartWindowWithAssignmentDialog(dialog_, dialogRunsItsOwnLoop_);
        profile_ = window_->Device()->GetActiveProfile();
    }

    // Clicks the key button, presses the key `evdevCode` into the dialog's key field and
    // clicks OK.
    void AssignOn(int buttonId, unsigned evdevCode) {
        QTest::mouseClick(window_->Button(buttonId), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
        keyboard_.Press(evdevCode);
        keyboard_.Release(evdevCode);
        ProcessEventsFor(150);
        QWidget* ok = dialog_->Control(Tesselix_DlgComposite::kOkId);
        QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(4, ok->height() / 2));
        ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    }

    CXTestKeyboard keyboard_;
    Tesselix_DlgComposite* dialog_ = nullptr; // owned by the window
    int profile_ = 0;
    // As in the program: a key click returns once the dialog has closed.
    bool dialogRunsItsOwnLoop_ = false;
};

} // namespace tesselix::test
