/*
 * Formats report lines and error texts, and reads the arguments that commands share: the profile
 * option, the subcommand word, and text from a file or standard input. Bad input ends in
 * UsageError or Fail, and the code after those calls relies on their not returning.
 */
#include "tools/ctl/Output.h"

#include "core/base/FileIo.h"
#include "core/device/DeviceCommands.h"
#include "tools/ctl/Context.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <sstream>

namespace tesselix::ctl {

std::string CannotWrite(const std::filesystem::path& file) {
    const std::string problem = WriteProblemOf(file);
    return "cannot write " + file.string() + (problem.empty() ? "" : ": " + problem);
}

void PrintField(std::ostream& out, std::string_view name, std::string_view value) {
    out << name << ": " << value << '\n';
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so a two-byte
        // letter such as C3 A9 counts once.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string PadRight(std::string_view text, std::size_t width) {
    const std::size_t characters = CharacterCount(text);
    std::string padded(text);
    // Text already at or over the width is returned whole, never cut.
    if (characters < width) {
        padded.append(width - characters, ' ');
    }
    return padded;
}

std::optional<int> ProfileOption(const CArguments& arguments) {
    const std::optional<std::string> value = arguments.Value(kProfileOption.name);
    if (!value) {
        return std::nullopt;
    }
    // "--profile 3" gives 2.
    return ParseNumber(*value, 1, kProfileCount, "--profile") - 1;
}

int ChosenProfile(const std::optional<int>& option, CKeyboardSession& session) {
    // The keyboard is asked only when the option is absent.
    return option ? *option : session.ActiveProfile();
}

std::string Subcommand(std::span<const std::string> words, std::span<const std::string_view> names,
                       std::string_view command) {
    // Built up front because both error messages below show the choices.
    std::string list;
    for (const std::string_view name : names) {
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    if (words.empty()) {
        UsageError(std::string(command) + " needs one of " + list);
    }
    if (std::find(names.begin(), names.end(), words.front()) == names.end()) {
        UsageError("unknown " + std::string(command) + " command '" + words.front() + "' (" + list +
                   ")");
    }
    return words.front();
}

std::string ReadTextArgument(CtlContext& context, const std::string& file) {
    const std::string tooLarge =
        (file == kStandardStream ? std::string("the standard input") : file) + " is larger than " +
        std::to_string(kMaxTextArgumentBytes / 1024) +
        " KiB, more than any configuration or macro text needs; nothing was read from it";
    if (file == kStandardStream) {
        std::string text;
        char buffer[65536];
        // The last, partly filled read reports failure but still has bytes to take; the one after
        // it has a count of 0 and ends the loop.
        while (context.in.read(buffer, sizeof buffer) || context.in.gcount() > 0) {
            text.append(buffer, static_cast<std::size_t>(context.in.gcount()));
            // Checked after each block, so endless input is stopped at most one buffer past the
            // limit. Text of exactly the limit passes.
            if (text.size() > kMaxTextArgumentBytes) {
                Fail(tooLarge);
            }
        }
        return text;
    }
    FileRead read = ReadFileIfPresent(file, kMaxTextArgumentBytes);
    if (read.status == FileReadStatus::TooLarge) {
        Fail(tooLarge);
    }
    if (read.status != FileReadStatus::Read) {
        Fail("cannot read " + file);
    }
    // The move is needed to avoid a copy, since a member of a local is not moved on return by
    // itself.
    return std::move(read.bytes);
}

} // namespace tesselix::ctl
