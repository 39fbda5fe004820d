#include "tools/ctl/Output.h"

#include "core/base/FileIo.h"
#include "core/device/DeviceCommands.h"
#include "tools/ctl/Context.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <sstream>

namespace tesselix::ctl {

void PrintField(std::ostream& out, std::string_view name, std::string_view value) {
    out << name << ": " << value << '\n';
}

std::size_t CharacterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string PadRight(std::string_view text, std::size_t width) {
    const std::size_t characters = CharacterCount(text);
    std::string padded(text);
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
    return ParseNumber(*value, 1, kProfileCount, "--profile") - 1;
}

int ChosenProfile(const std::optional<int>& option, CKeyboardSession& session) {
    return option ? *option : session.ActiveProfile();
}

std::string Subcommand(std::span<const std::string> words, std::span<const std::string_view> names,
                       std::string_view command) {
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
    if (file == kStandardStream) {
        std::ostringstream text;
        text << context.in.rdbuf();
        return text.str();
    }
    const std::optional<std::string> text = ReadWholeFile(file);
    if (!text) {
        Fail("cannot read " + file);
    }
    return *text;
}

} // namespace tesselix::ctl
