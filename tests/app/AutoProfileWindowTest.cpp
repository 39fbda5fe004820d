// The automatic profile switch wired to the real window as the program wires it, with the
// emulated keyboard behind it: the profile is read from the keyboard's memory.

#include "app/AutoProfileWiring.h"
#include "core/profiles/ChangeMark.h"
#include "core/remote/ScriptCalls.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/ScriptTarget.h"
#include "gui/tray/TrayIcon.h"
#include "platform/toml/AppRulesFile.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QAction>
#include <QMenu>
#include <QScopeGuard>

namespace tesselix::test {
namespace {

using namespace std::chrono_literals;

// Focus backend that the tests drive by hand: it always claims to be connected, and a focus change
// happens only when a test calls Focus, which passes it straight to the listener given at
// construction.
class CFocusOnDemand final : public CFocusBackend {
public:
    explicit CFocusOnDemand(Listener listener) : listener_(std::move(listener)) {}
    QString Name() const override { return QStringLiteral("test"); }
    bool Connected() const override { return true; }
    // The id tells windows apart: the same id with another title is a title change within one
    // window, a new id is a real focus change. The tests of manual choices depend on that
    // difference.
    void Focus(const std::string& appId, unsigned long long id, const std::string& title = {}) {
        listener_({.appId = appId, .title = title, .windowId = id});
    }

private:
    Listener listener_;
};

// Adds the automatic switch to the window fixture. A test calls StartWindow first, because Wire
// dereferences window_, and then Wire, because backend_ is null until then.
class AutoProfileWindowTest : public MainWindowFixture {
protected:
    // As the program starts: the rules are in the file already.
    void Wire() {
        AppRuleSet rules;
        // Profiles count from 0 here: "game" leads to the third profile, and "editor" to the
        // second when its title matches, as "drawing.svg" matches "*draw*".
        rules.rules = {{"game", "", 2}, {"editor", "*draw*", 1}};
        ASSERT_TRUE(SaveAppRules(dir_ / "user" / "app-rules.toml", rules));
        autoSwitch_ = WireAutoProfileSwitch(
            *window_, dir_ / "user" / "app-rules.toml",
            [this](CFocusBackend::Listener listener) {
                auto backend = std::make_unique<CFocusOnDemand>(std::move(listener));
                // The plain pointer is taken before the move, which leaves `backend` empty.
                // Ownership goes on with the returned choice, so the fixture only borrows it.
                backend_ = backend.get();
                return FocusBackendChoice{std::move(backend), {}, {}};
            },
            20ms);
        ASSERT_EQ(autoSwitch_->Rules().rules, rules.rules);
        // Proves that the wiring has already called the factory above, so the tests can call Focus
        // at once.
        ASSERT_NE(backend_, nullptr);
    }
    void TearDown() override {
        // The switch was wired to *window_, so it goes before the base fixture takes its own parts
        // down; left to the destructor, it would go after them.
        autoSwitch_.reset();
        MainWindowFixture::TearDown();
    }
    // Waits for the keyboard's own active profile; true when it has `profile`.
    bool KeyboardReaches(int profile) {
        // A switch need not have reached the keyboard when Focus returns, so the tests wait for it
        // instead of comparing once.
        return WaitFor([&] { return KeyboardActiveProfile() == profile; });
    }

