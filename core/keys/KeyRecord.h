#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix {

// What a key does instead of its own function. The field is 16 bits wide in files, so a
// record may carry any value; values not listed here behave like kKeyKindDefault.
enum KeyKind : std::uint16_t {
    kKeyKindDefault = 0,    // the key keeps its own function
    kKeyKindDisabled = 1,   // the key does nothing
    kKeyKindKey = 2,        // value: key code of another key, mouse button or wheel step
    kKeyKindProgram = 3,    // value: offset of its text in a profile file's text pool
    kKeyKindMacro = 4,      // value: the macro's number
    kKeyKindStopMacro = 5,  // stops the macro being played
    kKeyKindText = 6,       // value: as for kKeyKindProgram
    kKeyKindMultimedia = 7, // value: index into the multimedia choice list
    kKeyKindFunction = 8,   // value: index of one of the keyboard's built-in functions
};

inline constexpr std::size_t kKeyRecordSize = 16;

// One key's assignment in the profile image: 16 bytes, little-endian, laid out as the
// fields below in this order. Every field is kept as read so that an image goes back to
// a file byte for byte.
struct KeyRecord {
    std::uint16_t kind = kKeyKindDefault;
    // A G key's G code; for a macro set in the assignment dialog, the cycles typed with
    // it. Never sent to the keyboard.
    std::uint16_t aux = 0;
    std::uint32_t value = 0;
    // Selection mark (0 or 1) of the main window's colour selection. It belongs to the
    // button position with this record's number, not to the key index.
    std::uint32_t mark = 0;
    std::uint32_t reserved = 0;

    bool operator==(const KeyRecord&) const = default;
};

void EncodeKeyRecord(const KeyRecord& record, std::span<std::uint8_t, kKeyRecordSize> out);
KeyRecord DecodeKeyRecord(std::span<const std::uint8_t, kKeyRecordSize> bytes);

} // namespace tesselix
