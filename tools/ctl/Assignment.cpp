/*
 * Translates key assignments between the command line's words and the keyboard's records. On the
 * way in, ParseKeyAction reads the words, ResolveMacro finds a macro by its reference, and
 * FunctionOf joins both into the function that is composed into a record. On the way out,
 * DescribeAssignment turns a record back into words that WriteKeyJson can put into the JSON
 * output. The core does the parsing and finds the reason for a refusal; this layer turns that
 * reason into a usage error.
 */
#include "tools/ctl/Assignment.h"

#include "core/base/Unicode.h"
#include "core/keys/KeyCatalogue.h"
#include "core/macros/MacroStore.h"
#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"

#include <algorithm>
#include <vector>

namespace tesselix::ctl {

namespace {

// Gives an empty name when no macro has the number, so a key that points to a missing macro is
// still described as macro:N, without a description.
std::string MacroNameOf(std::span<const MacroRecord> macros, std::uint32_t number) {
    const auto found = std::find_if(macros.begin(), macros.end(),
                                    [number](const MacroRecord& m) { return m.number == number; });
    return found == macros.end() ? std::string() : Utf16ToUtf8(MacroName(*found));
}

} // namespace

KeyAction ParseKeyAction(std::string_view text) {
    std::string why;
    // The qualifier is needed: this function has the same name and would hide the core's.
    std::optional<KeyAction> action = tesselix::ParseKeyAction(text, why);
    if (!action) {
        UsageError(why);
    }
    return std::move(*action);
}

// A macro action holds just a reference, so its value comes from macroNumber, which the caller has
// to resolve first. For other kinds macroNumber is ignored and the action's own value is used.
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
    using Kind = KeyFunctionView::Kind;
    const KeyFunctionView view = ViewOfKeyRecord(record);
    switch (view.kind) {
    case Kind::Disabled:
        return {"disable", "disable", {}};
    case Kind::Mouse:
        // Relies on the view giving the Mouse kind together with a valid index into the names;
        // unlike Media below, there is no fallback for a negative choice.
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
    // A negative choice means the value has no known name, and the raw number is shown instead.
    case Kind::Media:
        return {"media",
                "media:" +
                    (view.choice >= 0 ? MultimediaName(view.choice) : std::to_string(view.value)),
                {}};
    case Kind::Function:
        // Records count functions from 0 and the words count from 1, so a value of 10 reads
        // function:11.
        return {"function", "function:" + std::to_string(view.value + 1),
                FunctionName(static_cast<int>(view.value))};
    case Kind::Default:
        break;
    }
    return {"default", "default", {}};
}

void WriteKeyJson(CJsonWriter& json, int keyIndex, const AssignmentText& text) {
    json.BeginObject()
        .Member("key", KeyIndexName(keyIndex))
        .Member("kind", text.kind)
        .Member("assignment", text.action);
    if (!text.description.empty()) {
        json.Member("description", text.description);
    }
    json.EndObject();
}

} // namespace tesselix::ctl