    std::unique_ptr<CAutoProfileSwitch> autoSwitch_;
    CFocusOnDemand* backend_ = nullptr;
};

TEST_F(AutoProfileWindowTest, FocusSwitchesTheKeyboardAndTheFallbackBringsItBack) {
    StartWindow();
    Wire();
    ASSERT_EQ(KeyboardActiveProfile(), 0);
    backend_->Focus("game", 1);
    ASSERT_TRUE(KeyboardReaches(2));
    EXPECT_EQ(window_->ActiveProfile(), 2) << "the window follows";
    backend_->Focus("editor", 2, "drawing.svg");
    ASSERT_TRUE(KeyboardReaches(1));
    // No rule names "terminal", so the switch goes back to profile 0, the one that was active
    // before any rule applied.
    backend_->Focus("terminal", 3);
    ASSERT_TRUE(KeyboardReaches(0));
    EXPECT_EQ(autoSwitch_->Status().reason, SwitchReason::Fallback);
}

TEST_F(AutoProfileWindowTest, ProfileButtonHoldsAndUnappliedEditsWithhold) {
    StartWindow();
    Wire();
    backend_->Focus("game", 1);
    ASSERT_TRUE(KeyboardReaches(2));

    // Button ids follow the profiles from 0, so the first id plus 1 is the second profile,
    // different from the rule's profile 2.
    QTest::mouseClick(window_->Button(CProfileBar::kFirstProfileButtonId + 1), Qt::LeftButton);
    ASSERT_TRUE(KeyboardReaches(1));
    EXPECT_EQ(autoSwitch_->Status().reason, SwitchReason::Manual);
    backend_->Focus("game", 1, "a new title");
    // That nothing happens cannot be waited for, so events run for a fixed time before the check.
    ProcessEventsFor(150);
    EXPECT_EQ(KeyboardActiveProfile(), 1) << "the manual choice holds in the same window";

    window_->Session().MarkEdited();
    backend_->Focus("editor", 2, "drawing.svg");
    // This second change is the telling one: the editor's rule asks for profile 1, which is active
    // already, while "game" would visibly move the keyboard to 2.
    backend_->Focus("game", 3);
    ProcessEventsFor(150);
    EXPECT_EQ(KeyboardActiveProfile(), 1) << "nothing switched over unapplied edits";
    EXPECT_FALSE(window_->Session().QuestionShown());
    window_->Session().Loaded();
    // The editor's profile 1 is still active, so KeyboardReaches(1) would be true at once and
    // prove nothing; a fixed wait lets the change be handled before the next one.
    backend_->Focus("editor", 4, "drawing.svg");
    ProcessEventsFor(150);
    backend_->Focus("game", 5);
    ASSERT_TRUE(KeyboardReaches(2));
}

// The tray's pause switch pauses through the rules file, and shows what the file says
// when another program changes it.
TEST_F(AutoProfileWindowTest, TrayPauseSwitchFollowsTheRulesFile) {
    StartWindow();
    Wire();
    ASSERT_NE(window_->TrayIcon(), nullptr);
    QAction* pause = nullptr;
    // The entry is found by its label in the starting language, and the pointer is kept: the later
    // checks follow this same action through its relabelling.
    for (QAction* action : window_->TrayIcon()->Menu()->actions()) {
        if (action->text() == QString::fromStdString(Text("TRAY_PAUSE_AUTO"))) {
            pause = action;
        }
    }
    ASSERT_NE(pause, nullptr);
    EXPECT_TRUE(pause->isCheckable() && pause->isEnabled());
    EXPECT_FALSE(pause->isChecked());

    pause->trigger();
    EXPECT_TRUE(pause->isChecked());
    // Read back from the file without waiting: the pause must be on disk by the time trigger
    // returns.
    EXPECT_TRUE(LoadAppRules(autoSwitch_->RulesFile()).rules.paused);
    backend_->Focus("game", 1);
    ProcessEventsFor(150);
    EXPECT_EQ(KeyboardActiveProfile(), 0) << "paused";

    pause->trigger();
    EXPECT_FALSE(LoadAppRules(autoSwitch_->RulesFile()).rules.paused);
    // Pauses once more, so that the resume written below is a change the menu has to pick up.
    pause->trigger();
    ASSERT_TRUE(pause->isChecked());

    AppRuleSet resumed = autoSwitch_->Rules();
    resumed.paused = false;
    // Written past the switch object, as another program would do it; the tick can then clear only
    // through the file, hence the wait.
    ASSERT_TRUE(SaveAppRules(autoSwitch_->RulesFile(), resumed));
    ASSERT_TRUE(WaitFor([&] { return !pause->isChecked(); }));
    backend_->Focus("editor", 2, "drawing.svg");
    EXPECT_TRUE(KeyboardReaches(1));

    // Relabelled in the chosen language when the menu opens.
    ASSERT_TRUE(ChooseLanguage(3));
    // Runs on every way out, a failed ASSERT's early return included, so later tests start in
    // language 0 again.
    const auto english = qScopeGuard([] { ChooseLanguage(0); });
    emit window_->TrayIcon()->Menu()->aboutToShow();
    EXPECT_EQ(pause->text().toStdString(), Text("TRAY_PAUSE_AUTO", 3));

    resumed.rules.clear();
    // Saved through the switch itself, unlike the write above, so the entry's state is checked
    // without a wait.
    ASSERT_TRUE(autoSwitch_->SaveRules(resumed));
    EXPECT_FALSE(pause->isEnabled()) << "nothing to pause without rules";
}

// Started in the tray with rules, before any focus change: another program's switch is
// already read, and the tray tip says it was chosen by hand.
TEST_F(AutoProfileWindowTest, HiddenAtTheStartAnotherProgramsSwitchIsKnown) {
    StartWindow();
    window_->hide();
    Wire();
    // The memory is written before the mark is left, so the new profile is in place by the time
    // the mark can be noticed. No focus change is sent, so the reason cannot come from a rule.
    WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, {1});
    ASSERT_TRUE(LeaveChangeMark(ChangeMarkPath(dir_ / "user"), 999999));
    ASSERT_TRUE(WaitFor([&] { return autoSwitch_->Status().reason == SwitchReason::Manual; }));
    EXPECT_EQ(autoSwitch_->Status().profile, 1);
}

// Every way a person switches the profile by hand reaches the automatic switch: from
// profile 3 (a rule's) to profile 1, which then holds through a title change of the same
// window and gives way at the next focus change.
enum class ManualPath {
    ProfileButton,
    TrayMenu,
    BusSwitch,
    BusNext,
    OtherProgram,
    OtherProgramHidden
};

std::string ManualPathName(const ::testing::TestParamInfo<ManualPath>& info) {
    // Indexed by the enumerator's value, so the order must match ManualPath: BusNext is 3 and
    // kNames[3] is "BusNext". The names become parts of test names and so must be unique, without
    // spaces.
    constexpr const char* kNames[] = {"ProfileButton", "TrayMenu",     "BusSwitch",
                                      "BusNext",       "OtherProgram", "OtherProgramHidden"};
    return kNames[static_cast<int>(info.param)];
}

class ManualSwitchPathTest : public AutoProfileWindowTest,
                             public ::testing::WithParamInterface<ManualPath> {
protected:
    // Each path ends at profile 0 when started from profile 2. An ASSERT failing here returns from
    // this helper only; the test's own wait for profile 0 then fails too.
    void SwitchToFirstBy(ManualPath path) {
        CWindowScriptTarget target(*window_, configuration_);
        CScriptService service(target);
        switch (path) {
        case ManualPath::ProfileButton:
            QTest::mouseClick(window_->Button(CProfileBar::kFirstProfileButtonId), Qt::LeftButton);
            break;
        case ManualPath::TrayMenu:
            ASSERT_NE(window_->TrayIcon(), nullptr);
            window_->TrayIcon()->ProfileActions().at(0)->trigger();
            break;
        case ManualPath::BusSwitch:
            // The script call counts profiles from 1, so 1 here is profile 0 elsewhere in these
            // tests.
            ASSERT_TRUE(service.SwitchProfile(1).Succeeded());
            break;
        case ManualPath::BusNext: // from the third, the next is the first
            ASSERT_TRUE(service.SwitchToNextProfile().Succeeded());
            break;
        case ManualPath::OtherProgramHidden:
            // Differs from OtherProgram only in the hidden window, then falls through to the same
            // write and mark.
            window_->hide();
            [[fallthrough]];
        case ManualPath::OtherProgram:
            WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, {0});
            ASSERT_TRUE(LeaveChangeMark(ChangeMarkPath(dir_ / "user"), 999999));
            break;
        }
    }
};

