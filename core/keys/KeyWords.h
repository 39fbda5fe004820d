#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyNames.h"
#include "core/keys/KeyRecord.h"
#include "core/macros/MacroRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// The names that people and scripts give keys, functions and effects (the command line,
// its configuration files and the session bus take the same words).

// A key of the profile image: a catalogue key, or a G key: "G1" to "G9" (also "G1A") in
// bank A, "G1B" to "G9B" in bank B. Gives the key index.
std::optional<int> FindKeyIndex(std::string_view name);
// The name of a key code: the G key's name for G-key codes, KeyName otherwise.
std::string KeyCodeName(KeyCode code);

// An effect by its code or its name in the current language or in English; any code is
// returned as given, the caller checks it.
std::optional<int> FindEffect(std::string_view text);
std::string EffectDisplayName(int code);

// Entries of the multimedia list by name (current language or English label, or a few
// plain words such as volume-up); the current language's name of an entry.
std::optional<int> FindMultimedia(std::string_view name);
std::string MultimediaName(int index);

// The current language's text of built-in function `index` (0 to 10).
std::string FunctionName(int index);

// What a key is asked to do, before a macro reference is resolved against a macro list:
//   default | disable | KEY | mouse:left|right|middle|wheel-up|wheel-down |
//   macro:NUMBER|NAME | media:NAME | function:1-11
struct KeyAction {
    std::uint16_t kind = kKeyKindDefault;
    std::uint32_t value = 0;    // key code, multimedia or function index
    std::string macroReference; // kind macro: the number or name as written
};
// Nothing, with the one-line reason in `why`, when the text names no action.
std::optional<KeyAction> ParseKeyAction(std::string_view text, std::string& why);

// The macro that a reference names in the list: its number when the reference is all
// digits, otherwise the one macro with that name. Null, with the reason, when there is no
// such macro or the name is not unique.
const MacroRecord* FindMacro(std::span<const MacroRecord> macros, std::string_view reference,
                             std::string& why);

} // namespace tesselix
