#pragma once

#include "tools/ctl/CommandLine.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace tesselix::ctl {

class CKeyboardSession;
struct CtlContext;

// A file argument of "-" names standard input or output.
inline constexpr std::string_view kStandardStream = "-";
// The most a text argument (a configuration file, a macro text) may hold: far more than
// the largest the keyboard's memory lets one hold, and little enough to parse quickly.
inline constexpr std::size_t kMaxTextArgumentBytes = 1024 * 1024;
// The whole text of a file argument, or of standard input for "-"; the command fails when
// the file cannot be read or holds more than kMaxTextArgumentBytes.
std::string ReadTextArgument(CtlContext& context, const std::string& file);

// "cannot write FILE", with the reason when one is known (a link that is not followed).
std::string CannotWrite(const std::filesystem::path& file);

// "name: value" on a line of its own: the text form of every report.
void PrintField(std::ostream& out, std::string_view name, std::string_view value);
// The number of characters (code points) of UTF-8 text.
std::size_t CharacterCount(std::string_view text);
// The text followed by spaces up to `width` characters.
std::string PadRight(std::string_view text, std::size_t width);

// The --profile option every profile command takes: 1 to 3 on the command line, 0 to 2
// inside; nothing when it is not given.
inline constexpr OptionSpec kProfileOption{"profile", true};
std::optional<int> ProfileOption(const CArguments& arguments);
// The profile the option names, or the keyboard's active profile.
int ChosenProfile(const std::optional<int>& option, CKeyboardSession& session);

// A command's first word chosen from `names`; a usage error for anything else.
std::string Subcommand(std::span<const std::string> words, std::span<const std::string_view> names,
                       std::string_view command);

} // namespace tesselix::ctl
