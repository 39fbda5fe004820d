#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/macros/MacroRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// Macros as text that a person can read and write:
//
//   # Lines starting with '#' are comments; blank lines and indentation do not matter.
//   macro 1 "Copy line"        number (optional) and name in double quotes
//     cycles 1                 plays per key press, 0 to 255 (1 when left out)
//     press Home               press KEY / release KEY: a key name
//     wait 30                  pause in ms after the action before, in steps of 10
//     release Home
//     press Shift
//     ...
//   end
//
// Key names are the English labels (Caps Lock, Num 7, Left Button), the short aliases
// (lshift, kp7, esc) or the names of the current language; "code:N" names any key code.
// A name escapes " as \", \ as \\ and any UTF-16 unit as \uXXXX. Waits after one action
// add up, to at most 40950 ms. Formatting and parsing round-trip exactly.
inline constexpr std::uint32_t kMaxMacroDelayMs = 40950;
// The comment a written macro file starts with.
inline constexpr std::string_view kMacroTextHeading =
    "# Tesselix macros; the format is described by: tesselixctl macros --help\n\n";
inline constexpr std::uint32_t kMacroDelayStepMs = 10;

// One macro read from text; `number` 0 when the text gave none.
struct ParsedMacro {
    MacroRecord record;
    std::size_t line = 0; // of its "macro" line
};

struct MacroTextResult {
    std::vector<ParsedMacro> macros;
    // The first fault found, as "line N: what"; empty when the text is good.
    std::string error;
};

// Checks everything: syntax, key names (only keys the keyboard can play in a macro),
// numbers (1 to 100, each once), cycles, actions (at most 2000), delays, names (at most 249
// UTF-16 units, well-formed UTF-8, no NUL), at most 100 macros. The records have isNew and
// every reserved field 0.
MacroTextResult ParseMacroText(std::string_view text);

// The text of these macros, in list order. Actions of a kind other than release are
// written as presses.
std::string FormatMacroText(std::span<const MacroRecord> macros);

// The name a macro file gives a key code: its English label when that names exactly this
// code, otherwise "code:N".
std::string MacroKeyName(KeyCode code);
// The key code of a name in a macro: labels, aliases, current language, "code:N" and the
// mouse words (mouse:left, mouse:wheel-up ...).
std::optional<KeyCode> FindMacroKey(std::string_view name);

// A macro's name in double quotes with the escapes above.
std::string QuoteMacroName(std::u16string_view name);

} // namespace tesselix
