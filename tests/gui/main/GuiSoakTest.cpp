// A model-based random test of the window: seeded sequences of what a person and
// a keyboard do, with real events (XTEST clicks on keys and buttons, key presses into the
// assignment dialog), answers to questions and file dialogs, the profile buttons, the
// manager, Apply, the default button, backup and restore, the lighting lamp, interleaved with
// /Kill, unplug and re-plug and emulator faults, some of them inside a question. After every
// step it checks the window against the emulator's memory:
//  - Apply is enabled exactly when the edit session holds something unapplied;
//  - after an Apply that wrote, the keyboard holds what the window shows (the active
//    profile's key map encoded from the window's copy);
//  - after a clean re-plug the window shows what the keyboard holds (all three key maps), and
//    while nothing is unapplied since, the active one still matches;
//  - no keyboard grab and no sub-dialog is left behind.
// A failure prints the seed and the steps so far. scripts/gui-soak.sh STEPS runs it;
// TESSELIX_SOAK_STEPS (0: the test is skipped) and TESSELIX_SOAK_SEED choose the run.

#include "core/base/Locks.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyMapCodec.h"
#include "core/lighting/LightingControlIds.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ChangeMark.h"
#include "core/remote/ScriptCalls.h"
#include "gui/composite/DlgComposite.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/ScriptTarget.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/PrivateMessages.h"
#include "gui/widgets/ProgramEnd.h"
#include "platform/SessionBus.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QTableView>
#include <QTest>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

namespace tesselix::test {
namespace {

constexpr int kApplyId = 1006;
constexpr int kDefaultId = 1138;
constexpr int kBackupMenuId = 1139;
constexpr int kMacroEditorId = 1007;
// Letters, by their Linux input codes (the key catalogue's codes of the same keys).
constexpr unsigned kLetters[] = {30, 48, 46, 32, 18, 33, 34, 35};
// F1 to F4, which only the other program assigns.
constexpr unsigned kOtherProgramsKeys[] = {59, 60, 61, 62};
constexpr int kOtherProgramsId = 999999;

// Answers each question at random (seeded) and now and then lets the world act while it is
// on screen, as a message box's event loop would.
class CSoakPrompt final : public CUserPrompt {
public:
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon) override {
        ++questions;
        if (duringQuestion) {
            duringQuestion(std::string(text));
        }
        if (buttons == PromptButtons::Ok) {
            return PromptAnswer::Ok;
        }
        return (*random)() % 2 == 0 ? PromptAnswer::Yes : PromptAnswer::No;
    }
    std::mt19937* random = nullptr;
    std::function<void(const std::string&)> duringQuestion;
    int questions = 0;
};

class GuiSoakTest : public MainWindowFixture {
protected:
    void SetUp() override {
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !xtest_.Available()) {
            GTEST_SKIP() << "needs an X server with the test extension";
        }
        const char* steps = std::getenv("TESSELIX_SOAK_STEPS");
        steps_ = steps != nullptr ? std::atoi(steps) : 0;
        if (steps_ <= 0) {
            GTEST_SKIP() << "set TESSELIX_SOAK_STEPS (scripts/gui-soak.sh STEPS)";
        }
        const char* seed = std::getenv("TESSELIX_SOAK_SEED");
        seed_ = seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 1u;
        random_.seed(seed_);
        prompt_.random = &random_;
        promptOverride_ = &prompt_;
        MainWindowFixture::SetUp();
    }

    void StartSoakWindow() {
        StartWindowWithAssignmentDialog(dialog_);
        ASSERT_FALSE(HasFatalFailure()) << Trail();
        trusted_.fill(true);
    }
    // The program ended: the next start is a new window over the same keyboard.
    void EndWindow() {
        window_.reset();
        dialog_ = nullptr;
        reinterpret_cast<DevPipeEndFn>(library_->Function("End"))();
        shared_.lastDeviceCount = 0;
        shared_.activeProfileCache = -1;
        shared_.firstConnectionHandled = false;
    }

    int Draw(int below) { return static_cast<int>(random_() % static_cast<unsigned>(below)); }
    bool Chance(int percent) { return Draw(100) < percent; }
    void Log(const std::string& step) { trail_.push_back(step); }
    std::string Trail() const {
        std::ostringstream out;
        out << "seed " << seed_ << ", " << trail_.size() << " steps:";
        for (std::size_t i = 0; i < trail_.size(); ++i) {
            out << "\n  " << i + 1 << ". " << trail_[i];
        }
        return out.str();
    }

