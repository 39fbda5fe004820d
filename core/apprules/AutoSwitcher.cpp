/*
 * Turns focus changes into profile switches once the focus has settled. A change is stored with a
 * deadline, and TimePassed, which the caller must keep calling with the same clock, hands it to
 * the rules when that is reached. A manual switch cancels the waiting change and holds until
 * another window is focused.
 */
#include "core/apprules/AutoSwitcher.h"

#include <algorithm>
#include <utility>

namespace tesselix {

CAutoSwitcher::CAutoSwitcher(Calls calls, std::vector<std::string> ignoredAppIds, Time debounce)
    : calls_(std::move(calls)), ignoredAppIds_(std::move(ignoredAppIds)), debounce_(debounce) {}

void CAutoSwitcher::SetRules(AppRuleSet rules) {
    rules_ = std::move(rules);
    if (!Watching()) {
        pending_.reset();
        deadline_.reset();
    }
}

bool CAutoSwitcher::Ignored(const FocusedWindow& window) const {
    return std::any_of(ignoredAppIds_.begin(), ignoredAppIds_.end(), [&](const std::string& id) {
        // A rule without a title pattern compares both of the window's names and accepts any
        // title.
        return RuleMatches(AppRule{.appId = id}, window);
    });
}

void CAutoSwitcher::FocusChanged(const FocusedWindow& window, Time now) {
    if (Ignored(window)) {
        // The switch the person was heading for did not stay long enough to count.
        pending_.reset();
        deadline_.reset();
        return;
    }
    // Worked out before the last window is overwritten. Id 0 is unknown, so it never counts as the
    // same window.
    const bool sameWindow =
        lastFocused_ && window.windowId != 0 && lastFocused_->windowId == window.windowId;
    if (lastFocused_ && *lastFocused_ == window) {
        return;
    }
    lastFocused_ = window;
    if (sameWindow && manualHold_) {
        return;
    }
    manualHold_ = false;
    pending_ = window;
    // Each change restarts the wait: with a 200 ms debounce, changes at 0 and 150 ms give one
    // decision at 350 ms.
    deadline_ = now + debounce_;
}

void CAutoSwitcher::TimePassed(Time now) {
    if (!deadline_ || now < *deadline_) {
        return;
    }
    deadline_.reset();
    const std::optional<FocusedWindow> window = std::exchange(pending_, std::nullopt);
    if (window && Watching() && !rules_.paused) {
        Decide(*window);
    }
}

void CAutoSwitcher::Decide(const FocusedWindow& window) {
    if (calls_.activeProfile) {
        current_ = calls_.activeProfile();
    }
    if (const std::optional<std::size_t> match = MatchRule(rules_.rules, window)) {
        const AppRule& rule = rules_.rules[*match];
        // Read before SwitchTo changes current_. Going from profile 0 to 1 and then 2 by rules
        // keeps 0 as the one to return to.
        const int before = beforeRules_.value_or(current_);
        if (SwitchTo(rule.profile, SwitchReason::Rule, rule.appId)) {
            beforeRules_ = before;
        }
        return;
    }
    bool switched = false;
    switch (rules_.fallback.kind) {
    case FallbackKind::Previous:
        switched = beforeRules_ && *beforeRules_ >= 0 &&
                   SwitchTo(*beforeRules_, SwitchReason::Fallback, {});
        break;
    case FallbackKind::Profile:
        switched = SwitchTo(rules_.fallback.profile, SwitchReason::Fallback, {});
        break;
    case FallbackKind::Stay:
        break;
    }
    // After a refused or failed switch the remembered profile stays, so a later window without a
    // rule can try again.
    if (switched) {
        beforeRules_.reset();
    }
}

bool CAutoSwitcher::SwitchTo(int profile, SwitchReason reason, std::string appId) {
    // A profile that is already active needs no write, so unapplied edits do not block it and only
    // the status changes.
    if (profile != current_) {
        if (unapplied_) {
            if (!withheldTold_ && calls_.onWithheld) {
                calls_.onWithheld();
            }
            withheldTold_ = true;
            return false;
        }
        if (!calls_.switchProfile(profile)) {
            return false;
        }
        current_ = profile;
    }
    status_ = SwitchStatus{reason, profile, std::move(appId)};
    return true;
}

void CAutoSwitcher::ManualSwitch(int profile) {
    current_ = profile;
    status_ = SwitchStatus{SwitchReason::Manual, profile, {}};
    beforeRules_.reset();
    pending_.reset();
    deadline_.reset();
    manualHold_ = true;
}

void CAutoSwitcher::SetUnappliedEdits(bool unapplied) {
    unapplied_ = unapplied;
    // Once the edits are gone, the next withheld switch is reported again.
    if (!unapplied) {
        withheldTold_ = false;
    }
}

} // namespace tesselix
