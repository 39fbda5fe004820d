/*
 * Feeds focus changes to the switcher on a clock moved by hand and checks which profile switches
 * it asks for. A focus change only starts a wait; the switch is asked for when TimePassed is
 * called with the debounce over, so tests pair FocusChanged with Wait, or use Focus for both. The
 * fixture's callbacks play the keyboard, and accepted requests pile up in writes_. Each comparison
 * with writes_ therefore covers the test's whole history, not just the last step.
 */
#include "core/apprules/AutoSwitcher.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;
using Time = CAutoSwitcher::Time;

constexpr Time kDebounce = 300ms;

// A keyboard that records the switches it is asked for.
class AutoSwitcherTest : public ::testing::Test {
protected:
    // Profile 0 is active at the start, which makes it the one to return to after a first match.
    // "game" matches under any title, "editor" only with "draw" in it.
    AutoSwitcherTest() {
        AppRuleSet rules;
        rules.rules = {{"game", "", 2}, {"editor", "*draw*", 1}};
        switcher_.SetRules(rules);
        switcher_.ActiveProfileKnown(0);
    }

    // Focuses a window and lets the debounce pass.
    void Focus(const std::string& appId, unsigned long long id, const std::string& title = {}) {
        switcher_.FocusChanged({appId, "", title, id}, now_);
        Wait(kDebounce);
    }
    void Wait(Time time) {
        now_ += time;
        switcher_.TimePassed(now_);
    }
    // Works on a copy of the current set so that the rules survive a change of fallback.
    void SetFallback(AppRuleFallback fallback) {
        AppRuleSet rules = switcher_.Rules();
        rules.fallback = fallback;
        switcher_.SetRules(rules);
    }

    std::vector<int> writes_;
    bool refuse_ = false;
    int withheld_ = 0;
    Time now_{1000};
    // Declared last because its callbacks use the members above, which must be built before it and
    // outlive it. The "tesselix" entry names the program's own windows.
    CAutoSwitcher switcher_{{.switchProfile =
                                 [this](int profile) {
                                     if (refuse_) {
                                         return false;
                                     }
                                     writes_.push_back(profile);
                                     return true;
                                 },
                             .onWithheld = [this] { ++withheld_; }},
                            {"tesselix"},
                            kDebounce};
};

TEST_F(AutoSwitcherTest, MatchSwitchesAfterTheDebounceAndPreviousFallbackReturns) {
    switcher_.FocusChanged({"game", "", "", 1}, now_);
    // The focus came at 1000 ms: at 1299 ms nothing may be written, at 1300 ms the switch is due.
    Wait(kDebounce - 1ms);
    EXPECT_TRUE(writes_.empty());
    Wait(1ms);
    EXPECT_EQ(writes_, (std::vector<int>{2}));
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Rule);
    EXPECT_EQ(switcher_.Status().appId, "game");
    EXPECT_EQ(switcher_.Deadline(), std::nullopt);

    Focus("editor", 2, "drawing.svg");
    Focus("terminal", 3);
    // Back to the profile before the first match, not the one before the last.
    EXPECT_EQ(writes_, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Fallback);
    // The fallback was already carried out for the terminal, so another window without a rule adds
    // no write.
    Focus("browser", 4);
    EXPECT_EQ(writes_.size(), 3u);
}

TEST_F(AutoSwitcherTest, ProfileToReturnToIsTakenAfreshAtEachFirstMatch) {
    Focus("game", 1);
    Focus("terminal", 2);
    // Switched elsewhere (the keyboard's own key, another program) while no rule held.
    switcher_.ActiveProfileKnown(1);
    // The profile to return to is now 1, so the history ends in 2, 1 where the first round gave 2,
    // 0.
    Focus("game", 3);
    Focus("terminal", 4);
    EXPECT_EQ(writes_, (std::vector<int>{2, 0, 2, 1}));
}

TEST_F(AutoSwitcherTest, BurstOfFocusChangesGivesOneWriteForTheLastWindow) {
    for (unsigned long long id = 1; id <= 10; ++id) {
        switcher_.FocusChanged({id % 2 == 0 ? "game" : "editor", "", "draw", id}, now_);
        // Each step is 150 ms, half the debounce, and every new focus restarts the wait. After the
        // tenth window, a "game", only 150 ms have passed, so nothing is written until the next
        // Wait.
        Wait(kDebounce / 2);
    }
    EXPECT_TRUE(writes_.empty());
    Wait(kDebounce);
    EXPECT_EQ(writes_, (std::vector<int>{2}));
}

TEST_F(AutoSwitcherTest, FallbackKinds) {
    // This kind of fallback applies even when no rule matched before: the terminal alone moves the
    // keyboard from 0 to 1.
    SetFallback({FallbackKind::Profile, 1});
    Focus("terminal", 1);
    EXPECT_EQ(writes_, (std::vector<int>{1}));
    Focus("game", 2);
    Focus("terminal", 3);
    EXPECT_EQ(writes_, (std::vector<int>{1, 2, 1}));

    SetFallback({FallbackKind::Stay, 0});
    Focus("game", 4);
    Focus("terminal", 5);
    EXPECT_EQ(writes_, (std::vector<int>{1, 2, 1, 2}));
}