    // ---- What a person does, with real events.
    void ClickWidget(QWidget* widget) {
        if (widget == nullptr || !widget->isVisible()) {
            return;
        }
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        xtest_.Click(centre.x(), centre.y());
        ProcessEventsFor(120);
    }
    void ClickButton(int controlId) { ClickWidget(window_->Button(controlId)); }
    void Tap(unsigned evdevCode) {
        xtest_.Press(evdevCode);
        xtest_.Release(evdevCode);
        ProcessEventsFor(100);
    }
    void Kill() {
        CPrivateMessageEvent kill(PrivateMessage::Kill, kTagKill);
        QCoreApplication::sendEvent(window_.get(), &kill);
    }
    void InjectFault() {
        // A scrambled answer among them: the device link checks answers, so none may reach
        // the window's copy or, through the next Apply, the keyboard.
        const int kinds[] = {DEVPIPE_EMU_FAULT_DROP, DEVPIPE_EMU_FAULT_STATUS_254,
                             DEVPIPE_EMU_FAULT_STATUS_255, DEVPIPE_EMU_FAULT_ECHO_OTHER,
                             DEVPIPE_EMU_FAULT_CORRUPT};
        const int kind = kinds[Draw(static_cast<int>(std::size(kinds)))];
        const int skip = Draw(20);
        const int count = 1 + Draw(3);
        emulator_.injectFault(kind, skip, count, 0);
        Log("fault " + std::to_string(kind) + " after " + std::to_string(skip) + " frames, " +
            std::to_string(count) + " frames");
        faulty_ = true;
        Distrust();
    }
    void Distrust() {
        disturbed_ = true;
        trusted_.fill(false);
    }
    void ClearFault() { emulator_.injectFault(DEVPIPE_EMU_FAULT_NONE, 0, 0, 0); }
    void Unplug() {
        SetAttached(false);
        WaitFor([&] { return shared_.lastDeviceCount == 0; });
        Distrust();
    }
    // Re-plugs and opens the window again from the notification area, as the user would.
    void Replug(bool clean) {
        if (clean) {
            ClearFault();
        }
        SetAttached(true);
        WaitFor([&] { return shared_.lastDeviceCount == 1; });
        ProcessEventsFor(50);
        if (clean && !faulty_) {
            trusted_.fill(true);
            checkAllProfiles_ = true;
        }
    }
    // Whatever happens inside the next question.
    void ArmQuestion() {
        if (!Chance(12)) {
            return;
        }
        const int what = Draw(3);
        prompt_.duringQuestion = [this, what](const std::string&) {
            prompt_.duringQuestion = nullptr;
            if (what == 0) {
                Log("  /Kill during a question");
                Kill();
            } else {
                Log("  unplug during a question");
                Unplug();
                if (what == 2) {
                    Log("  re-plug during the question");
                    Replug(false);
                }
            }
        };
    }

