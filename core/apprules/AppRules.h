#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// Profiles for applications: which onboard profile a focused window asks for.

inline constexpr int kRuleProfileCount = 3;
inline constexpr std::size_t kMaxAppRules = 256;
inline constexpr std::size_t kMaxAppIdLength = 255;
inline constexpr std::size_t kMaxTitlePatternLength = 255;
// The rules file in the per-user folder.
inline constexpr std::string_view kAppRulesFileName = "app-rules.toml";

// The window that has the focus, as a focus backend reports it.
struct FocusedWindow {
    std::string appId{};      // Wayland app id, or X11 WM_CLASS class name
    std::string otherAppId{}; // X11 WM_CLASS instance name; empty elsewhere
    std::string title{};
    // Tells a title change of one window from a change of window; 0 when not known.
    unsigned long long windowId = 0;

    bool operator==(const FocusedWindow&) const = default;
};

struct AppRule {
    std::string appId{};
    // A window title pattern ("*" any run, "?" one character, no case); empty: any title.
    std::string titlePattern{};
    int profile = 0; // 0..2

    bool operator==(const AppRule&) const = default;
};

// What happens when the focused window matches no rule.
enum class FallbackKind {
    Previous, // back to the profile that was active before the first match
    Profile,  // a chosen profile
    Stay,     // keep the profile
};

struct AppRuleFallback {
    FallbackKind kind = FallbackKind::Previous;
    int profile = 0; // for FallbackKind::Profile

    bool operator==(const AppRuleFallback&) const = default;
};

struct AppRuleSet {
    std::vector<AppRule> rules; // the first that matches wins
    AppRuleFallback fallback;
    bool paused = false;

    bool operator==(const AppRuleSet&) const = default;
};

// "*" and "?" wildcards; letters compare without regard to ASCII case. Linear in the
// lengths times the pattern's stars at worst, never exponential.
bool MatchesTitlePattern(std::string_view pattern, std::string_view title);

// Whether `rule` applies to `window`: the app id equals either of the window's (no case)
// and the title matches the pattern.
bool RuleMatches(const AppRule& rule, const FocusedWindow& window);

// The index of the first rule that matches, if any.
std::optional<std::size_t> MatchRule(const std::vector<AppRule>& rules,
                                     const FocusedWindow& window);

// For a pick-list: one window of each application (app id compared without regard to
// case), windows without an app id left out, in the order of their app ids.
std::vector<FocusedWindow> OneWindowPerApplication(std::vector<FocusedWindow> windows);

// Why a rule cannot be kept, for people; empty when it can.
std::string AppRuleProblem(const AppRule& rule);

// The rules as the window's list and `tesselixctl rules` edit them. Every change keeps the
// set valid: a change that would not is refused with a reason.
class CAppRulesModel {
public:
    CAppRulesModel() = default;
    explicit CAppRulesModel(AppRuleSet rules) : rules_(std::move(rules)) {}

    const AppRuleSet& Rules() const { return rules_; }
    std::size_t Count() const { return rules_.rules.size(); }

    // Adds a rule, or replaces the profile of the rule with the same app id and pattern.
    // Empty on success, else why not.
    std::string Add(const AppRule& rule);
    // Removes the rules of an app id (no case) and, when given, only the one with that
    // pattern; the number removed.
    std::size_t Remove(std::string_view appId, std::optional<std::string_view> titlePattern);
    bool RemoveAt(std::size_t index);
    // Changes one rule's profile; false for an index or profile out of range.
    bool SetProfile(std::size_t index, int profile);
    void SetFallback(AppRuleFallback fallback);
    void SetPaused(bool paused) { rules_.paused = paused; }

private:
    AppRuleSet rules_;
};

} // namespace tesselix
