// The main window against the real device library and its emulated keyboard: start-up,
// attach and detach, commands and the key buttons.

#include "core/base/AppPaths.h"
#include "core/base/Locks.h"
#include "core/device/DevPipeApi.h"
#include "core/device/SharedLibrary.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ProfileFolder.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "devpipe/EmulatorControl.h"
#include "gui/main/AboutBox.h"
#include "gui/main/LightingPane.h"
#include "gui/main/TesselixDlg.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/FocusRing.h"
#include "gui/widgets/PrivateMessages.h"
#include "tests/gui/SkinTestSupport.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/FrameLog.h"
#include "tests/support/TempDir.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace tesselix {
namespace {

using test::kProgramFolder;
using test::ProcessEventsFor;
using test::WaitFor;

// The real library's exports, one of them hidden.
class CLibraryWithoutExport final : public CSharedLibrary {
public:
    // The wrapper takes over the loaded library, because the binding is given one CSharedLibrary
    // and the real one has to live as long as the wrapper that forwards to it.
    CLibraryWithoutExport(std::unique_ptr<CSharedLibrary> library, std::string hidden)
        : library_(std::move(library)), hidden_(std::move(hidden)) {}
    // The comparison is by content, so only an exact match of the whole name yields null; all
    // other names get the real address. The name must not be null, since it is compared with a
    // std::string.
    FunctionAddress Function(const char* name) const override {
        return hidden_ == name ? nullptr : library_->Function(name);
    }

private:
    std::unique_ptr<CSharedLibrary> library_;
    std::string hidden_;
};

class MainWindowTest : public test::MainWindowFixture {
protected:
    void SendNotice(std::uint16_t usage) { emulator_.sendNotice(usage); }
    // The fault starts after the given number of frames has passed and then lasts for count
    // frames, so a test picks the spot in a conversation by counting the frames that come before
    // it.
    void InjectFault(int kind, int skip, int count) { emulator_.injectFault(kind, skip, count, 0); }
    void SetLatency(int microseconds) { emulator_.setLatency(microseconds); }
    // Unplugs the keyboard (unless it is gone already), plugs it in again and waits until
    // the window has handled the attach.
    void Replug() {
        // The wait for a count of 0 has to come before the plug-in: otherwise the wait for 1 could
        // be met by the old count, before the window noticed anything. If the keyboard is gone
        // already, the first wait ends at once. A failed ASSERT here leaves only this helper, not
        // the test that called it.
        SetAttached(false);
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
        SetAttached(true);
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
        ProcessEventsFor(50);
    }
};

// Walks one window through attach, unplug and second attach. The about box is opened in between so
// that the unplug has a second visible window to hide.
TEST_F(MainWindowTest, TheFirstConnectionShowsTheWindowOnceUnlessStartedHidden) {
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    EXPECT_EQ(window_->TrayIcon()->BasePicture(), TrayPicture::Keyboard);
    // The attach handling loaded the keyboard's active profile and names it.
    const int active = window_->Device()->GetActiveProfile();
    // Profiles are numbered from 0 in the device and from 1 in the texts: active profile 0 is
    // named by PROFILE_1 and marks button 1135.
    EXPECT_EQ(window_->Button(1005)->text().toStdString(),
              Text("PROFILE_" + std::to_string(active + 1)));
    EXPECT_TRUE(window_->Button(1135 + active)->IsMarked());

    window_->OpenAboutBox();
    ASSERT_TRUE(test::OpenedAboutBox()->isVisible());
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    EXPECT_FALSE(window_->isVisible());
    EXPECT_FALSE(test::OpenedAboutBox()->isVisible());
    EXPECT_EQ(window_->TrayIcon()->BasePicture(), TrayPicture::NoKeyboard);
    // The unplug must drop the remembered profile (-1), or the next attach would go on using the
    // number the keyboard had before it left.
    EXPECT_EQ(shared_.activeProfileCache, -1);

    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    // The count alone does not prove that nothing is shown. The extra 100 ms give a late show()
    // the time to happen, so the check below can catch it.
    ProcessEventsFor(100);
    EXPECT_FALSE(window_->isVisible()) << "shown on the first connection only";
}

TEST_F(MainWindowTest, StartedHiddenTheWindowStaysHiddenWhenTheKeyboardIsFound) {
    // Set before the window exists, this makes the coming attach look like a later one, so the
    // attach handling leaves the window hidden.
    shared_.firstConnectionHandled = true;
    StartWindow();
    ProcessEventsFor(100);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(window_->TrayIcon()->BasePicture(), TrayPicture::Keyboard);
    window_->TrayIcon()->Action(TrayCommand::Open)->trigger();
    EXPECT_TRUE(window_->isVisible()) << "the tray's Open shows it";
}

// The library as it answers when the system refused to open the keyboard's control node.
int DebugReportingARefusedNode(int query, char* text, int capacity) {
    // Only the question about the open problem gets a special answer; every other query returns 0.
    if (query != DEVPIPE_DEBUG_OPEN_PROBLEM) {
        return 0;
    }
    // A caller may ask for the reason alone, without a buffer. With a buffer, snprintf cuts the
    // path to fit and always ends it with a zero.
    if (text != nullptr && capacity > 0) {
        std::snprintf(text, static_cast<std::size_t>(capacity), "%s", "/dev/hidraw7");
    }
    return DEVPIPE_PROBLEM_ACCESS_DENIED;
}

TEST_F(MainWindowTest, AKeyboardWhoseNodeWasRefusedIsNamedWithTheFix) {
    ::setenv("DEVPIPE_EMULATE_DETACHED", "1", 1);
    // The context is changed before the window is built from it, so the window binds the device
    // through the replacement below.
    auto context = Context();
    context.bindDevice = [] {
        // The device is first bound in the normal way, to get a complete table of functions. The
        // library is then loaded a second time, because the first handle belongs to the first
        // binding and the new binding needs one of its own.
        auto bound = BindDevPipe(kProgramFolder);
        std::string error;
        auto library = LoadSharedLibrary(kProgramFolder / SharedLibraryFileName("DevPipe"), error);
        // If either load failed, the result goes back as it is, and the start-up fails with the
        // original reason rather than on a null pointer here.
        if (bound.binding == nullptr || library == nullptr) {
            return bound;
        }
        // This is a copy of the table, so replacing one entry leaves the first binding alone, and
        // the copy outlives that binding when the assignment below destroys it.
        auto exports = bound.binding->Functions();
        exports.debug = DebugReportingARefusedNode;
        bound.binding = std::make_unique<CDevPipeBinding>(std::move(library), exports);
        return bound;
    };
    window_ = std::make_unique<CTesselixDlg>(context);
    window_->show();
    ASSERT_TRUE(WaitFor([&] { return WindowSetUp(); }));
    CPrivateMessageEvent open(PrivateMessage::Open, kTagOpen);
    QApplication::sendEvent(window_.get(), &open);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].text,
              FormatText(Text("MAIN_NO_ACCESS_PROMPT"), {"/dev/hidraw7"}));
    // Checked on its own, because the comparison above would also hold if the text had no place
    // for the path: both sides would then lack it.
    EXPECT_NE(prompt_.Questions()[0].text.find("/dev/hidraw7"), std::string::npos);
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(MainWindowTest, WithoutAKeyboardAtStartOpenTellsTheUserAndALaterKeyboardShowsNothing) {
    ::setenv("DEVPIPE_EMULATE_DETACHED", "1", 1);
    StartWindow(0);
    CPrivateMessageEvent open(PrivateMessage::Open, kTagOpen);
    QApplication::sendEvent(window_.get(), &open);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].text, Text("MAIN_NO_DEVICE_PROMPT"));
    EXPECT_FALSE(window_->isVisible());

    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    ProcessEventsFor(100);
    EXPECT_FALSE(window_->isVisible());
    // A message with another tag is ignored; the user opens the window with 'OPEN'.
    CPrivateMessageEvent wrongTag(PrivateMessage::Open, kTagInit);
    // sendEvent delivers at once and does not take ownership, so events on the stack can be used,
    // and the same 'open' event can be sent again further down.
    QApplication::sendEvent(window_.get(), &wrongTag);
    EXPECT_FALSE(window_->isVisible());
    QApplication::sendEvent(window_.get(), &open);
    EXPECT_TRUE(window_->isVisible());
    // Still the one question from before the keyboard came: with a keyboard present, Open shows
    // the window instead of asking.
    EXPECT_EQ(prompt_.Questions().size(), 1u);
}

