/*
 * Drives CAutoProfileSwitch with a fake focus backend and callbacks into the fixture instead of a
 * desktop and a device. A test saves rules, which makes the switch ask the factory for a backend,
 * then reports focused windows through it and runs the event loop until the switch has acted.
 * Written profiles, the active profile and the numbers of backends made and alive are kept in the
 * fixture, where the tests read them.
 */
#include "platform/focus/AutoProfileSwitch.h"

#include "platform/toml/AppRulesFile.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

// Tests the condition before the first events are processed, so one that already holds returns at
// once. Timers and file notices of this thread are delivered only inside this loop, which is why a
// plain sleep would not do.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A desktop that the test focuses windows on.
class CFakeBackend final : public CFocusBackend {
public:
    // Counts itself in the fixture's `alive_`, by which a test sees that the switch has really
    // destroyed its backend and not just stopped using it.
    CFakeBackend(Listener listener, int& alive) : listener_(std::move(listener)), alive_(alive) {
        ++alive_;
    }
    ~CFakeBackend() override { --alive_; }
    QString Name() const override { return QStringLiteral("fake"); }
    bool Connected() const override { return true; }
    void Focus(const std::string& appId, unsigned long long id) {
        // Calls the listener directly, so the switch has heard of the window by the time Focus
        // returns.
        listener_({.appId = appId, .windowId = id});
    }

private:
    Listener listener_;
    int& alive_;
};

class AutoProfileSwitchTest : public ::testing::Test {
protected:
    std::unique_ptr<CAutoProfileSwitch> Make() {
        return std::make_unique<CAutoProfileSwitch>(
            rulesFile_,
            CAutoProfileSwitch::Calls{
                .switchProfile =
                    [this](int profile) {
                        writes_.push_back(profile);
                        // Keeps `activeProfile` in step with the write, so the switch sees its own
                        // change as the current state.
                        active_ = profile;
                        return true;
                    },
                .activeProfile = [this] { return active_; },
                .unappliedEdits = [this] { return unapplied_; },
            },
            [this](CFocusBackend::Listener listener) {
                ++made_;
                auto backend = std::make_unique<CFakeBackend>(std::move(listener), alive_);
                // Taken before the pointer is moved away. The switch owns the backend, so this
                // pointer dangles once the rules are emptied, and Focus must not be called after
                // that.
                backend_ = backend.get();
                return FocusBackendChoice{std::move(backend), {}, {}};
            },
            20ms);
    }

    test::TempDir dir_;
    // Neither the folder nor the file exists when the switch is made, so saving has to create
    // both.
    std::filesystem::path rulesFile_ = dir_ / "QD-731" / "app-rules.toml";
    std::vector<int> writes_;
    int active_ = 0;
    bool unapplied_ = false;
    int made_ = 0;
    int alive_ = 0;
    CFakeBackend* backend_ = nullptr;
};

TEST_F(AutoProfileSwitchTest, NoRulesNoBackendNoTimer) {
    const auto autoSwitch = Make();
    EXPECT_EQ(made_, 0);
    EXPECT_FALSE(autoSwitch->TimerRunning());
    EXPECT_TRUE(autoSwitch->BackendName().isEmpty());

    AppRuleSet rules;
    rules.rules = {{"game", "", 2}};
    // The backend is made within this call: its name and `backend_` are used straight afterwards,
    // with no events processed between.
    ASSERT_TRUE(autoSwitch->SaveRules(rules));
    EXPECT_EQ(autoSwitch->BackendName(), "fake");
    backend_->Focus("game", 1);
    EXPECT_TRUE(autoSwitch->TimerRunning());
    ASSERT_TRUE(WaitFor([&] { return !writes_.empty(); }));
    // The active profile starts at 0, so rule 2 means a change, and exactly one write is expected
    // for it.
    EXPECT_EQ(writes_, (std::vector<int>{2}));
    EXPECT_EQ(autoSwitch->Status().reason, SwitchReason::Rule);

    ASSERT_TRUE(autoSwitch->SaveRules({}));
    EXPECT_EQ(alive_, 0);
    EXPECT_FALSE(autoSwitch->TimerRunning());
}

TEST_F(AutoProfileSwitchTest, FollowsTheFileAsAnotherProgramRewritesIt) {
    const auto autoSwitch = Make();
    AppRuleSet rules;
    rules.rules = {{"game", "", 1}};
    // Writes the file past the switch, as another program would. The switch learns of it only
    // through the event loop, hence the wait for the first backend.
    ASSERT_TRUE(SaveAppRules(rulesFile_, rules));
    ASSERT_TRUE(WaitFor([&] { return made_ == 1; }));
    backend_->Focus("game", 1);
    ASSERT_TRUE(WaitFor([&] { return writes_ == std::vector<int>{1}; }));

    rules.rules[0].profile = 2;
    rules.rules.push_back({"other", "", 0});
    ASSERT_TRUE(SaveAppRules(rulesFile_, rules));
    ASSERT_TRUE(WaitFor([&] { return autoSwitch->Rules() == rules; }));
    // Changed rules reach the switch without a second backend, so the first one keeps its
    // listener.
    EXPECT_EQ(made_, 1);
}

TEST_F(AutoProfileSwitchTest, UnappliedEditsAreToldOnce) {
    const auto autoSwitch = Make();
    int told = 0;
    QObject::connect(autoSwitch.get(), &CAutoProfileSwitch::switchWithheld, [&] { ++told; });
    AppRuleSet rules;
    rules.rules = {{"game", "", 2}};
    ASSERT_TRUE(autoSwitch->SaveRules(rules));
    unapplied_ = true;
    // Three reports without events between them; "other" matches no rule. However they are
    // combined, the user is told once.
    backend_->Focus("game", 1);
    backend_->Focus("other", 2);
    backend_->Focus("game", 3);
    ASSERT_TRUE(WaitFor([&] { return told == 1 && !autoSwitch->TimerRunning(); }));
    // Leaving the game and coming back while the edits are still unapplied must not tell the user
    // again.
    backend_->Focus("other", 4);
    backend_->Focus("game", 5);
    ASSERT_TRUE(WaitFor([&] { return !autoSwitch->TimerRunning(); }));
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(writes_.empty());
}

} // namespace
} // namespace tesselix
