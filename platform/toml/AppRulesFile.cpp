/*
 * Reads, checks and writes the TOML file with the profile rules for applications. Loading goes
 * from a size-limited read to a walk over the root table that collects accepted values and errors
 * side by side, so a faulty rule does not cost the others. Saving builds the whole text from the
 * rule set and replaces the file. Profiles count from 1 in the file and from 0 in memory, and both
 * directions convert.
 */
#include "platform/toml/AppRulesFile.h"

#include "core/base/FileIo.h"
#include "platform/toml/TomlFaults.h"

#include <algorithm>
#include <sstream>
#include <toml++/toml.h>

namespace tesselix {

namespace {

// Used by the reader and the writer alike, so the words written are those that are read back.
constexpr std::string_view kFallbackPrevious = "previous";
constexpr std::string_view kFallbackStay = "stay";

// Good for one Read, which moves the result out.
class CAppRulesReader final : private CTomlFaults {
public:
    // The base is constructed before result_, so its constructor may keep this reference but not
    // use the vector yet.
    CAppRulesReader() : CTomlFaults(result_.errors) {}

    AppRulesParseResult Read(std::string_view text) {
        const std::optional<toml::table> root = Parse(text, kMaxAppRulesFileBytes, "rules");
        // Without a root table the rule set keeps its defaults.
        if (!root) {
            return std::move(result_);
        }
        for (const auto& [key, node] : *root) {
            const std::string_view name = key.str();
            if (name == "fallback") {
                Fallback(node);
            } else if (name == "paused") {
                if (const std::optional<bool> paused = Boolean(node, "paused")) {
                    result_.rules.paused = *paused;
                }
            } else if (name == "rule") {
                Rules(node);
            } else {
                Error(LineOf(node),
                      "unknown setting '" + std::string(name) + "' (fallback, paused, [[rule]])");
            }
        }
        // toml++ walks a table by key and not by position in the file, so errors are collected out
        // of order.
        SortByLine();
        return std::move(result_);
    }

private:
    // Turns the file's number into the index used in memory: 1 becomes 0 and 3 becomes 2. The
    // result is empty for a value that is no integer in range.
    std::optional<int> Profile(const toml::node& node, std::string_view what) {
        const std::optional<int> number = IntegerIn(node, 1, kRuleProfileCount,
                                                    std::string(what) + " must be a profile 1 to " +
                                                        std::to_string(kRuleProfileCount));
        return number ? std::optional<int>(*number - 1) : std::nullopt;
    }

    void Fallback(const toml::node& node) {
        // Takes strings only, without conversion. An unknown word leaves this branch and meets
        // other types, such as 2.0, at the error at the end.
        if (const std::optional<std::string_view> word = node.value_exact<std::string_view>()) {
            if (*word == kFallbackPrevious) {
                result_.rules.fallback = {FallbackKind::Previous, 0};
                return;
            }
            if (*word == kFallbackStay) {
                result_.rules.fallback = {FallbackKind::Stay, 0};
                return;
            }
        } else if (node.is_integer()) {
            if (const std::optional<int> profile = Profile(node, "fallback")) {
                result_.rules.fallback = {FallbackKind::Profile, *profile};
            }
            // Returns even without a profile, since the range message has been passed to Profile's
            // check and the general one would repeat it.
            return;
        }
        Error(LineOf(node), "fallback must be \"previous\", \"stay\" or a profile 1 to " +
                                std::to_string(kRuleProfileCount));
    }

    void Rules(const toml::node& node) {
        const toml::array* rules = node.as_array();
        // An empty array does not count as an array of tables but is accepted, because
        // FormatAppRulesFile writes one for a set without rules.
        if (rules == nullptr || (!rules->empty() && !rules->is_array_of_tables())) {
            Error(LineOf(node), "rules are [[rule]] tables");
            return;
        }
        for (const toml::node& entry : *rules) {
            // Counts the rules accepted so far, not the entries, and stops after a single error
            // however many follow.
            if (result_.rules.rules.size() >= kMaxAppRules) {
                Error(LineOf(entry), "more than " + std::to_string(kMaxAppRules) + " rules");
                return;
            }
            // The check above makes each entry a table, so the pointer is not null.
            Rule(*entry.as_table());
        }
    }