TEST_F(MainWindowTest, TheFirstTwoPaintsHideTheWindowWhileItSetsItselfUp) {
    // Keeps the attach from showing the window by itself, which would blur what the two paints do
    // to its visibility.
    shared_.firstConnectionHandled = true;
    window_ = std::make_unique<CTesselixDlg>(Context());
    for (int paint = 1; paint <= 2; ++paint) {
        window_->show();
        QPaintEvent event(window_->rect());
        // The paint is sent directly rather than awaited, so its effect can be checked before the
        // event loop handles anything else.
        QApplication::sendEvent(window_.get(), &event);
        EXPECT_FALSE(window_->isVisible()) << "paint " << paint;
    }
    ASSERT_TRUE(WaitFor([&] { return WindowSetUp() && shared_.lastDeviceCount == 1; }));
    // Later paints paint: shown again, the window stays.
    window_->show();
    ProcessEventsFor(50);
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(MainWindowTest, EnterAndEscapeNeitherApplyNorHide) {
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    // There must be something to apply. Without a pending edit, the checks for zero frames and an
    // unchanged edit state would prove little.
    window_->Session().MarkEdited();
    ResetCounters();
    QSignalSpy busyShown(window_.get(), &CTesselixDlg::busyIndicatorShown);
    // Each key goes to the Apply button and to the window, because a key press can act through the
    // focused button as well as through the window's own key handling.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(window_->Button(1006), key);
        QTest::keyClick(window_.get(), key);
    }
    ProcessEventsFor(50);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_EQ(busyShown.count(), 0);
    EXPECT_EQ(FramesReceived(), 0);
}

TEST_F(MainWindowTest, ApplyWritesOnlyPendingAssignmentsWhileTheBusyIndicatorRuns) {
    StartWindow();
    ResetCounters();
    QSignalSpy busyShown(window_.get(), &CTesselixDlg::busyIndicatorShown);
    // With nothing pending, Apply still shows the busy indicator once, but it sends no frame and
    // has hidden the indicator again by the time it returns.
    window_->Apply();
    EXPECT_EQ(FramesReceived(), 0) << "nothing pending, nothing written";
    EXPECT_EQ(busyShown.count(), 1);
    EXPECT_FALSE(test::ControlOf<QLabel>(*window_, 1177).isVisible());

    // A pending change is written, and the window paints meanwhile (the busy animation
    // ticks on the interface thread).
    ActiveArea()[30] = KeyRecord{.kind = kKeyKindDisabled};
    // The record was changed directly, past the window's own editing, so the session has to be
    // told; the edit mark is what makes Apply treat it as pending.
    window_->Session().MarkEdited();
    int busyFramesSeen = 0;
    QTimer probe;
    // The probe lives on the same thread that runs Apply, so it can tick only if Apply lets events
    // be handled while it writes. Were Apply to block the thread, the counter would stay at 0 and
    // the check below would fail.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        busyFramesSeen += test::ControlOf<QLabel>(*window_, 1177).isVisible() ? 1 : 0;
    });
    probe.start(10);
    window_->Apply();
    probe.stop();
    EXPECT_GT(FramesReceived(), 0);
    EXPECT_GT(busyFramesSeen, 0);
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_FALSE(window_->Button(1006)->isEnabled());
}

// A message box of Apply as the user sees it: while it is open the keyboard switches bank
// and is unplugged and plugged in again, and the window must handle both. It notes when
// it was asked while a thread held the configuration, which the window needs for both:
// the program would then wait for itself for good.
class CMessageWhileTheKeyboardActs final : public CUserPrompt {
public:
    explicit CMessageWhileTheKeyboardActs(std::function<void()> meanwhile)
        : meanwhile_(std::move(meanwhile)) {}

    // Stands in for the message box: the work done in the callback happens while Apply is still
    // waiting for the answer, just as events would arrive under an open box. The text is noted
    // first, so it is kept on both ways out.
    PromptAnswer Ask(std::string_view text, PromptButtons, PromptIcon) override {
        texts.emplace_back(text);
        if (!ConfigurationLock().try_lock()) {
            askedWithTheConfigurationHeld = true;
            return PromptAnswer::Ok;
        }
        // Released before the callback runs, because handling the bank switch and the attach needs
        // this same lock.
        ConfigurationLock().unlock();
        meanwhile_();
        return PromptAnswer::Ok;
    }