TEST_P(ManualSwitchPathTest, HoldsUntilTheNextFocusChange) {
    StartWindow();
    Wire();
    backend_->Focus("game", 1);
    ASSERT_TRUE(KeyboardReaches(2));

    SwitchToFirstBy(GetParam());
    ASSERT_TRUE(KeyboardReaches(0));
    // The keyboard can hold the profile before the switch has learned who chose it, so the reason
    // gets a wait of its own.
    ASSERT_TRUE(WaitFor([&] { return autoSwitch_->Status().reason == SwitchReason::Manual; }));
    EXPECT_EQ(autoSwitch_->Status().profile, 0);
    backend_->Focus("game", 1, "a new title");
    ProcessEventsFor(150);
    EXPECT_EQ(KeyboardActiveProfile(), 0) << "the manual choice holds in the same window";

    backend_->Focus("editor", 2, "drawing.svg");
    EXPECT_TRUE(KeyboardReaches(1));
}

// A new ManualPath needs an entry here to be run and one in kNames to be named.
INSTANTIATE_TEST_SUITE_P(Paths, ManualSwitchPathTest,
                         ::testing::Values(ManualPath::ProfileButton, ManualPath::TrayMenu,
                                           ManualPath::BusSwitch, ManualPath::BusNext,
                                           ManualPath::OtherProgram,
                                           ManualPath::OtherProgramHidden),
                         ManualPathName);

} // namespace
} // namespace tesselix::test
