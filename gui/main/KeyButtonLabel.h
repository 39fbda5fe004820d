#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyRecord.h"
#include "core/macros/MacroStore.h"

#include <string>

namespace tesselix {

// What a key button says about its key's assignment.
struct KeyButtonLabel {
    std::string toolTip;
    bool assigned = false; // the button shows its assigned look
    bool disabled = false; // the button shows its disabled look: the key does nothing
};

// The label of a key button: its name, and for an assigned record the KEY_PROMPT_SET text
// followed by what the kind assigns (another key, a macro by its name, a multimedia key,
// a built-in function, disabled). A disabled key has the disabled look in place of the
// assigned one. `name` is the key's name, or "G<n>" for a macro key.
KeyButtonLabel LabelOfKeyRecord(const std::string& name, const KeyRecord& record,
                                const CMacroStore& macros);

// "G1" to "G9" for G position 0 to 8.
std::string GButtonName(int position);

} // namespace tesselix