    std::vector<std::string> texts;
    bool askedWithTheConfigurationHeld = false;

private:
    std::function<void()> meanwhile_;
};

MacroRecord MacroOfTenActions(std::u16string_view name) {
    auto macro = CreateMacro(name, {});
    macro->isNew = 0;
    macro->actionCount = 10;
    // Even actions press and odd ones release, from a press at 0 to a release at 9, so the macro
    // holds five complete pairs and leaves nothing pressed.
    for (std::size_t action = 0; action < 10; ++action) {
        macro->actions[action] = {
            10, 30,
            static_cast<std::uint16_t>(action % 2 == 0 ? kMacroKeyPressed : kMacroKeyReleased)};
    }
    return *macro;
}

TEST_F(MainWindowTest, ApplysMessagesLetTheWindowHandleABankSwitchAndAnAttach) {
    struct Case {
        const char* textKey;
        std::vector<MacroRecord> macros;
        bool fitsWithoutNames;
    };
    // A macro area of 128 bytes: one macro fits only without its long name, three never.
    const Case cases[] = {
        {"EXTRA_PROFILE_SPACE_TIGHT", {MacroOfTenActions(std::u16string(60, u'n'))}, true},
        {"EXTRA_MACRO_TOO_LONG",
         {MacroOfTenActions(u"a"), MacroOfTenActions(u"b"), MacroOfTenActions(u"c")},
         false},
    };
    // Checks the table itself before a window is started. Both cases must exceed 128 bytes with
    // names, and only the first may fit without them; otherwise Apply would have reason to show a
    // different message than the one expected.
    for (const Case& c : cases) {
        ASSERT_EQ(MacroAreaSize(c.macros, false) <= 128, c.fitsWithoutNames) << c.textKey;
        ASSERT_GT(MacroAreaSize(c.macros, true), 128u) << c.textKey;
    }
    for (const Case& c : cases) {
        CMessageWhileTheKeyboardActs prompt([&] {
            // The bank is remembered before the notice and compared for inequality, so this works
            // whichever bank is shown. The callback returns only when the window has handled both
            // events, all of it inside the call to Apply.
            const GKeyBank bank = window_->Bank();
            SendNotice(DEVPIPE_NOTICE_BANK_SWITCH);
            EXPECT_TRUE(WaitFor([&] { return window_->Bank() != bank; }, 3000));
            Replug();
        });
        promptOverride_ = &prompt;
        StartWindow();
        // The attach reads the capacity, now one unit of 128 bytes.
        WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 11, {1});
        Replug();
        {
            // The lock is held for this block only. If it lasted until Apply, the window could not
            // handle the events that arrive during the message.
            std::lock_guard lock(ConfigurationLock());
            configuration_.macros.Replace(c.macros);
        }
        window_->Session().MarkEdited();
        window_->Apply();
        EXPECT_FALSE(prompt.askedWithTheConfigurationHeld) << c.textKey;
        // Comparing the whole list checks the text and also that exactly one message was shown.
        EXPECT_EQ(prompt.texts, std::vector<std::string>{Text(c.textKey)}) << c.textKey;
        EXPECT_EQ(shared_.lastDeviceCount, 1) << c.textKey;
        // The window goes first, while the prompt and the library it works with still exist. The
        // library is then ended and the shared state set back, so the next case starts like a
        // fresh program; a left-over device count of 1 would satisfy waits before the new attach
        // happened.
        window_.reset();
        promptOverride_ = nullptr;
        reinterpret_cast<DevPipeEndFn>(library_->Function("End"))();
        bound_ = false;
        shared_.lastDeviceCount = 0;
        shared_.firstConnectionHandled = false;
    }
}

// While Apply writes to a slow keyboard, the keyboard is plugged in again (its attach
// reads and downloads) and reports a lighting change (timer 1051 re-reads the lighting).
// Each conversation waits for the other: the frames show every bracket whole.
TEST_F(MainWindowTest, ApplyTheAttachAndTheLightingReReadNeverShareABracket) {
    const auto trace = dir_ / "frames.trace";
    ::setenv("DEVPIPE_TRACE", trace.c_str(), 1);
    StartWindow();
    // The 15 ms of latency are set only after the start, which therefore stays quick. They stretch
    // Apply's conversation, so that the notice sent 40 ms later can fall into it.
    SetLatency(15000);
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    // There is deliberately no wait for the attach here: its reads and downloads should still be
    // ahead or under way when Apply starts.
    SetAttached(true);
    {
        // The attach may be in progress, so the record is changed under the lock, which is given
        // back before Apply runs.
        std::lock_guard lock(ConfigurationLock());
        configuration_.image->areas[0][30] = KeyRecord{.kind = kKeyKindDisabled};
    }
    window_->Session().MarkEdited();
    // Apply occupies the test's own thread, so the notice has to come from another one. That
    // thread is joined before the checks, since it uses the fixture.
    std::thread keyboard([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        SendNotice(DEVPIPE_NOTICE_LIGHTING_CHANGED);
    });
    window_->Apply();
    keyboard.join();
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    // Leaves time for the timer to start the re-read of the lighting and for its frames to reach
    // the trace, which is read next.
    ProcessEventsFor(600);
    const std::vector<int> commands = test::ControlCommandsSent(trace);
    // Both conversations must really have taken place. If one were missing, an unbroken bracket
    // would say nothing about how they keep apart.
    EXPECT_NE(std::find(commands.begin(), commands.end(), 8), commands.end()) << "Apply wrote";
    EXPECT_NE(std::find(commands.begin(), commands.end(), 5), commands.end()) << "re-read";
    EXPECT_EQ(test::BrokenBracket(commands), "");
}

