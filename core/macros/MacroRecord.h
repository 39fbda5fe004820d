#pragma once

#include "core/keys/KeyCatalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

inline constexpr std::size_t kMacroActionSize = 8;
inline constexpr std::size_t kMacroRecordSize = 16512;
inline constexpr std::size_t kMaxMacroActions = 2000;
inline constexpr std::size_t kMacroNameUnits = 250;     // UTF-16 units of the name field
inline constexpr std::size_t kMaxMacroNameLength = 249; // the last unit is the terminator
inline constexpr std::size_t kMaxMacros = 100;

enum MacroActionKind : std::uint16_t {
    kMacroKeyPressed = 0,
    kMacroKeyReleased = 1,
};

// One step of a macro, 8 bytes little-endian in this order.
struct MacroAction {
    std::uint32_t delay = 0; // pause in ms after this action, before the next one
    KeyCode keyCode = kNoKey;
    std::uint16_t kind = 0; // MacroActionKind; other values are kept as read

    bool operator==(const MacroAction&) const = default;
};

// One macro: a fixed block of 16512 bytes, the same in memory, in profile files and
// between the editor and the store. Fields little-endian in this order:
//   0 name (250 UTF-16 units, zero-terminated), 500 cycles, 501 reserved, 502 isNew,
//   504 reserved, 506 number, 508 actionCount, 510 reserved, 512 actions (2000 × 8).
// Every field is kept as read, so a record read from a file may hold values out of range
// (actionCount above 2000, a name without terminator); ValidActions and MacroName bound
// them.
struct MacroRecord {
    std::array<char16_t, kMacroNameUnits> name{};
    std::uint8_t cycles = 0; // plays per trigger, 1 to 255
    std::uint8_t reserved501 = 0;
    std::uint16_t isNew = 0;       // 1 from creation in the editor until the next apply
    std::uint16_t reserved504 = 0; // 0 when created or read from the keyboard
    std::uint16_t number = 0;      // 1 to 100, unique in a list; keys refer to it
    std::uint16_t actionCount = 0;
    std::uint16_t reserved510 = 0;
    std::array<MacroAction, kMaxMacroActions> actions{};

    bool operator==(const MacroRecord&) const = default;
};

void EncodeMacroAction(const MacroAction& action, std::span<std::uint8_t, kMacroActionSize> out);
MacroAction DecodeMacroAction(std::span<const std::uint8_t, kMacroActionSize> bytes);
void EncodeMacroRecord(const MacroRecord& record, std::span<std::uint8_t, kMacroRecordSize> out);
void DecodeMacroRecord(std::span<const std::uint8_t, kMacroRecordSize> bytes, MacroRecord& record);

// The name up to its terminator, at most 249 units.
std::u16string MacroName(const MacroRecord& record);
// Stores the name cut to 249 units (a surrogate pair is never split) and zeroes the rest
// of the field, so the terminator is always there.
void SetMacroName(MacroRecord& record, std::u16string_view name);

// The first actionCount actions, at most 2000.
std::span<const MacroAction> ValidActions(const MacroRecord& record);

} // namespace tesselix
