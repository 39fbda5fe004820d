/*
 * Looks up the tint of a key button by control id through a table built once from KeySlotGrid(),
 * so Get and Set need no search. For an id without a button, Get returns no tint and Set does
 * nothing.
 */
#include "core/lighting/KeyTints.h"

namespace tesselix {

namespace {

// Key button control ids lie in this range.
constexpr int kFirstButtonId = 1000;
constexpr int kButtonIdRange = 200;

std::array<short, kButtonIdRange> BuildIndexOfId() {
    std::array<short, kButtonIdRange> indexOfId{};
    // Index 0 is the first row of the grid, so ids without a button need -1 as their mark.
    indexOfId.fill(-1);
    const auto grid = KeySlotGrid();
    for (std::size_t i = 0; i < grid.size(); ++i) {
        indexOfId[static_cast<std::size_t>(grid[i].controlId - kFirstButtonId)] =
            static_cast<short>(i);
    }
    return indexOfId;
}

} // namespace

int KeyTints::IndexOf(int controlId) {
    static const auto indexOfId = BuildIndexOfId();
    const int offset = controlId - kFirstButtonId;
    // Ids 1000 to 1199 pass; 1200 gives offset 200, one past the table's end.
    if (offset < 0 || offset >= kButtonIdRange) {
        return -1;
    }
    return indexOfId[static_cast<std::size_t>(offset)];
}

std::optional<Colour> KeyTints::Get(int controlId) const {
    const int index = IndexOf(controlId);
    return index < 0 ? std::nullopt : tints_[static_cast<std::size_t>(index)];
}

void KeyTints::Set(int controlId, std::optional<Colour> tint) {
    const int index = IndexOf(controlId);
    if (index >= 0) {
        tints_[static_cast<std::size_t>(index)] = tint;
    }
}

} // namespace tesselix