TEST_F(MainWindowTest, AReplugWhoseDownloadFailsKeepsTheEditsAndWritesOnlyThem) {
    StartWindow();
    ActiveArea()[30] = KeyRecord{.kind = kKeyKindDisabled};
    window_->Session().MarkEdited();
    // A copy of the start of the macro area, compared at the end: Apply should write the one
    // edited key and leave the macros as they were.
    const auto macrosBefore = ReadMemory(DEVPIPE_EMU_AREA_MACROS, 0, 64);
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    // The attach reads the default key map (7 frames) and the settings, the window the
    // active profile; then the first key map read of the download goes unanswered.
    InjectFault(DEVPIPE_EMU_FAULT_DROP, 9, 3);
    // The fault was set while the keyboard was away, so its count starts with the first frame of
    // the attach: 7 for the key map, 1 for the settings and 1 for the profile make the 9 that
    // pass, and the next three are dropped.
    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    EXPECT_TRUE(window_->ConfigurationChanged()) << "the edit is still the person's";
    EXPECT_TRUE(window_->Button(1006)->isEnabled());
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    const int active = window_->Device()->GetActiveProfile();
    // The key maps lie one after another by profile with three bytes for each key. The entry for A
    // is number 19, 57 bytes into its map, and a disabled key is stored as three zeros.
    EXPECT_EQ(
        ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, active * static_cast<int>(kKeyMapSize) + 19 * 3, 3),
        (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_MACROS, 0, 64), macrosBefore)
        << "no fresh image overwrote the macros";
}

// A profile without a cache file (one switched to, or a file removed) gets one at Apply; the
// Apply button used to stay enabled there for ever.
TEST_F(MainWindowTest, ApplyWritesTheKeyboardWithoutACacheFileAndMakesTheFile) {
    StartWindow();
    const int active = window_->Device()->GetActiveProfile();
    // Removed after the start, so Apply finds no file to compare with and has to write the
    // keyboard all the same.
    std::filesystem::remove(CachePath(Places(), active));
    constexpr int kSlotOfA = 19;
    const int entryAt = active * static_cast<int>(kKeyMapSize) + kSlotOfA * 3;
    // The entry must differ from zeros beforehand, or finding zeros after Apply would not prove
    // that anything was written.
    ASSERT_NE(ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, 3),
              (std::vector<std::uint8_t>{0, 0, 0}));
    ActiveArea()[30] = KeyRecord{.kind = kKeyKindDisabled};
    window_->Session().MarkEdited();
    window_->Apply();
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, 3),
              (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_FALSE(window_->Button(1006)->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(CachePath(Places(), active)));
}

TEST_F(MainWindowTest, ARefreshOfTheKeyButtonsAsksTheKeyboardForItsProfileOnce) {
    StartWindow();
    // The keyboard names a profile it does not have, so the answer is never cached.
    WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, {7});
    // Forgets the profile that the start had stored, so the refresh has to ask the keyboard.
    shared_.activeProfileCache = -1;
    ResetCounters();
    window_->RefreshAllKeyButtons();
    // A refresh touches many buttons, and each depends on the active profile. One frame shows that
    // the number is fetched once and shared; asking for each button would give a frame for each.
    EXPECT_EQ(FramesReceived(), 1);
}

TEST_F(MainWindowTest, AnUnplugClosesTheKeyboardsDialogsButLeavesAQuestionOpen) {
    StartWindow();
    QDialog assignment;
    // Only this dialog is registered with the window. The second one is not, and that is the sole
    // difference between the dialog that closes and the one that stays.
    window_->CloseWhenKeyboardLeaves(&assignment);
    assignment.show();
    QDialog question;
    question.show();
    window_->OpenAboutBox();
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    EXPECT_FALSE(assignment.isVisible());
    EXPECT_EQ(assignment.result(), QDialog::Rejected);
    EXPECT_FALSE(test::OpenedAboutBox()->isVisible());
    EXPECT_TRUE(question.isVisible()) << "someone waits for its answer";
}

// As in the program: a start into the notification area builds no assignment dialog; the
// first key click makes it and returns only once it has closed, here because the keyboard
// left while it was open; a later click opens the same dialog.
TEST_F(MainWindowTest, TheProgramsAssignmentDialogIsMadeAtTheFirstClickAndClosedByAnUnplug) {
    MainWindowContext context = Context();
    context.assignmentDialog = AssignmentDialogUse::MadeOnFirstUse;
    window_ = std::make_unique<CTesselixDlg>(std::move(context));
    window_->show();
    ASSERT_TRUE(WaitFor([&] { return WindowSetUp() && shared_.lastDeviceCount == 1; }));
    // The start alone must not have built the dialog, although the window is set up and the
    // keyboard attached.
    EXPECT_EQ(window_->findChild<Tesselix_DlgComposite*>(), nullptr);
    // Looks the dialog up afresh on each call, because it does not exist before the first click
    // and a pointer taken now would be null.
    const auto dialogShown = [&] {
        const auto* dialog = window_->findChild<Tesselix_DlgComposite*>();
        return dialog != nullptr && dialog->isVisible();
    };
    bool shownDuringTheClick = false;
    bool closedByTheUnplug = false;
    // Queued before the click, because the click returns only when the dialog has closed. The
    // lambda therefore runs in the event loop inside the click, watches the dialog appear and
    // unplugs the keyboard.
    QTimer::singleShot(0, [&] {
        shownDuringTheClick = WaitFor(dialogShown);
        SetAttached(false);
        closedByTheUnplug = WaitFor([&] { return !dialogShown(); });
        // If the unplug did not close the dialog, it is closed here; otherwise the click would
        // never return, and the test would hang instead of failing.
        if (!closedByTheUnplug && dialogShown()) {
            window_->findChild<Tesselix_DlgComposite*>()->reject();
        }
    });
    QTest::mouseClick(window_->Button(1058), Qt::LeftButton);
    EXPECT_TRUE(shownDuringTheClick);
    EXPECT_TRUE(closedByTheUnplug);
    // Closed but not destroyed: the second click has to find this same dialog, and the count of 1
    // at the end shows that no second one was made.
    ASSERT_NE(window_->findChild<Tesselix_DlgComposite*>(), nullptr);

    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    QTimer::singleShot(0, [&] {
        if (WaitFor(dialogShown)) {
            window_->findChild<Tesselix_DlgComposite*>()->reject();
        }
    });
    QTest::mouseClick(window_->Button(1058), Qt::LeftButton);
    EXPECT_EQ(window_->findChildren<Tesselix_DlgComposite*>().size(), 1);
}

