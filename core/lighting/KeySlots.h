#pragma once

#include <cstddef>
#include <span>

namespace tesselix {

// The keyboard's key lights form a grid of 6 rows by 21 columns; the slot of a key is
// row × 21 + column.
inline constexpr int kKeySlotRows = 6;
inline constexpr int kKeySlotColumns = 21;
inline constexpr int kKeySlotCount = kKeySlotRows * kKeySlotColumns;

// Fn shares its slot with right Win, and the nine G keys share one slot.
inline constexpr int kFnSlot = 116;
inline constexpr int kGKeySlot = 125;

enum class KeyButtonKind {
    Grid, // one of the 105 keys of the keyboard grid
    Fn,
    GKey,
};

struct KeySlotRow {
    int row;
    int column;
    int controlId;
    KeyButtonKind kind;

    constexpr int Slot() const { return row * kKeySlotColumns + column; }
};

// Every key button of the keyboard picture with its slot: the 105 grid keys, Fn and the
// nine G keys, 115 rows.
std::span<const KeySlotRow> KeySlotGrid();
inline constexpr std::size_t kKeySlotButtonCount = 115;

// The row of a key button, or nullptr for any other control id.
const KeySlotRow* FindKeyButton(int controlId);
// The slot of a key button, or -1 for any other control id.
int KeySlotOf(int controlId);

// Whether a click on the button paints its key while the lighting view is on: the grid
// keys and Fn. G keys always go to the key assignment.
bool IsPaintableKeyButton(int controlId);

} // namespace tesselix
