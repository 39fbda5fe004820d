#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/ProfileImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace tesselix {

// A key map as the keyboard holds it: 126 slots of one 3-byte entry each (a kind byte and
// two data bytes). Slots are physical key positions; which key sits in a slot is learnt
// only from the keyboard's default key map.
inline constexpr std::size_t kKeyMapSlotCount = 126;
inline constexpr std::size_t kKeyMapEntrySize = 3;
static_assert(kKeyMapSlotCount * kKeyMapEntrySize == kKeyMapSize);

using KeyMapEntry = std::array<std::uint8_t, kKeyMapEntrySize>;
using KeyMapBytes = std::array<std::uint8_t, kKeyMapSize>;

// Kind bytes of key-map entries (and device kinds of macro actions, see the macro area).
inline constexpr std::uint8_t kEntryNone = 0;     // 00 00 00: no function
inline constexpr std::uint8_t kEntryMouse = 1;    // 01 01 m button, 01 05 01/FF wheel
inline constexpr std::uint8_t kEntryKeyboard = 2; // 02 01 m modifier, 02 02 u key
inline constexpr std::uint8_t kEntryConsumer = 3; // 03 lo hi: consumer usage
inline constexpr std::uint8_t kEntrySystem = 4;   // 04 lo hi: system control usage
inline constexpr std::uint8_t kEntryMacro = 5;    // 05 01 p play, 05 02 00 stop, 05 05 v function
inline constexpr std::uint8_t kEntryGKey = 6;     // 06 A2 n: G key n, default key map only

KeyMapEntry KeyMapEntryAt(std::span<const std::uint8_t, kKeyMapSize> keyMap, std::size_t slot);

// The key code that an entry names: mouse buttons 369 to 371, wheel 353 and 354, keyboard
// keys and modifiers, consumer and system usages through the catalogue, G key n as
// 511 + n; 0 for everything else. Decodes macro actions too, with the action's device
// kind as the kind byte.
KeyCode KeyCodeFromDeviceEntry(std::uint8_t kind, std::uint8_t data0, std::uint8_t data1);
KeyCode KeyCodeFromDeviceEntry(const KeyMapEntry& entry);

// The keyboard's entry for "play key `code`": modifiers 02 01 m, mouse buttons 01 01 m,
// wheel 01 05 01/FF, any other key 02 02 d with its device code when it is a keyboard
// key and d = 0 otherwise.
KeyMapEntry KeyEntryOf(KeyCode code);

// The default key map the system starts with, until the keyboard's own is read.
const KeyMapBytes& BuiltInDefaultKeyMap();

// Where a macro number plays from: its position in the macro list (0 for unknown numbers).
using MacroPositionLookup = std::function<int(std::uint32_t macroNumber)>;

// The key map of one area of the image: a copy of the default key map in which every slot
// whose default entry names a key gets the entry of that key's record (the default entry
// for kinds 0 and 3 and unknown kinds, 00 00 00 for kinds 1 and 6, ...). Slots whose
// default entry names no key keep it. A multimedia record whose index lies outside the
// multimedia list keeps the default entry.
KeyMapBytes EncodeKeyMap(const KeyMapBytes& defaultKeyMap, const KeyArea& area,
                         const MacroPositionLookup& macroPositionOf);

// Turns a key map read from the keyboard into the records of one area: all records zero
// but the G codes, then for every slot whose entry differs from the default key map's and
// whose default entry names a key, that key's record as the entry says (a macro at
// position p becomes macro number p + 1; an entry nothing matches, 1, disabled).
void DecodeKeyMap(std::span<const std::uint8_t, kKeyMapSize> entries,
                  const KeyMapBytes& defaultKeyMap, KeyArea& area);

} // namespace tesselix
