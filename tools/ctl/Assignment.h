#pragma once

#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/KeyWords.h"
#include "core/macros/MacroRecord.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix::ctl {

// What `keys assign` was asked to give a key (see tesselix::ParseKeyAction). Throws a usage
// error naming what is wrong.
KeyAction ParseKeyAction(std::string_view text);

// The function for the keyboard's use cases, with a macro reference resolved to
// `macroNumber`.
KeyFunction FunctionOf(const KeyAction& action, std::uint16_t macroNumber, std::uint16_t cycles);

// The macro that a reference names in the list: its number when the reference is all
// digits, otherwise the one macro with that name. Throws a usage error when there is
// no such macro or the name is not unique.
const MacroRecord& ResolveMacro(std::span<const MacroRecord> macros, std::string_view reference);

// How a record reads on the command line: the action words of `keys assign` where they
// exist ("default", "disable", a key name, "mouse:left", "macro:3", "media:Mute",
// "function:2", "stop-macro", "program", "text"), and a description for people (the
// macro's name, the function's text) that is empty when the words say everything.
struct AssignmentText {
    std::string
        kind; // default, disable, key, mouse, macro, stop-macro, program, text, media, function
    std::string action;
    std::string description;
};
AssignmentText DescribeAssignment(const KeyRecord& record, std::span<const MacroRecord> macros);

class CJsonWriter;
// One key's object in the JSON output: its name, kind and assignment, and the description
// when there is one.
void WriteKeyJson(CJsonWriter& json, int keyIndex, const AssignmentText& text);

} // namespace tesselix::ctl