// The keyboard leaves at one frame of Apply after another (TESSELIX_UNPLUG_ROUNDS rounds,
// at frames drawn at random once every frame has had its turn). Apply says it wrote only
// what the keyboard holds, and the window takes up the keyboard again at the next plug.
TEST_F(MainWindowTest, AnUnplugAtAnyFrameOfApplyIsReportedTruthfullyAndRecovered) {
    StartWindow();
    const char* roundsText = std::getenv("TESSELIX_UNPLUG_ROUNDS");
    const int rounds = roundsText != nullptr ? std::atoi(roundsText) : 12;
    // The fixed seed gives the same sequence of numbers in every run, so a failing round can be
    // repeated.
    std::mt19937 random(7);
    constexpr int kSlotOfA = 19;
    const std::vector<std::uint8_t> ownEntry{0x02, 0x02, 0x04};
    int framesOfApply = 0;
    for (int round = 0; round < rounds; ++round) {
        const int active = window_->Device()->GetActiveProfile();
        ASSERT_GE(active, 0);
        const int entryAt = active * static_cast<int>(kKeyMapSize) + kSlotOfA * 3;
        // Puts the entry back to a value that neither edit produces, so a write in this round
        // cannot be mistaken for one left from the round before.
        WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, ownEntry);
        // The edit alternates between the key B in even rounds and disabled in odd ones, so each
        // round asks for a different entry than the last.
        const bool toB = round % 2 == 0;
        ActiveArea()[30] =
            toB ? KeyRecord{.kind = kKeyKindKey, .value = 48} : KeyRecord{.kind = kKeyKindDisabled};
        const std::vector<std::uint8_t> written =
            toB ? std::vector<std::uint8_t>{0x02, 0x02, 0x05} : std::vector<std::uint8_t>{0, 0, 0};
        window_->Session().MarkEdited();
        // Apply reads the keyboard before it writes and after: until its length is known,
        // the cut moves on by several frames a round.
        constexpr int kStepWhileUnknown = 7;
        // While the length is unknown, round 3 cuts at frame 21 and round 4 at 28. Once an Apply
        // has run to its end, the frame is drawn from 0 to the last one it sent. With the default
        // 12 rounds the fixed steps reach frame 77 at most.
        const int frame = framesOfApply == 0
                              ? round * kStepWhileUnknown
                              : std::uniform_int_distribution<int>(0, framesOfApply - 1)(random);
        InjectFault(DEVPIPE_EMU_FAULT_UNPLUG, frame, 1);
        // The counter starts at 0 together with Apply, so it can be compared directly with the
        // chosen frame.
        ResetCounters();
        window_->Apply();
        // Frames count from 0: with the cut at frame 14, more than 14 received frames mean that
        // its turn came. The device count alone is not enough, since the window may notice the
        // unplug only after Apply has returned.
        const bool unplugged = shared_.lastDeviceCount == 0 || FramesReceived() > frame;
        if (!unplugged) {
            // Apply ended before the chosen frame: every frame has had its turn.
            InjectFault(DEVPIPE_EMU_FAULT_NONE, 0, 0);
            // Apply ran undisturbed, so the counter now holds its full length, and later rounds
            // draw from that range. This round's result is checked as an ordinary successful
            // write.
            framesOfApply = FramesReceived();
            ASSERT_FALSE(window_->ConfigurationChanged());
            EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, 3), written);
            continue;
        }
        const auto held = ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, 3);
        // The check goes one way only. Apply may say 'not written' although the entry has already
        // arrived, for instance when the cut hits a later frame, but it must not say 'written'
        // when the entry is missing.
        if (!window_->ConfigurationChanged()) {
            EXPECT_EQ(held, written) << "reported written at unplug frame " << frame;
        }
        // Kept from before the new attach, so it can be checked that plugging in neither loses an
        // unfinished edit nor brings back a finished one.
        const bool reportedWritten = !window_->ConfigurationChanged();
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; })) << frame;
        SetAttached(true);
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; })) << frame;
        ProcessEventsFor(20);
        // A write that did not finish stays unapplied over the re-attach, and the window
        // shows the person's edit; the next Apply writes it.
        EXPECT_EQ(window_->ConfigurationChanged(), !reportedWritten) << frame;
        EXPECT_EQ(ActiveArea()[30].kind, toB ? kKeyKindKey : kKeyKindDisabled) << frame;
        if (!reportedWritten) {
            window_->Apply();
            EXPECT_FALSE(window_->ConfigurationChanged()) << frame;
        }
        EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, entryAt, 3), written) << frame;
    }
    EXPECT_GT(framesOfApply, 0) << "every frame of Apply had its turn";
}

TEST_F(MainWindowTest, FlipButtonsToggleTheKeyGroupsAndTheStoredState) {
    struct Case {
        const char* stored;
        bool firstGroupEnabled;
        const char* afterOneToggle;
    };
    // Any stored value other than 0 counts as flipped: 7 disables the first group just as 1 does,
    // and one toggle turns it into 0.
    const Case cases[] = {{"0", true, "1"}, {"1", false, "0"}, {"7", false, "0"}};
    for (const auto& c : cases) {
        settings_.WriteString(kProfilesSection, "Flip", c.stored);
        StartWindow();
        EXPECT_EQ(window_->Button(1010)->isEnabled(), c.firstGroupEnabled) << c.stored;
        QTest::mouseClick(window_->Button(1130), Qt::LeftButton);
        EXPECT_EQ(settings_.ReadString(kProfilesSection, "Flip"), c.afterOneToggle) << c.stored;
        EXPECT_EQ(window_->Button(1010)->isEnabled(), !c.firstGroupEnabled) << c.stored;
        // The second flip button drives the same state as the first, so a click on each brings the
        // group back to where it started.
        QTest::mouseClick(window_->Button(1131), Qt::LeftButton);
        EXPECT_EQ(window_->Button(1010)->isEnabled(), c.firstGroupEnabled) << c.stored;
        // Two toggles bring back 0 and 1, but an odd value like 7 is not expected to return after
        // it was overwritten with 0.
        if (std::string(c.stored) != "7") {
            EXPECT_EQ(settings_.ReadString(kProfilesSection, "Flip"), c.stored);
        }
        // The window is destroyed before the library is ended, and the shared state is set back,
        // so the next stored value is read by a newly started window.
        window_.reset();
        reinterpret_cast<DevPipeEndFn>(library_->Function("End"))();
        bound_ = false;
        shared_.lastDeviceCount = 0;
        shared_.firstConnectionHandled = false;
    }
}

// Mean grey level of a control as drawn in its window, over what lies behind it.
double MeanGrey(QWidget& control) {
    QWidget& window = *control.window();
    // The area is cut out of a picture of the whole window, because a control grabbed alone would
    // lack the background that shows through its transparent parts.
    const QImage picture =
        window.grab(QRect(control.mapTo(&window, QPoint(0, 0)), control.size())).toImage();
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            sum += qGray(picture.pixel(x, y));
        }
    }
    // The max keeps an empty picture from dividing by zero; its mean is then 0.
    return sum / std::max(1, picture.width() * picture.height());
}

