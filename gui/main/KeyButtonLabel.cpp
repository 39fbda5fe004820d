/*
 * Turns a key record into the tooltip and look of its button. LabelOfKeyRecord settles the default
 * case and the two flags, and AssignmentDetail supplies the end of the text, looking up macro
 * names in the store.
 */
#include "gui/main/KeyButtonLabel.h"

#include "core/macros/MacroRecord.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <QString>

namespace tesselix {
namespace {

std::string MacroNameOf(const CMacroStore& macros, std::uint32_t number) {
    const int position = macros.PositionOf(number);
    // A key can refer to a number the store can't place; the name is then empty instead of an
    // out-of-range read.
    if (position < 0 || static_cast<std::size_t>(position) >= macros.Records().size()) {
        return {};
    }
    return QString::fromStdU16String(
               MacroName(macros.Records()[static_cast<std::size_t>(position)]))
        .toStdString();
}

// What follows KEY_PROMPT_SET for each kind; nothing for kinds without a detail.
std::string AssignmentDetail(const KeyRecord& record, const CMacroStore& macros) {
    // The meaning of record.value depends on the kind: a key code, a macro number or a choice
    // index.
    switch (record.kind) {
    case kKeyKindKey:
        return Text("KEY_PROMPT_SINGLE") + KeyName(static_cast<KeyCode>(record.value)) + ")";
    case kKeyKindMacro:
        return Text("KEY_PROMPT_MACRO") + MacroNameOf(macros, record.value) + ")";
    case kKeyKindMultimedia:
        return Text("KEY_PROMPT_MEDIA") +
               KeyName(MultimediaChoiceKeyCode(static_cast<int>(record.value))) + ")";
    case kKeyKindFunction:
        return Text("KEY_PROMPT_FUNCTION") +
               Text(FunctionChoiceStringId(static_cast<int>(record.value))) + ")";
    case kKeyKindDisabled:
        return Text("KEY_PROMPT_DISABLED");
    default:
        return {};
    }
}

} // namespace

KeyButtonLabel LabelOfKeyRecord(const std::string& name, const KeyRecord& record,
                                const CMacroStore& macros) {
    if (record.kind == kKeyKindDefault) {
        return {name, false};
    }
    // An unknown kind still counts as assigned, with no detail after the prompt text.
    const bool disabled = record.kind == kKeyKindDisabled;
    return {name + Text("KEY_PROMPT_SET") + AssignmentDetail(record, macros), !disabled, disabled};
}

std::string GButtonName(int position) {
    // Positions count from 0, so position 0 gives "G1"; the range is not checked.
    return FormatText("G%d", {position + 1});
}

} // namespace tesselix