    // Another program (as tesselixctl does) writes a key into the keyboard and leaves its
    // change mark. Nothing the window does later may undo it, unless the person cleared
    // or restored keys in the meantime.
    void AnotherProgramAssigns() {
        const int profile = Draw(3);
        const unsigned key = kOtherProgramsKeys[Draw(std::size(kOtherProgramsKeys))];
        const int slot = SlotOf(static_cast<KeyCode>(key));
        const std::vector<std::uint8_t> entry{0x02, 0x02,
                                              static_cast<std::uint8_t>(0x04 + Draw(26))};
        Log("another program: profile " + std::to_string(profile + 1) + ", key " +
            std::to_string(key) + " sends usage " + std::to_string(entry[2]));
        WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS, profile * static_cast<int>(kKeyMapSize) + slot * 3,
                    entry);
        EXPECT_TRUE(LeaveChangeMark(ChangeMarkPath(dir_ / "user"), kOtherProgramsId));
        if (!othersMayBeOverwritten_) {
            otherProgramWrote_[{profile, slot}] = entry;
        }
        ProcessEventsFor(100);
    }
    void KeysClearedOrRestored() {
        othersMayBeOverwritten_ = true;
        otherProgramWrote_.clear();
    }
    void AssignAKey() {
        const unsigned key = kLetters[Draw(std::size(kLetters))];
        const unsigned sent = kLetters[Draw(std::size(kLetters))];
        const auto button = ButtonOfKey(KeyIndexOf(static_cast<KeyCode>(key)), window_->Bank());
        Log("click key " + std::to_string(key) + ", press " + std::to_string(sent));
        if (!button) {
            return;
        }
        ClickButton(*button);
        if (!WaitFor([&] { return dialog_->isVisible() && dialog_->Capture().HasGrab(); }, 1000)) {
            return; // the lighting or the colour selection took the click
        }
        Tap(sent);
        const bool ok = Chance(80);
        Log(ok ? "  OK" : "  Cancel");
        ClickWidget(
            dialog_->Control(ok ? Tesselix_DlgComposite::kOkId : Tesselix_DlgComposite::kCancelId));
    }
    // Another program of the user calls, as a desktop shortcut or a script would over the
    // session bus, through the same service.
    void CallAsAScript() {
        CWindowScriptTarget target(*window_, configuration_);
        CScriptService scripts(target, WholeKeyboardFileFormat());
        const int call = Draw(5);
        CallResult result;
        if (call == 0) {
            const int profile = Draw(3) + 1;
            Log("script: switch to profile " + std::to_string(profile));
            result = scripts.SwitchProfile(profile);
        } else if (call == 1) {
            const std::string key = KeyName(kLetters[Draw(std::size(kLetters))]);
            const std::string sent = KeyName(kLetters[Draw(std::size(kLetters))]);
            Log("script: assign " + key + " " + sent);
            result = scripts.AssignKey(key, sent);
        } else if (call == 2) {
            const std::int64_t brightness = Draw(5);
            Log("script: brightness " + std::to_string(brightness));
            result = scripts.SetLighting({{"brightness", brightness}});
        } else if (call == 3) {
            const bool redo = Chance(50);
            Log(redo ? "script: redo" : "script: undo");
            result = redo ? scripts.Redo() : scripts.Undo();
        } else {
            // What the keyboard holds, applied back, changes nothing.
            Log("script: export, then apply it");
            const ExportAnswer exported = scripts.ExportConfiguration();
            result = exported.result;
            if (result.Succeeded()) {
                const ConfigurationAnswer applied = scripts.ApplyConfiguration(exported.text, true);
                result = applied.result;
                EXPECT_TRUE(!result.Succeeded() || applied.changes.empty())
                    << applied.changes.size() << " changes\n"
                    << Trail();
            }
        }
        Log("  " + std::string(CallErrorName(result.error)) + " " + result.reason);
        if (result.error == CallError::UnappliedEdits) {
            EXPECT_TRUE(window_->Session().Unapplied()) << Trail();
        }
        if (call == 1 && result.Succeeded()) {
            EXPECT_FALSE(window_->Session().Unapplied()) << "a script's key is written\n"
                                                         << Trail();
        }
        ProcessEventsFor(50);
    }
    void EditMacros() {
        const bool alsoDelete = Chance(50);
        Log(alsoDelete ? "macro editor: add a macro, delete one" : "macro editor: add a macro");
        ClickButton(kMacroEditorId);
        if (!WaitFor([&] { return dialog_->isVisible(); }, 1000)) {
            return;
        }
        ArmQuestion();
        ClickWidget(dialog_->Control(CMacroPageView::kAddId));
        if (alsoDelete) {
            ClickWidget(dialog_->Control(CMacroPageView::kDeleteMacroId));
        }
        if (dialog_->isVisible()) {
            ClickWidget(dialog_->Control(Tesselix_DlgComposite::kOkId));
        }
    }
    void UseTheManager() {
        Log("profile manager");
        ClickButton(CProfileBar::kProfileManagerId);
        CTesselix_DlgProfile* manager = nullptr;
        if (!WaitFor([&] { return (manager = window_->ProfileBar()->ProfileManager()) != nullptr; },
                     1000)) {
            return;
        }
        EXPECT_TRUE(QTest::qWaitForWindowExposed(manager)) << Trail();
        const int row = Draw(3);
        QAbstractItemModel* model = manager->ListView()->model();
        model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
        const int button = std::array{CTesselix_DlgProfile::kApplyId, CTesselix_DlgProfile::kOkId,
                                      CTesselix_DlgProfile::kCancelId}[Draw(3)];
        Log("  check row " + std::to_string(row) + ", button " + std::to_string(button));
        ArmQuestion();
        ClickWidget(manager->Button(button));
        if (window_->ProfileBar()->ProfileManager() != nullptr) {
            ClickWidget(manager->Button(CTesselix_DlgProfile::kCancelId));
        }
    }
    void BackupOrRestore() {
        const bool backup = Chance(50) || backups_ == 0;
        menus_.Answer(backup ? CProfileBar::kBackupCommand : CProfileBar::kRestoreCommand);
        const std::filesystem::path file =
            dir_ / ("backup" + std::to_string(backup ? backups_++ : Draw(backups_)) + ".tpx");
        dialogs_.AnswerFile(QString::fromStdString(file.string()));
        if (Chance(10)) {
            dialogs_.WhileAsking([this] {
                Log("  unplug during the file dialog");
                Unplug();
            });
        }
        Log(std::string(backup ? "backup to " : "restore from ") + file.filename().string());
        if (!backup) {
            KeysClearedOrRestored();
        }
        ArmQuestion();
        ClickButton(kBackupMenuId);
    }

    // One step drawn at random.
    // The unplug hid the window; the person opens it again from the notification area.
    void OpenWindowIfHidden() {
        if (window_->ShuttingDown() || window_->isVisible() || shared_.lastDeviceCount == 0) {
            return;
        }
        Log("open the window");
        window_->ShowStep();
        window_->move(0, 0);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get())) << Trail();
        ProcessEventsFor(50);
    }

    void Step() {
        faulty_ = false;
        disturbed_ = false;
        OpenWindowIfHidden();
        if (shared_.lastDeviceCount == 0) {
            const bool clean = Chance(70);
            if (!clean) {
                InjectFault();
            }
            Log(clean ? "re-plug" : "re-plug with the fault");
            Replug(clean);
            ClearFault();
            return;
        }
        if (Chance(10)) {
            CallAsAScript();
        }
        if (Chance(8)) {
            InjectFault();
        }
        const int action = Draw(100);
        if (action < 30) {
            AssignAKey();
        } else if (action < 45) {
            Log("Apply");
            ClickButton(kApplyId);
        } else if (action < 58) {
            const int profile = Draw(3);
            Log("profile button " + std::to_string(profile + 1));
            ArmQuestion();
            ClickButton(CProfileBar::kFirstProfileButtonId + profile);
        } else if (action < 64) {
            Log("default button");
            KeysClearedOrRestored();
            ArmQuestion();
            ClickButton(kDefaultId);
        } else if (action < 70) {
            BackupOrRestore();
        } else if (action < 76) {
            UseTheManager();
        } else if (action < 81) {
            EditMacros();
        } else if (action < 84) {
            Log("lighting lamp");
            ArmQuestion();
            ClickWidget(window_->Lighting()->Control(lightingcontrol::kLamp));
        } else if (action < 88) {
            AnotherProgramAssigns();
        } else if (action < 92) {
            Log("unplug");
            Unplug();
        } else if (action < 96) {
            Log("clean re-plug");
            Unplug();
            Replug(true);
        } else {
            Log("/Kill");
            Kill();
        }
        ProcessEventsFor(50);
        if (faulty_) {
            ClearFault();
        }
        // A dialog whose OK could not keep its choice (the keyboard did not answer) stays
        // open: the person gives up.
        if (dialog_ != nullptr && dialog_->isVisible()) {
            Log("  the dialog stayed open: Cancel");
            ClickWidget(dialog_->Control(Tesselix_DlgComposite::kCancelId));
        }
        if (CTesselix_DlgProfile* manager = window_->ProfileBar()->ProfileManager()) {
            Log("  the manager stayed open: Cancel");
            ClickWidget(manager->Button(CTesselix_DlgProfile::kCancelId));
        }
    }

    // ---- What must hold after every step.
    std::vector<std::uint8_t> EncodedFromWindow(int profile) {
        const auto defaultMap = ReadMemory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize);
        KeyMapBytes defaults{};
        std::copy(defaultMap.begin(), defaultMap.end(), defaults.begin());
        std::lock_guard lock(ConfigurationLock());
        if (configuration_.image == nullptr) {
            return {};
        }
        const std::vector<MacroRecord> macros =
            CopyOutMacros(configuration_).value_or(std::vector<MacroRecord>{});
        const KeyMapBytes encoded =
            EncodeKeyMap(defaults, configuration_.image->areas[static_cast<std::size_t>(profile)],
                         [&](std::uint32_t number) { return MacroPositionOf(macros, number); });
        return {encoded.begin(), encoded.end()};
    }
    // Whether the keyboard holds the window's copy of `profile`'s key map; what differs is
    // kept for the failure's message.
    bool Holds(int profile) {
        const auto window = EncodedFromWindow(profile);
        const auto keyboard = KeyMapOf(profile);
        if (window == keyboard) {
            return true;
        }
        std::ostringstream out;
        out << "profile " << profile + 1 << " (the keyboard runs " << KeyboardActiveProfile() + 1
            << ", the window thinks " << window_->Device()->GetActiveProfile() + 1
            << "), slots differing:";
        for (std::size_t slot = 0; slot * 3 < keyboard.size() && slot * 3 < window.size(); ++slot) {
            if (!std::equal(window.begin() + slot * 3, window.begin() + slot * 3 + 3,
                            keyboard.begin() + slot * 3)) {
                out << " " << slot << " (window " << int(window[slot * 3]) << "."
                    << int(window[slot * 3 + 1]) << "." << int(window[slot * 3 + 2])
                    << ", keyboard " << int(keyboard[slot * 3]) << "."
                    << int(keyboard[slot * 3 + 1]) << "." << int(keyboard[slot * 3 + 2]) << ")";
            }
        }
        std::printf("%s\n", out.str().c_str());
        return false;
    }

    void CheckInvariants(std::uint64_t appliedBefore) {
        const bool ending = window_->ShuttingDown();
        for (const auto& [where, entry] : otherProgramWrote_) {
            EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS,
                                 where.first * static_cast<int>(kKeyMapSize) + where.second * 3, 3),
                      entry)
                << "the window undid another program's key\n"
                << Trail();
        }
        if (!window_->Session().Unapplied()) {
            othersMayBeOverwritten_ = false;
        }
        EXPECT_EQ(window_->Button(kApplyId)->isEnabled(), window_->Session().Unapplied())
            << Trail();
        EXPECT_EQ(window_->ConfigurationChanged(), window_->Session().Unapplied()) << Trail();
        if (dialog_ != nullptr && !ending && dialog_->isVisible()) {
            ADD_FAILURE() << "the assignment dialog was left open\n" << Trail();
        }
        EXPECT_EQ(window_->ProfileBar()->ProfileManager(), nullptr) << Trail();
        EXPECT_TRUE(WaitFor([&] { return xtest_.KeyboardIsFree(); }, 1000))
            << "a keyboard grab was left behind\n"
            << Trail();
        if (ending || shared_.lastDeviceCount == 0) {
            return;
        }
        const int active = KeyboardActiveProfile();
        if (active < 0 || active > 2) {
            return;
        }
        const CEditSession& session = window_->Session();
        // Apply (or a reload) cleared what was unapplied, and nothing disturbed the keyboard.
        const bool synced =
            session.AppliedRevision() != appliedBefore && !session.Unapplied() && !disturbed_;
        if (synced) {
            EXPECT_TRUE(Holds(active)) << "after Apply the keyboard holds what the window shows\n"
                                       << Trail();
            trusted_[static_cast<std::size_t>(active)] = true;
        }
        // A reload keeps unapplied edits on top of what the keyboard holds: the profiles
        // are compared once nothing is unapplied.
        if (checkAllProfiles_ && !session.Unapplied()) {
            checkAllProfiles_ = false;
            for (int profile = 0; profile < 3; ++profile) {
                EXPECT_TRUE(Holds(profile)) << "after a reload the window shows profile "
                                            << profile + 1 << " as the keyboard holds it\n"
                                            << Trail();
            }
        } else if (trusted_[static_cast<std::size_t>(active)] && !session.Unapplied()) {
            EXPECT_TRUE(Holds(active))
                << "nothing unapplied, yet the window and the keyboard differ\n"
                << Trail();
        }
    }

    CXTestKeyboard xtest_;
    CSoakPrompt prompt_;
    std::mt19937 random_;
    unsigned seed_ = 1;
    int steps_ = 0;
    int backups_ = 0;
    bool faulty_ = false;    // a fault was injected in this step
    bool disturbed_ = false; // a fault or an unplug in this step
    std::map<std::pair<int, int>, std::vector<std::uint8_t>> otherProgramWrote_; // profile, slot
    bool othersMayBeOverwritten_ = false; // a clear-all or a restore is unapplied
    // By profile: the window's copy is known to be the keyboard's while nothing is
    // unapplied (after a clean re-plug, or an Apply that wrote it).
    std::array<bool, 3> trusted_{true, true, true};
    bool checkAllProfiles_ = false;
    std::vector<std::string> trail_{"start"};
    Tesselix_DlgComposite* dialog_ = nullptr; // owned by the window
};

TEST_F(GuiSoakTest, RandomSequencesKeepTheWindowAndTheKeyboardInStep) {
    StartSoakWindow();
    int starts = 1;
    for (int step = 0; step < steps_ && !HasFailure(); ++step) {
        const std::uint64_t appliedBefore = window_->Session().AppliedRevision();
        Step();
        CheckInvariants(appliedBefore);
        if (window_->ShuttingDown()) {
            EXPECT_FALSE(window_->isVisible()) << Trail();
            EXPECT_TRUE(ProgramEnding());
            Log("(the program ended; started again)");
            EndWindow();
            StartSoakWindow();
            ++starts;
        }
    }
    std::printf("gui soak: seed %u, %d steps, %d starts, %d questions answered, %s\n", seed_,
                steps_, starts, prompt_.questions, HasFailure() ? "FAILED" : "nothing found");
}

} // namespace
} // namespace tesselix::test