// A key that does nothing, disabled in the profile or turned off by the flip, looks faded
// next to its neighbours; a key with another function keeps the assigned look.
TEST_F(MainWindowTest, KeysThatDoNothingLookFaded) {
    constexpr int kA = 1058;
    constexpr int kS = 1059;
    constexpr int kF1 = 1010;
    constexpr int kF4 = 1013;
    constexpr int kF5 = 1014;
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    ActiveArea()[30] = KeyRecord{.kind = kKeyKindDisabled};
    window_->RefreshAllKeyButtons();
    ProcessEventsFor(50);
    EXPECT_TRUE(window_->Button(kA)->LooksFaded());
    EXPECT_FALSE(window_->Button(kA)->IsMarked()) << "the disabled look, not the assigned one";
    EXPECT_FALSE(window_->Button(kS)->LooksFaded());
    // S is the yardstick for A, an untouched key in the same row: faded means at least a fifth
    // darker on average.
    EXPECT_LT(MeanGrey(*window_->Button(kA)), 0.8 * MeanGrey(*window_->Button(kS)));

    ActiveArea()[30] = KeyRecord{.kind = kKeyKindKey, .value = 48};
    window_->RefreshAllKeyButtons();
    EXPECT_FALSE(window_->Button(kA)->LooksFaded());
    EXPECT_TRUE(window_->Button(kA)->IsMarked());

    // F1 is measured before the flip so that it can be compared with itself afterwards.
    const double f1Before = MeanGrey(*window_->Button(kF1));
    QTest::mouseClick(window_->Button(1130), Qt::LeftButton);
    // The flip covers the four buttons 1010 to 1013. F5, the next one, is checked below to show
    // where the group ends.
    for (int id = kF1; id <= kF4; ++id) {
        EXPECT_FALSE(window_->Button(id)->isEnabled()) << id;
        EXPECT_TRUE(window_->Button(id)->LooksFaded()) << id;
    }
    EXPECT_FALSE(window_->Button(kF5)->LooksFaded());
    EXPECT_LT(MeanGrey(*window_->Button(kF1)), 0.8 * f1Before);
    QTest::mouseClick(window_->Button(1130), Qt::LeftButton);
    EXPECT_FALSE(window_->Button(kF1)->LooksFaded());
}

// What a screen reader hears of each clickable button of the window, and what the pointer
// shows over it: a name and an explanation.
TEST_F(MainWindowTest, EveryClickableButtonHasAnAccessibleNameAndATooltip) {
    StartWindow();
    ProcessEventsFor(100);
    QStringList nameless;
    QStringList unexplained;
    for (CPngButton* button : window_->findChildren<CPngButton*>()) {
        // Skips buttons that cannot be clicked now. isVisibleTo asks whether a button would show
        // along with the window, so the result does not depend on whether the window is on screen.
        if (!button->isVisibleTo(window_.get()) || !button->isEnabled() ||
            button->testAttribute(Qt::WA_TransparentForMouseEvents)) {
            continue;
        }
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr);
        if (accessible->text(QAccessible::Name).trimmed().isEmpty()) {
            nameless << button->objectName();
        }
        if (button->toolTip().isEmpty()) {
            unexplained << button->objectName();
        }
    }
    // The names were collected rather than checked one by one, so one failure lists all the
    // buttons concerned.
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join(' ').toStdString();
    EXPECT_TRUE(unexplained.isEmpty()) << unexplained.join(' ').toStdString();
}

