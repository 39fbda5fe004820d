/*
 * Turns a key record into the tooltip text and the two look flags of its button. LabelOfKeyRecord
 * settles the default kind itself and for the rest joins the key's name, a fixed text and what
 * AssignmentDetail makes of the decoded record. Nothing is kept between calls, so a label has to
 * be made again when the record or the macro's name changes.
 */
#include "gui/main/KeyButtonLabel.h"

#include "core/edit/KeyboardUseCases.h"
#include "core/macros/MacroRecord.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <QString>

namespace tesselix {
namespace {

// Gives an empty name when the store has no record for the number, so the macro prompt then closes
// its bracket with nothing inside.
std::string MacroNameOf(const CMacroStore& macros, std::uint32_t number) {
    const int position = macros.PositionOf(number);
    if (position < 0 || static_cast<std::size_t>(position) >= macros.Records().size()) {
        return {};
    }
    return QString::fromStdU16String(
               MacroName(macros.Records()[static_cast<std::size_t>(position)]))
        .toStdString();
}

// What follows KEY_PROMPT_SET for each kind; nothing for kinds without a detail.
std::string AssignmentDetail(const KeyRecord& record, const CMacroStore& macros) {
    using Kind = KeyFunctionView::Kind;
    const KeyFunctionView view = ViewOfKeyRecord(record);
    switch (view.kind) {
    case Kind::Key:
    case Kind::Mouse:
        return Text("KEY_PROMPT_SINGLE") + KeyName(view.key) + ")";
    case Kind::Macro:
        return Text("KEY_PROMPT_MACRO") + MacroNameOf(macros, view.value) + ")";
    case Kind::Media:
        return Text("KEY_PROMPT_MEDIA") +
               (view.choice >= 0 ? KeyName(MultimediaChoiceKeyCode(view.choice))
                                 : std::to_string(view.value)) +
               ")";
    case Kind::Function:
        // Without a matching choice the number is shown counted from 1, so value 0 reads as 1.
        return Text("KEY_PROMPT_FUNCTION") +
               (view.choice >= 0 ? Text(FunctionChoiceStringId(view.choice))
                                 : std::to_string(view.value + 1)) +
               ")";
    case Kind::Disabled:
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
    const bool disabled = record.kind == kKeyKindDisabled;
    // The two flags are opposites here, so an assigned and a disabled look never come together.
    return {name + Text("KEY_PROMPT_SET") + AssignmentDetail(record, macros), !disabled, disabled};
}

std::string GButtonName(int position) {
    return FormatText("G%d", {position + 1});
}

} // namespace tesselix
