#include "tools/ctl/Assignment.h"

#include "core/base/Unicode.h"
#include "core/keys/KeyCatalogue.h"
#include "core/macros/MacroStore.h"
#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Names.h"

#include <algorithm>
#include <vector>

namespace tesselix::ctl {

namespace {

struct ActionPrefix {
    std::string_view prefix;
    KeyAction (*parse)(std::string_view argument);
};

KeyAction MouseAction(std::string_view argument) {
    const std::optional<int> choice = FindMouseChoice(argument);
    if (!choice) {
        UsageError("unknown mouse action '" + std::string(argument) +
                   "' (left, right, middle, wheel-up or wheel-down)");
    }
    return {kKeyKindKey, MouseChoiceKeyCode(*choice), {}};
}

KeyAction MacroAction(std::string_view argument) {
    if (argument.empty()) {
        UsageError("macro: needs the macro's number or name");
    }
    return {kKeyKindMacro, 0, std::string(argument)};
}

KeyAction MediaAction(std::string_view argument) {
    const std::optional<int> index = FindMultimedia(argument);
    if (!index) {
        UsageError("unknown multimedia function '" + std::string(argument) + "'");
    }
    return {kKeyKindMultimedia, static_cast<std::uint32_t>(*index), {}};
}

KeyAction FunctionAction(std::string_view argument) {
    const int number = ParseNumber(argument, 1, kFunctionChoiceCount, "function");
    return {kKeyKindFunction, static_cast<std::uint32_t>(number - 1), {}};
}

constexpr ActionPrefix kActionPrefixes[] = {
    {"mouse:", MouseAction},
    {"macro:", MacroAction},
    {"media:", MediaAction},
    {"function:", FunctionAction},
};

KeyAction KeyTarget(std::string_view text) {
    const std::optional<KeyCode> code = FindCatalogueKey(text);
    if (!code) {
        UsageError("unknown key or action '" + std::string(text) + "'");
    }
    if (IsMultimediaKey(*code)) {
        UsageError("'" + std::string(text) +
                   "' is a multimedia key: use media:" + std::string(text));
    }
    // The key map plays other keys by their keyboard usage; system keys have none.
    if (MouseChoiceOfKey(*code) || DeviceFunctionOfKey(*code).kind == kDeviceKindKeyboard) {
        return {kKeyKindKey, *code, {}};
    }
    UsageError("the keyboard cannot send '" + std::string(text) + "'");
}

std::string MacroNameOf(std::span<const MacroRecord> macros, std::uint32_t number) {
    const auto found = std::find_if(macros.begin(), macros.end(),
                                    [number](const MacroRecord& m) { return m.number == number; });
    return found == macros.end() ? std::string() : Utf16ToUtf8(MacroName(*found));
}

} // namespace

KeyAction ParseKeyAction(std::string_view text) {
    const std::string folded = FoldName(text);
    if (folded == "default") {
        return {kKeyKindDefault, 0, {}};
    }
    if (folded == "disable" || folded == "disabled") {
        return {kKeyKindDisabled, 0, {}};
    }
    for (const ActionPrefix& row : kActionPrefixes) {
        if (text.size() >= row.prefix.size() &&
            FoldName(text.substr(0, row.prefix.size())) == row.prefix) {
            return row.parse(text.substr(row.prefix.size()));
        }
    }
    return KeyTarget(text);
}

KeyFunction FunctionOf(const KeyAction& action, std::uint16_t macroNumber, std::uint16_t cycles) {
    return {.kind = action.kind,
            .value = action.kind == kKeyKindMacro ? macroNumber : action.value,
            .cycles = cycles};
}

const MacroRecord& ResolveMacro(std::span<const MacroRecord> macros, std::string_view reference) {
    if (const std::optional<int> number = ParseDecimal(reference)) {
        const auto found = std::find_if(macros.begin(), macros.end(),
                                        [&](const MacroRecord& m) { return m.number == *number; });
        if (found == macros.end()) {
            UsageError("there is no macro " + std::string(reference));
        }
        return *found;
    }
    const std::u16string name = Utf8ToUtf16(reference);
    const MacroRecord* match = nullptr;
    for (const MacroRecord& macro : macros) {
        if (MacroName(macro) != name) {
            continue;
        }
        if (match != nullptr) {
            UsageError("several macros are named '" + std::string(reference) +
                       "': give the number");
        }
        match = &macro;
    }
    if (match == nullptr) {
        UsageError("there is no macro named '" + std::string(reference) + "'");
    }
    return *match;
}

AssignmentText DescribeAssignment(const KeyRecord& record, std::span<const MacroRecord> macros) {
    using Kind = KeyFunctionView::Kind;
    const KeyFunctionView view = ViewOfKeyRecord(record);
    switch (view.kind) {
    case Kind::Disabled:
        return {"disable", "disable", {}};
    case Kind::Mouse:
        return {"mouse",
                "mouse:" + std::string(kMouseChoiceNames[static_cast<std::size_t>(view.choice)]),
                {}};
    case Kind::Key:
        return {"key", KeyCodeName(view.key), {}};
    case Kind::Program:
        return {"program", "program", {}};
    case Kind::Macro:
        return {"macro", "macro:" + std::to_string(view.value), MacroNameOf(macros, view.value)};
    case Kind::StopMacro:
        return {"stop-macro", "stop-macro", {}};
    case Kind::Text:
        return {"text", "text", {}};
    case Kind::Media:
        return {"media",
                "media:" +
                    (view.choice >= 0 ? MultimediaName(view.choice) : std::to_string(view.value)),
                {}};
    case Kind::Function:
        return {"function", "function:" + std::to_string(view.value + 1),
                FunctionName(static_cast<int>(view.value))};
    case Kind::Default:
        break;
    }
    return {"default", "default", {}};
}

} // namespace tesselix::ctl