// Tab, pressed on the keyboard, visits every control a person can reach, each once, as
// they read the window: the main area row by row from the top (the title bar, the profile
// row, the keyboard, the bottom row), then the lighting panel; then it starts again.
TEST_F(MainWindowTest, TabReachesEveryControlInReadingOrder) {
    test::CXTestKeyboard keyboard;
    // The test presses real keys through the X server, which the offscreen platform does not have.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard.Available()) {
        GTEST_SKIP() << "needs an X server with the test extension";
    }
    // The ring that the program lays over the focused control.
    const std::unique_ptr<CFocusRing> ring(
        &CFocusRing::Install(*qobject_cast<QApplication*>(QCoreApplication::instance())));
    StartWindow();
    window_->move(0, 0);
    window_->activateWindow();
    // Key presses go to the window that has the input focus, so the presses below would be lost
    // until this one is active.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    const QWidget* panel = &test::LightingPaneOf(*window_);
    std::set<QWidget*> stops;
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
        // Counts only widgets that take the focus themselves. One with a focus proxy hands it on,
        // and one inside another tab stop is treated as part of that stop, so counting either
        // would expect a stop too many.
        const bool ownStop = (widget->focusPolicy() & Qt::TabFocus) != 0 &&
                             widget->isVisibleTo(window_.get()) && widget->isEnabled() &&
                             widget->window() == window_.get() && widget->focusProxy() == nullptr &&
                             (widget->parentWidget() == nullptr ||
                              (widget->parentWidget()->focusPolicy() & Qt::TabFocus) == 0);
        if (ownStop) {
            stops.insert(widget);
        }
    }
    ASSERT_GT(stops.size(), 20u)
        << "the keyboard picture (one stop), the buttons and the panel's boxes";

    std::vector<QWidget*> visited;
    // There are exactly as many presses as stops. If the set of visited controls equals the set of
    // stops, none can have been visited twice, because a repeat would leave another one out.
    for (std::size_t press = 0; press < stops.size(); ++press) {
        keyboard.Press(KEY_TAB);
        keyboard.Release(KEY_TAB);
        ProcessEventsFor(15);
        visited.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(std::set<QWidget*>(visited.begin(), visited.end()), stops)
        << "each control once in one round";
    // The control Tab reached shows it.
    const auto key = std::find_if(visited.begin(), visited.end(), [](QWidget* widget) {
        return qobject_cast<CPngButton*>(widget) != nullptr;
    });
    ASSERT_NE(key, visited.end());
    (*key)->setFocus(Qt::TabFocusReason);
    // Grabbed once with the focus and once without; the two pictures differ only if the focus is
    // drawn.
    const QImage focused = (*key)->grab().toImage();
    (*key)->clearFocus();
    EXPECT_NE((*key)->grab().toImage(), focused) << "a ring around the focused control";

    const auto inPanel = [&](const QWidget* widget) { return panel->isAncestorOf(widget); };
    std::size_t start = 0;
    // Looks for the step from the panel back to the main area; the modulo joins the last visit to
    // the first. For main, panel, panel, main, main the start is 3, and the rotation gives three
    // main controls followed by the two of the panel. Without such a step, start reaches the end
    // and the ASSERT fails.
    while (start < visited.size() &&
           !(inPanel(visited[(start + visited.size() - 1) % visited.size()]) &&
             !inPanel(visited[start]))) {
        ++start;
    }
    ASSERT_LT(start, visited.size()) << "the round goes from the main area to the panel and back";
    std::rotate(visited.begin(), visited.begin() + static_cast<std::ptrdiff_t>(start),
                visited.end());
    for (std::size_t i = 1; i < visited.size(); ++i) {
        const QWidget* from = visited[i - 1];
        const QWidget* to = visited[i];
        // Both positions are taken relative to the window, because controls with different parents
        // have coordinates that cannot be compared.
        const QRect was(from->mapTo(window_.get(), QPoint(0, 0)), from->size());
        const QRect is(to->mapTo(window_.get(), QPoint(0, 0)), to->size());
        EXPECT_FALSE(inPanel(from) && !inPanel(to))
            << "the panel comes last: " << to->objectName().toStdString();
        // Heights are compared only within one area, since the step from the bottom row to the
        // panel may go up again. For two controls of height 30, the next top may lie 15 higher
        // (-30 >= -30) but not 16 (-32), which leaves room for uneven controls in one row.
        if (inPanel(from) == inPanel(to)) {
            // Never back up by more than half a control: rows only go down.
            EXPECT_GE(2 * (is.top() - was.top()), -std::min(was.height(), is.height()))
                << from->objectName().toStdString() << " -> " << to->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, ASecondAboutKeepsTheFirstAndHelpOpensThePageBesideTheProgram) {
    StartWindow();
    QAction* about = window_->TrayIcon()->Action(TrayCommand::About);
    about->trigger();
    CAboutBox* first = test::OpenedAboutBox();
    ASSERT_NE(first, nullptr);
    about->trigger();
    // The same pointer as before: the second request shows the existing box again instead of
    // building another one over it.
    EXPECT_EQ(test::OpenedAboutBox(), first);
    EXPECT_TRUE(first->isVisible());

    QTest::mouseClick(window_->Button(1122), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].toLocalFile(), QDir::cleanPath(QString::fromStdString(
                                            (kProgramFolder / "Help/index.html").string())));
    EXPECT_TRUE(std::filesystem::exists(kProgramFolder / "Help/index.html"));
}

// The about box's link comes from the skin, like the window's links, and goes through the
// same check: only web addresses reach the desktop.
TEST_F(MainWindowTest, TheAboutLinkOpensOnlyWebAddresses) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/keyboard", true}, {"http://example.com", true},
        {"file:///etc/passwd", false},          {"javascript:alert(1)", false},
        {"smb://server/share", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // The record of opened addresses is shared by all cases, so it is emptied before each.
        opened_.clear();
        CAboutBox about(QString::fromLatin1(c.address), shell_);
        QLabel* link = nullptr;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            // The link is recognised by its text format, as the label that holds rich text.
            if (label->textFormat() == Qt::RichText) {
                link = label;
            }
        }
        ASSERT_NE(link, nullptr);
        // A label that opens links by itself would hand the address to the desktop directly, past
        // the check that the cases below rely on.
        EXPECT_FALSE(link->openExternalLinks()) << "links go through the shell's check";
        emit link->linkActivated(QString::fromLatin1(c.address));
        EXPECT_EQ(opened_.size(), c.opened ? 1u : 0u);
    }
}

TEST_F(MainWindowTest, KeyButtonTooltipsSayWhatTheKeysDoInBothBanks) {
    StartWindow();
    const int kA = 1058;
    const int kS = 1059;
    const int kG3 = 1002;
    {
        KeyArea& area = ActiveArea();
        area[30] = KeyRecord{.kind = kKeyKindDisabled};
        area[31] = KeyRecord{.kind = kKeyKindMacro, .value = 5};
        // G keys count from 0, so 2 means G3. It has a separate record in each bank, given
        // different keys here so the tooltip shows which bank was read.
        area[static_cast<std::size_t>(GKeyIndex(2, GKeyBank::A))] =
            KeyRecord{.kind = kKeyKindKey, .value = 30};
        area[static_cast<std::size_t>(GKeyIndex(2, GKeyBank::B))] =
            KeyRecord{.kind = kKeyKindKey, .value = 48};
    }
    window_->RefreshAllKeyButtons();
    const std::string set = Text("KEY_PROMPT_SET");
    struct Case {
        int controlId;
        std::string expected;
    };
    // A key without an assignment shows its name alone. The texts for a macro and for a single key
    // end inside an open bracket, which is why ")" is added there, while the text for a disabled
    // key is complete.
    const Case bankA[] = {
        {kA, KeyName(30) + set + Text("KEY_PROMPT_DISABLED")},
        {kS, KeyName(31) + set + Text("KEY_PROMPT_MACRO") + ")"},
        {kG3, "G3" + set + Text("KEY_PROMPT_SINGLE") + KeyName(30) + ")"},
        {1060, KeyName(32)},
    };
    for (const auto& c : bankA) {
        // Only S and G3 are marked as assigned: D has no assignment, and A has the disabled look
        // instead.
        EXPECT_EQ(window_->Button(c.controlId)->IsMarked(),
                  c.controlId != 1060 && c.controlId != kA);
        EXPECT_EQ(window_->Button(c.controlId)->toolTip().toStdString(), c.expected);
    }
    SendNotice(DEVPIPE_NOTICE_BANK_SWITCH);
    ASSERT_TRUE(WaitFor([&] { return window_->Bank() == GKeyBank::B; }));
    // No record was changed since the first round; the same button now reads its bank B record and
    // names key 48 instead of 30.
    EXPECT_EQ(window_->Button(kG3)->toolTip().toStdString(),
              "G3" + set + Text("KEY_PROMPT_SINGLE") + KeyName(48) + ")");
    EXPECT_EQ(window_->Button(1000)->text(), QStringLiteral("B1"));
}

