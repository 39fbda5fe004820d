#pragma once

#include "core/keys/KeyMapCodec.h"
#include "core/macros/MacroRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The macro area: the keyboard's copy of the macro list, one for all profiles. All
// integers little-endian.
//   header (16 bytes): magic 0x55AA, total size, macro count n, names flag, 8 reserved
//   offset table: n × 16 bits, each macro block's offset from the start of the area
//   blocks, in list order: action count c (16), cycles (8), name length (8, 0 without
//   names), c actions of 4 bytes, then with names the name in UTF-16 without terminator
// An action is a word w (bits 0-11 delay in 10 ms, 12-14 device kind, 15 set for a press)
// and the two data bytes of a key-map entry of that kind.
inline constexpr std::uint16_t kMacroAreaMagic = 0x55AA;
inline constexpr std::size_t kMacroAreaHeaderSize = 16;
inline constexpr std::size_t kMacroBlockHeaderSize = 4;
inline constexpr std::size_t kDeviceActionSize = 4;
inline constexpr std::uint16_t kMaxDelayUnits = 0x0FFF;

// A delay in ms as the keyboard holds it: 10 ms units, fraction dropped. Delays beyond
// 40950 ms (which only recording can produce) are held as the longest delay, 4095 units.
std::uint16_t DelayUnits(std::uint32_t delayMs);

// True when the keyboard can play this key in a macro (a keyboard, system or mouse
// function); any other code would be held as an action that does nothing.
bool IsPlayableInMacro(KeyCode code);

// The 4 bytes the keyboard holds for one action.
std::array<std::uint8_t, kDeviceActionSize> EncodeDeviceAction(const MacroAction& action);

// Size of the area for these macros, with or without their names.
std::size_t MacroAreaSize(std::span<const MacroRecord> macros, bool withNames);

// How an area fits a keyboard's macro memory: with the names, only without them, or not
// at all (a write then refuses it).
enum class MacroAreaFit { WithNames, WithoutNames, TooLong };
struct MacroAreaUse {
    // The bytes the area takes as it would be written: with the names when they fit,
    // otherwise without them (also when even that is too long).
    std::size_t bytes = 0;
    MacroAreaFit fit = MacroAreaFit::TooLong;
};
MacroAreaUse FitMacroArea(std::span<const MacroRecord> macros, std::size_t capacity);

// The area for these macros. Nothing when it would not fit the 16-bit sizes and offsets
// of its header (more than 65535 bytes); the keyboard's capacity is far below that.
std::optional<std::vector<std::uint8_t>> EncodeMacroArea(std::span<const MacroRecord> macros,
                                                         bool withNames);

// The header of an area read from the keyboard; nothing when the bytes are shorter than a
// header or lack the magic, which is how a keyboard without macros answers.
struct MacroAreaHeader {
    std::uint16_t totalSize = 0;
    std::uint16_t count = 0;
    bool withNames = false;
};
std::optional<MacroAreaHeader> DecodeMacroAreaHeader(std::span<const std::uint8_t> bytes);

// The macros of an area read from the keyboard, numbered 1, 2, 3 … in its order, with
// cycles from the area, isNew and the field at 504 zero, delays in ms. A macro without a
// stored name is named `unnamedPrefix` followed by its number. Reads only inside `bytes`:
// at most 100 macros are taken; an offset table or a block header that reaches past the
// area ends the list there; actions and name characters that reach past it are cut off,
// and a name longer than 249 characters is cut to 249. Too short an area gives no macros.
std::vector<MacroRecord> DecodeMacroArea(std::span<const std::uint8_t> bytes,
                                         std::u16string_view unnamedPrefix);
// The same, with the current language's text of MACRO_NEW_PREFIX as the prefix.
std::vector<MacroRecord> DecodeMacroArea(std::span<const std::uint8_t> bytes);

} // namespace tesselix
