/*
 * Decides which rule fits a focused window and edits the rule list under its limits. A window is
 * tested against the rules in list order, first by application id and then by title pattern, and
 * the first hit gives the index. The model checks a new rule before it touches the list, and
 * treats two rules with the same id and pattern as one. Comparisons fold ASCII letters only,
 * whatever the locale.
 */
#include "core/apprules/AppRules.h"

#include <algorithm>

namespace tesselix {

namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact.
char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// The profile is left out on purpose: rules that differ only in it would compete for the same
// windows.
bool SameRule(const AppRule& a, const AppRule& b) {
    return EqualNoCase(a.appId, b.appId) && EqualNoCase(a.titlePattern, b.titlePattern);
}

bool ValidProfile(int profile) {
    return profile >= 0 && profile < kRuleProfileCount;
}

} // namespace

bool MatchesTitlePattern(std::string_view pattern, std::string_view title) {
    // Greedy matching with a return to the last star: each star is tried at each position
    // once, so that no pattern takes exponential time.
    std::size_t p = 0;
    std::size_t t = 0;
    std::optional<std::size_t> star;
    std::size_t starTitle = 0;
    while (t < title.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(title[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first takes an empty run; its place and the title position are kept for a
            // later retry.
            star = p++;
            starTitle = t;
        } else if (star) {
            // On a mismatch the last star takes one more character and the pattern restarts behind
            // it. With "*ab" and "aab", 'b' fails at the second 'a', the star takes the first 'a',
            // and "ab" then matches.
            p = *star + 1;
            t = ++starTitle;
        } else {
            return false;
        }
    }
    // Stars left at the end match an empty rest; a left-over '?' does not, so "ab?" refuses "ab".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool RuleMatches(const AppRule& rule, const FocusedWindow& window) {
    // An empty second name is skipped, so that it cannot equal an empty rule id.
    const bool appMatches =
        EqualNoCase(rule.appId, window.appId) ||
        (!window.otherAppId.empty() && EqualNoCase(rule.appId, window.otherAppId));
    return appMatches &&
           (rule.titlePattern.empty() || MatchesTitlePattern(rule.titlePattern, window.title));
}

std::optional<std::size_t> MatchRule(const std::vector<AppRule>& rules,
                                     const FocusedWindow& window) {
    // Order matters: a rule without a pattern hides later rules of the same application, so those
    // with patterns belong before it.
    for (std::size_t index = 0; index < rules.size(); ++index) {
        if (RuleMatches(rules[index], window)) {
            return index;
        }
    }
    return std::nullopt;
}

std::vector<FocusedWindow> OneWindowPerApplication(std::vector<FocusedWindow> windows) {
    std::erase_if(windows, [](const FocusedWindow& window) { return window.appId.empty(); });
    const auto folded = [](const std::string& text) {
        std::string lower(text);
        std::transform(lower.begin(), lower.end(), lower.begin(), FoldAscii);
        return lower;
    };
    // The sort brings equal ids together, as std::unique needs. Being stable, it keeps the first
    // reported window of each application.
    std::stable_sort(windows.begin(), windows.end(),
                     [&](const FocusedWindow& a, const FocusedWindow& b) {
                         return folded(a.appId) < folded(b.appId);
                     });
    windows.erase(std::unique(windows.begin(), windows.end(),
                              [](const FocusedWindow& a, const FocusedWindow& b) {
                                  return EqualNoCase(a.appId, b.appId);
                              }),
                  windows.end());
    return windows;
}

std::string AppRuleProblem(const AppRule& rule) {
    if (rule.appId.empty()) {
        return "the application id is empty";
    }
    if (rule.appId.size() > kMaxAppIdLength) {
        return "the application id is longer than " + std::to_string(kMaxAppIdLength) + " bytes";
    }
    if (rule.titlePattern.size() > kMaxTitlePatternLength) {
        return "the title pattern is longer than " + std::to_string(kMaxTitlePatternLength) +
               " bytes";
    }
    if (!ValidProfile(rule.profile)) {
        // People see profiles counted from 1, while the rule stores 0 to 2.
        return "the profile is not 1 to " + std::to_string(kRuleProfileCount);
    }
    return {};
}

std::string CAppRulesModel::Add(const AppRule& rule) {
    if (std::string problem = AppRuleProblem(rule); !problem.empty()) {
        return problem;
    }
    // Looked up before the limit is checked, so a full list still accepts a new profile for a rule
    // it holds. That rule keeps its place and spelling.
    const auto same = std::find_if(rules_.rules.begin(), rules_.rules.end(),
                                   [&](const AppRule& kept) { return SameRule(kept, rule); });
    if (same != rules_.rules.end()) {
        same->profile = rule.profile;
        return {};
    }
    if (rules_.rules.size() >= kMaxAppRules) {
        return "there are already " + std::to_string(kMaxAppRules) + " rules";
    }
    rules_.rules.push_back(rule);
    return {};
}

// Without a pattern all rules of the application go; an empty pattern removes only its rule for
// any title.
std::size_t CAppRulesModel::Remove(std::string_view appId,
                                   std::optional<std::string_view> titlePattern) {
    return std::erase_if(rules_.rules, [&](const AppRule& rule) {
        return EqualNoCase(rule.appId, appId) &&
               (!titlePattern || EqualNoCase(rule.titlePattern, *titlePattern));
    });
}

bool CAppRulesModel::RemoveAt(std::size_t index) {
    if (index >= rules_.rules.size()) {
        return false;
    }
    rules_.rules.erase(rules_.rules.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool CAppRulesModel::SetProfile(std::size_t index, int profile) {
    if (index >= rules_.rules.size() || !ValidProfile(profile)) {
        return false;
    }
    rules_.rules[index].profile = profile;
    return true;
}

void CAppRulesModel::SetFallback(AppRuleFallback fallback) {
    // An invalid profile leaves the old fallback in place. For the other kinds the profile is not
    // checked, as it is not used.
    if (fallback.kind != FallbackKind::Profile || ValidProfile(fallback.profile)) {
        rules_.fallback = fallback;
    }
}

} // namespace tesselix