TEST_F(MainWindowTest, ClearAllEmptiesTheButtonsRecordsAndLeavesTheRest) {
    StartWindow();
    KeyArea& area = ActiveArea();
    // Each record gets its own number as value, so a record that was cleared, moved or swapped
    // would differ from the copy taken below.
    for (std::size_t record = 0; record < area.size(); ++record) {
        area[record] =
            KeyRecord{.kind = kKeyKindDisabled, .value = static_cast<std::uint32_t>(record)};
    }
    // A copy, while 'area' is a reference into the configuration and shows what the clearing
    // changes.
    const KeyArea before = area;
    window_->RefreshAllKeyButtons();
    window_->ClearAllAssignments();
    EXPECT_EQ(area[30], KeyRecord{});
    EXPECT_EQ(area[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::A))], KeyRecord{});
    // The records from 274 to 511 belong to no cleared button and must come through unchanged,
    // each with its own number.
    for (std::size_t record = 274; record < 512; ++record) {
        EXPECT_EQ(area[record], before[record]) << record;
    }
    EXPECT_EQ(area[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::B))],
              before[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::B))])
        << "the other bank's keys are not shown, so they stay";
    EXPECT_FALSE(window_->Button(1058)->IsMarked());
    EXPECT_EQ(window_->Button(1058)->toolTip().toStdString(), KeyName(30));
    EXPECT_TRUE(window_->ConfigurationChanged());
}

TEST_F(MainWindowTest, InColourSelectionModeClicksMarkKeysAndNeverOpenTheAssignment) {
    StartWindow();
    std::vector<std::pair<int, bool>> opened;
    QObject::connect(
        window_.get(), &CTesselixDlg::assignmentRequested, window_.get(),
        [&](int keyIndex, bool macroEditor) { opened.emplace_back(keyIndex, macroEditor); });
    const QString functionCaption = window_->Button(1144)->text();
    QTest::mouseClick(window_->Button(1144), Qt::LeftButton);
    EXPECT_TRUE(test::KeyboardPaneOf(*window_).ColourSelectionOn());
    EXPECT_NE(window_->Button(1144)->text(), functionCaption);
    const std::uint32_t markBefore = ActiveArea()[0].mark; // A is button position 0
    QTest::mouseClick(window_->Button(1058), Qt::LeftButton);
    // The mark sits in the record of the button's position (0), not in the key's own record (30),
    // so colouring a key does not touch its assignment. A second click takes the mark off again.
    EXPECT_NE(ActiveArea()[0].mark, markBefore);
    EXPECT_EQ(window_->Button(1058)->CurrentFace(), ButtonFace::TwoStateOn);
    QTest::mouseClick(window_->Button(1058), Qt::LeftButton);
    EXPECT_EQ(ActiveArea()[0].mark, markBefore);
    QTest::mouseClick(window_->Button(1000), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());

    QTest::mouseClick(window_->Button(1144), Qt::LeftButton);
    EXPECT_EQ(window_->Button(1144)->text(), functionCaption);
    QTest::mouseClick(window_->Button(1058), Qt::LeftButton);
    QTest::mouseClick(window_->Button(1007), Qt::LeftButton);
    // The collected requests come only from the two clicks made after the mode was left: A asks
    // for record 30 with the assignment dialog, and button 1007 asks for record 264 with the macro
    // editor.
    const std::vector<std::pair<int, bool>> expected{{30, false}, {264, true}};
    EXPECT_EQ(opened, expected);
}

// The panes lie over the whole window; a click must still reach whatever control is under
// the pointer, whichever pane owns it, and a click beside every control the window itself
// (which is then dragged).
TEST_F(MainWindowTest, AClickReachesTheControlUnderThePointerWhicheverPaneOwnsIt) {
    StartWindow();
    const int controls[] = {1,    2,    1006, 1007, 1121, 1122, 1005, 1135,
                            1138, 1000, 1058, 1130, 1144, 1147, 1170};
    for (const int controlId : controls) {
        CPngButton* button = window_->Button(controlId);
        ASSERT_NE(button, nullptr) << controlId;
        const QPoint centre = button->mapTo(window_.get(), button->rect().center());
        // childAt returns the innermost child under the point and passes over those that let the
        // mouse through. A pane that caught the mouse would appear here instead of the button.
        EXPECT_EQ(window_->childAt(centre), button) << controlId;
    }
    EXPECT_EQ(window_->childAt(QPoint(2, 2)), nullptr) << "the corner moves the window";
}

TEST_F(MainWindowTest, AMissingLibraryOrExportEndsTheProgramWithItsReason) {
    struct Case {
        const char* name;
        std::function<DevPipeBindResult()> bind;
        const char* reason;
    };
    const Case cases[] = {
        {"missing library", [this] { return BindDevPipe(dir_.Path()); },
         "cannot load the device library"},
        {"missing export",
         [] {
             std::string error;
             auto library =
                 LoadSharedLibrary(kProgramFolder / SharedLibraryFileName("DevPipe"), error);
             return BindDevPipe(
                 std::make_unique<CLibraryWithoutExport>(std::move(library), "RequestWriteOne"));
         },
         "the device library has no RequestWriteOne"},
    };
    for (const auto& c : cases) {
        // Takes the place of ending the process, so the test survives the fatal problem and can
        // read the exit code and the reason. It has to exist before the window that reports to it.
        test::FatalProblemRecorder exits;
        MainWindowContext context = Context();
        context.bindDevice = c.bind;
        CTesselixDlg window(std::move(context));
        window.show();
        EXPECT_EQ(exits.ExitCodes(), std::vector<int>{kFatalProblemExitCode}) << c.name;
        ASSERT_EQ(exits.Reasons().size(), 1u) << c.name;
        // Only the start of the reason is compared, because the loader may add details of its own
        // after it.
        EXPECT_TRUE(exits.Reasons()[0].starts_with(c.reason)) << exits.Reasons()[0];
        EXPECT_EQ(window.Device(), nullptr) << c.name;
    }
}

TEST_F(MainWindowTest, TheAttachedWindowIsGrabbedForReview) {
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    ActiveArea()[30] = KeyRecord{.kind = kKeyKindDisabled};
    // Gives the picture a second kind of assigned key: a G key with a macro besides the disabled
    // A.
    ActiveArea()[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::A))] =
        KeyRecord{.kind = kKeyKindMacro, .value = 1};
    window_->RefreshAllKeyButtons();
    ProcessEventsFor(300);
    // Saving a picture does not create folders, and save() would return false if this one were
    // missing.
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    EXPECT_TRUE(window_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/main-window.png")));
}

} // namespace
} // namespace tesselix
