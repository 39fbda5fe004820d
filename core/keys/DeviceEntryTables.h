#pragma once

// Tables shared by the key-map and macro-area codecs; other code uses keys/KeyMapCodec.h.

#include "core/keys/KeyCatalogue.h"

#include <array>
#include <cstdint>
#include <optional>

namespace tesselix {

// The two data bytes by which key maps (after kind 01) and macro actions (device kind 1)
// name the mouse buttons and wheel steps.
struct MouseEntryRow {
    KeyCode code;
    std::array<std::uint8_t, 2> data;
};

inline constexpr MouseEntryRow kMouseEntryRows[] = {
    {369, {0x01, 0x01}}, // left button
    {370, {0x01, 0x02}}, // right button
    {371, {0x01, 0x04}}, // middle button
    {353, {0x05, 0x01}}, // wheel up
    {354, {0x05, 0xFF}}, // wheel down
};

inline std::optional<std::array<std::uint8_t, 2>> MouseEntryDataOf(KeyCode code) {
    for (const auto& row : kMouseEntryRows) {
        if (row.code == code) {
            return row.data;
        }
    }
    return std::nullopt;
}

// The mouse key that the data bytes name; 0 for none.
inline KeyCode MouseKeyOfEntryData(std::uint8_t data0, std::uint8_t data1) {
    for (const auto& row : kMouseEntryRows) {
        if (row.data[0] == data0 && row.data[1] == data1) {
            return row.code;
        }
    }
    return kNoKey;
}

} // namespace tesselix
