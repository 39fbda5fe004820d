#pragma once

#include "core/apprules/AppRules.h"
#include "platform/toml/TomlNesting.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The rules file (kAppRulesFileName in the per-user folder), shared by the program and
// tesselixctl:
//
//   fallback = "previous"   # or "stay", or a profile 1 to 3
//   paused = false
//   [[rule]]
//   app = "firefox"         # Wayland app id or X11 WM_CLASS
//   title = "*Video*"       # optional: a title pattern with * and ?
//   profile = 2             # 1 to 3

inline constexpr std::size_t kMaxAppRulesFileBytes = 64 * 1024;

struct AppRulesParseResult {
    AppRuleSet rules;
    std::vector<TomlFileError> errors; // by line; empty when the file is good
};

// Reads a rules file and checks size, nesting, syntax, names and ranges; the rules without
// faults are kept, in the file's order.
AppRulesParseResult ParseAppRulesFile(std::string_view text);

// The file of a rule set; ParseAppRulesFile reads it back unchanged.
std::string FormatAppRulesFile(const AppRuleSet& rules);

struct AppRulesLoad {
    AppRuleSet rules;
    std::vector<TomlFileError> errors; // line 0: the file as a whole (unreadable, too large)
};

// A missing file is an empty rule set without errors.
AppRulesLoad LoadAppRules(const std::filesystem::path& file);
// Written atomically; false when it could not be.
bool SaveAppRules(const std::filesystem::path& file, const AppRuleSet& rules);

// "file:LINE: message" lines for people, one per error.
std::string DescribeAppRulesErrors(const std::filesystem::path& file,
                                   const std::vector<TomlFileError>& errors);

} // namespace tesselix
