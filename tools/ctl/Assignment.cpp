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

std::string MacroNameOf(std::span<const MacroRecord> macros, std::uint32_t number) {
    const auto found = std::find_if(macros.begin(), macros.end(),
                                    [number](const MacroRecord& m) { return m.number == number; });
    return found == macros.end() ? std::string() : Utf16ToUtf8(MacroName(*found));
}

} // namespace

KeyAction ParseKeyAction(std::string_view text) {
    std::string why;
    std::optional<KeyAction> action = tesselix::ParseKeyAction(text, why);
    if (!action) {
        UsageError(why);
    }
    return std::move(*action);
}

KeyFunction FunctionOf(const KeyAction& action, std::uint16_t macroNumber, std::uint16_t cycles) {
    return {.kind = action.kind,
            .value = action.kind == kKeyKindMacro ? macroNumber : action.value,
            .cycles = cycles};
}

const MacroRecord& ResolveMacro(std::span<const MacroRecord> macros, std::string_view reference) {
    std::string why;
    const MacroRecord* macro = FindMacro(macros, reference, why);
    if (macro == nullptr) {
        UsageError(why);
    }
    return *macro;
}

AssignmentText DescribeAssignment(const KeyRecord& record, std::span<const MacroRecord> macros) {
    switch (record.kind) {
    case kKeyKindDisabled:
        return {"disable", "disable", {}};
    case kKeyKindKey: {
        const auto code = static_cast<KeyCode>(record.value);
        if (const std::optional<int> mouse = MouseChoiceOfKey(code)) {
            return {"mouse",
                    "mouse:" + std::string(kMouseChoiceNames[static_cast<std::size_t>(*mouse)]),
                    {}};
        }
        return {"key", KeyCodeName(code), {}};
    }
    case kKeyKindProgram:
        return {"program", "program", {}};
    case kKeyKindMacro:
        return {"macro", "macro:" + std::to_string(record.value),
                MacroNameOf(macros, record.value)};
    case kKeyKindStopMacro:
        return {"stop-macro", "stop-macro", {}};
    case kKeyKindText:
        return {"text", "text", {}};
    case kKeyKindMultimedia:
        if (record.value < static_cast<std::uint32_t>(kMultimediaChoiceCount)) {
            return {"media", "media:" + MultimediaName(static_cast<int>(record.value)), {}};
        }
        return {"media", "media:" + std::to_string(record.value), {}};
    case kKeyKindFunction:
        return {"function", "function:" + std::to_string(record.value + 1),
                FunctionName(static_cast<int>(record.value))};
    default:
        return {"default", "default", {}};
    }
}

} // namespace tesselix::ctl
