#pragma once

#include "core/remote/ScriptCalls.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The running program as another program of the user reaches it (tesselixctl over the
// session bus), so that the window shows the change at once and only one program talks to
// the keyboard.
class CRunningInstance {
public:
    virtual ~CRunningInstance() = default;

    struct Answer {
        CallError error = CallError::None; // a refusal of the program, by its name
        bool unreachable = false;          // no answer: the program is gone or hangs
        std::string reason;
        bool Succeeded() const { return error == CallError::None && !unreachable; }
    };
    virtual Answer Call(std::string_view method, const std::vector<ScriptValue>& arguments) = 0;
    // A call whose one argument is named values (SetLighting).
    virtual Answer CallWithValues(std::string_view method, const NamedScriptValues& values) = 0;
    // ApplyConfiguration: the lines of what would change or changed, and whether the macro
    // names are left out.
    struct ConfigurationReply {
        Answer answer;
        std::vector<std::string> changes;
        bool macroNamesLeftOut = false;
    };
    virtual ConfigurationReply ApplyConfiguration(std::string_view text, bool dryRun) = 0;
    // ExportConfiguration: the whole-keyboard file.
    struct ExportReply {
        Answer answer;
        std::string text;
    };
    virtual ExportReply ExportConfiguration() = 0;
    // The Lighting property: each profile's values; nothing when it cannot be read.
    virtual std::optional<std::vector<NamedScriptValues>> Lighting() = 0;
    // A number property of the interface; nothing when it cannot be read.
    virtual std::optional<std::int64_t> NumberProperty(std::string_view name) = 0;
};

// The refusal called `name` (the last part of the bus error's name); InvalidArgument for an
// unknown name, which is what a newer program's refusal of an argument is taken for.
CallError CallErrorNamed(std::string_view name);

} // namespace tesselix
