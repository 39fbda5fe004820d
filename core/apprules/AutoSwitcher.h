#pragma once

#include "core/apprules/AppRules.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesselix {

// Why the keyboard has its active profile, as far as automatic switching knows.
enum class SwitchReason {
    Unknown,  // nothing switched yet
    Manual,   // switched by the person (window, tray, command line, bus)
    Rule,     // a rule matched the focused window
    Fallback, // no rule matched
};

struct SwitchStatus {
    SwitchReason reason = SwitchReason::Unknown;
    int profile = -1;    // 0..2, -1 unknown
    std::string appId{}; // the rule's app id for SwitchReason::Rule
};

// The automatic profile switch as a state machine that is told the time: it never reads a
// clock or starts a timer, so that tests step it. Its owner calls TimePassed when
// Deadline() is reached.
//
// - A focus change takes effect when the focus stays `debounce` long: a burst of changes
//   gives at most one switch, for the window focused last.
// - A manual switch holds until the next focus change (a title change of the same window
//   is no focus change).
// - Paused: focus changes are noted but switch nothing.
// - While there are unapplied edits nothing is switched, and `onWithheld` is called once
//   for each stretch of unapplied edits.
// - Windows of `ignoredAppIds` (the program's own) change nothing: opening the program's
//   window does not count as leaving the application.
class CAutoSwitcher {
public:
    using Time = std::chrono::milliseconds; // on a monotonic clock, from any epoch
    // Makes `profile` (0..2) the keyboard's active one; true when it did.
    using SwitchCall = std::function<bool(int profile)>;

    static constexpr Time kDefaultDebounce{350};

    struct Calls {
        SwitchCall switchProfile;
        std::function<void()> onWithheld{}; // may be empty
        // The keyboard's active profile (-1 unknown), asked before each decision; when
        // empty, the switcher goes by what it switched and was told.
        std::function<int()> activeProfile{};
    };

    CAutoSwitcher(Calls calls, std::vector<std::string> ignoredAppIds,
                  Time debounce = kDefaultDebounce);

    void SetRules(AppRuleSet rules);
    const AppRuleSet& Rules() const { return rules_; }
    // With no rules there is nothing to watch: the owner keeps no backend and no timer.
    bool Watching() const { return !rules_.rules.empty(); }

    void FocusChanged(const FocusedWindow& window, Time now);
    // When TimePassed is due; empty while nothing waits.
    std::optional<Time> Deadline() const { return deadline_; }
    void TimePassed(Time now);

    // The person switched to `profile`.
    void ManualSwitch(int profile);
    // The keyboard's active profile as the program learnt it (-1 unknown), without a reason.
    void ActiveProfileKnown(int profile) { current_ = profile; }
    void SetPaused(bool paused) { rules_.paused = paused; }
    void SetUnappliedEdits(bool unapplied);

    const SwitchStatus& Status() const { return status_; }
    // The last focused window that is not the program's own, for "add this application".
    const std::optional<FocusedWindow>& LastFocused() const { return lastFocused_; }

private:
    bool Ignored(const FocusedWindow& window) const;
    void Decide(const FocusedWindow& window);
    // False when withheld or refused.
    bool SwitchTo(int profile, SwitchReason reason, std::string appId);

    Calls calls_;
    std::vector<std::string> ignoredAppIds_;
    Time debounce_;
    AppRuleSet rules_;
    std::optional<FocusedWindow> lastFocused_;
    std::optional<FocusedWindow> pending_;
    std::optional<Time> deadline_;
    SwitchStatus status_;
    int current_ = -1;
    // The profile before the first match, while a rule's profile is in effect.
    std::optional<int> beforeRules_;
    bool manualHold_ = false;
    bool unapplied_ = false;
    bool withheldTold_ = false;
};

} // namespace tesselix