    // Looks at all keys before it gives up, so a rule with title = 5 and profile = 9 gets both
    // errors at once. Only a rule without any fault is added.
    void Rule(const toml::table& table) {
        AppRule rule;
        bool good = true;
        bool hasApp = false;
        bool hasProfile = false;
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "app" || name == "title") {
                const std::optional<std::string> text = node.value_exact<std::string>();
                // Set even when the value is no string, so that a wrong type is not reported as a
                // missing app too.
                hasApp = hasApp || name == "app";
                if (!text) {
                    Error(LineOf(node), std::string(name) + " must be a string");
                    good = false;
                } else if (name == "app") {
                    rule.appId = *text;
                } else {
                    rule.titlePattern = *text;
                }
            } else if (name == "profile") {
                const std::optional<int> profile = Profile(node, "profile");
                good = good && profile.has_value();
                // The 0 is only a filler: without a profile, good is false and the rule is
                // dropped.
                rule.profile = profile.value_or(0);
                hasProfile = true;
            } else {
                Error(LineOf(node), "unknown setting '" + std::string(name) +
                                        "' in a rule (app, title, profile)");
                good = false;
            }
        }
        if (!hasApp || !hasProfile) {
            Error(LineOf(table), "a rule needs app and profile");
            return;
        }
        if (!good) {
            return;
        }
        // Reached only with well-formed fields. The app id is cut in the message because its
        // excess length may be the very problem.
        if (const std::string problem = AppRuleProblem(rule); !problem.empty()) {
            Error(LineOf(table),
                  "rule for '" + rule.appId.substr(0, kMaxAppIdLength) + "': " + problem);
            return;
        }
        result_.rules.rules.push_back(std::move(rule));
    }

    AppRulesParseResult result_;
};

} // namespace

AppRulesParseResult ParseAppRulesFile(std::string_view text) {
    return CAppRulesReader().Read(text);
}

// The text comes from the rule set alone, so comments that a person added to the file do not
// survive a save.
std::string FormatAppRulesFile(const AppRuleSet& rules) {
    toml::table root;
    switch (rules.fallback.kind) {
    case FallbackKind::Previous:
        root.insert("fallback", std::string(kFallbackPrevious));
        break;
    case FallbackKind::Stay:
        root.insert("fallback", std::string(kFallbackStay));
        break;
    case FallbackKind::Profile:
        root.insert("fallback", rules.fallback.profile + 1);
        break;
    }
    root.insert("paused", rules.paused);
    toml::array list;
    for (const AppRule& rule : rules.rules) {
        toml::table entry;
        entry.insert("app", rule.appId);
        // Left out when empty, as the reader leaves the pattern empty for a rule without a title.
        if (!rule.titlePattern.empty()) {
            entry.insert("title", rule.titlePattern);
        }
        // Back to counting from 1: index 1 is written as 2.
        entry.insert("profile", rule.profile + 1);
        list.push_back(std::move(entry));
    }
    root.insert("rule", std::move(list));
    std::ostringstream out;
    out << "# Profiles for applications: tesselix switches to a rule's profile when its\n"
           "# application has the focus. Edit with tesselixctl rules, or in the window.\n";
    out << toml::toml_formatter(root, toml::toml_formatter::default_flags &
                                          ~toml::format_flags::indentation)
        << '\n';
    return out.str();
}

// The early returns leave the default rule set. After a parse, rules and errors can both be
// filled, and saving such a set would drop the faulty rules from the file.
AppRulesLoad LoadAppRules(const std::filesystem::path& file) {
    AppRulesLoad load;
    const FileRead read = ReadFileIfPresent(file, kMaxAppRulesFileBytes);
    switch (read.status) {
    case FileReadStatus::Missing:
        return load;
    case FileReadStatus::Unreadable:
        load.errors.push_back({0, "cannot be read"});
        return load;
    case FileReadStatus::TooLarge:
        load.errors.push_back(
            {0, "is larger than " + std::to_string(kMaxAppRulesFileBytes / 1024) + " KiB"});
        return load;
    case FileReadStatus::Read:
        break;
    }
    AppRulesParseResult parsed = ParseAppRulesFile(read.bytes);
    load.rules = std::move(parsed.rules);
    load.errors = std::move(parsed.errors);
    return load;
}

bool SaveAppRules(const std::filesystem::path& file, const AppRuleSet& rules) {
    // The folder has to exist before the write; if it cannot be made, nothing is written.
    return CreatePrivateFolder(file.parent_path()) &&
           WriteFileAtomically(file, FormatAppRulesFile(rules));
}

std::string DescribeAppRulesErrors(const std::filesystem::path& file,
                                   const std::vector<TomlFileError>& errors) {
    std::string text;
    for (const TomlFileError& error : errors) {
        text += file.string();
        if (error.line != 0) {
            text += ":" + std::to_string(error.line);
        }
        text += ": " + error.message + "\n";
    }
    return text;
}

} // namespace tesselix