TEST_F(AutoSwitcherTest, ManualSwitchHoldsUntilTheNextFocusChange) {
    Focus("game", 1);
    // A manual switch is only reported to the switcher; it does not go through the callback and
    // leaves no entry in writes_.
    switcher_.ManualSwitch(1);
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Manual);
    // A title change of the same window, or a return to it through the program's own
    // window, is no focus change.
    Focus("game", 1, "level 2");
    Focus("tesselix", 9);
    Focus("game", 1, "level 2");
    EXPECT_EQ(writes_, (std::vector<int>{2}));
    // The manual choice is the profile to come back to no more.
    Focus("terminal", 2);
    EXPECT_EQ(writes_, (std::vector<int>{2}));
    Focus("game", 1);
    // The second 2 is written because the manual switch had made 1 the active profile.
    EXPECT_EQ(writes_, (std::vector<int>{2, 2}));
}

TEST_F(AutoSwitcherTest, HoldEndsWithTheFocusChangeAndTitlesCountAgain) {
    switcher_.ManualSwitch(2);
    // This first focus ends the hold but matches no rule. The next call changes only the title of
    // the same window, and that is enough to match again.
    Focus("editor", 1, "notes.txt");
    Focus("editor", 1, "drawing.svg");
    EXPECT_EQ(writes_, (std::vector<int>{1}));
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Rule);
}

TEST_F(AutoSwitcherTest, ManualSwitchCancelsAWaitingSwitch) {
    switcher_.FocusChanged({"game", "", "", 1}, now_);
    switcher_.ManualSwitch(1);
    Wait(kDebounce);
    EXPECT_TRUE(writes_.empty());
}

TEST_F(AutoSwitcherTest, TitleChangeOfTheFocusedWindowIsMatchedAgain) {
    Focus("editor", 1, "notes.txt");
    EXPECT_TRUE(writes_.empty());
    Focus("editor", 1, "drawing.svg");
    EXPECT_EQ(writes_, (std::vector<int>{1}));
}

TEST_F(AutoSwitcherTest, OwnWindowChangesNothingAndCancelsTheWait) {
    switcher_.FocusChanged({"game", "", "", 1}, now_);
    Wait(kDebounce / 2);
    // The own window is recognised whatever its case. It drops the waiting switch, yet "game"
    // stays the last focused application.
    switcher_.FocusChanged({"Tesselix", "", "", 2}, now_);
    Wait(kDebounce);
    EXPECT_TRUE(writes_.empty());
    EXPECT_EQ(switcher_.LastFocused()->appId, "game");
}

TEST_F(AutoSwitcherTest, PausedSwitchesNothing) {
    switcher_.SetPaused(true);
    Focus("game", 1);
    EXPECT_TRUE(writes_.empty());
    switcher_.SetPaused(false);
    Focus("game", 2);
    EXPECT_EQ(writes_, (std::vector<int>{2}));
}

TEST_F(AutoSwitcherTest, UnappliedEditsWithholdAndAreToldOnce) {
    switcher_.SetUnappliedEdits(true);
    Focus("game", 1);
    Focus("terminal", 2);
    Focus("game", 3);
    EXPECT_TRUE(writes_.empty());
    // Three focus changes passed while edits were unapplied, but the notice came once. After a
    // switch has gone through, the next withheld one is told again.
    EXPECT_EQ(withheld_, 1);
    switcher_.SetUnappliedEdits(false);
    Focus("game", 4);
    EXPECT_EQ(writes_, (std::vector<int>{2}));
    switcher_.SetUnappliedEdits(true);
    Focus("terminal", 5);
    EXPECT_EQ(withheld_, 2);
}

TEST_F(AutoSwitcherTest, RefusedSwitchKeepsTheProfileToReturnTo) {
    refuse_ = true;
    Focus("game", 1);
    // A refused switch leaves the status as it was, and profile 0 still counts as active, so the
    // terminal needs no write.
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Unknown);
    refuse_ = false;
    Focus("terminal", 2);
    EXPECT_TRUE(writes_.empty());
    Focus("game", 3);
    Focus("terminal", 4);
    EXPECT_EQ(writes_, (std::vector<int>{2, 0}));
}

TEST_F(AutoSwitcherTest, NoRulesNoWatchAndNoWrite) {
    EXPECT_TRUE(switcher_.Watching());
    switcher_.FocusChanged({"game", "", "", 1}, now_);
    // Taking the rules away while a switch waits also drops that switch and its deadline.
    switcher_.SetRules({});
    EXPECT_FALSE(switcher_.Watching());
    EXPECT_EQ(switcher_.Deadline(), std::nullopt);
    Wait(kDebounce);
    EXPECT_TRUE(writes_.empty());
}

TEST_F(AutoSwitcherTest, AlreadyActiveProfileIsNotWrittenAgain) {
    switcher_.ActiveProfileKnown(2);
    Focus("game", 1);
    EXPECT_TRUE(writes_.empty());
    // The rule still counts as the reason although the keyboard was already on profile 2.
    EXPECT_EQ(switcher_.Status().reason, SwitchReason::Rule);
}

} // namespace
} // namespace tesselix
