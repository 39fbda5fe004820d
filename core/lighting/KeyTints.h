#pragma once

#include "core/lighting/Colour.h"
#include "core/lighting/KeySlots.h"

#include <array>
#include <cstddef>
#include <optional>

namespace tesselix {

// What every key button of the keyboard picture shows over its face: a colour, or no
// tint. The main window paints each button from here. Buttons are addressed by control
// id, or by their index in KeySlotGrid() where a loop over all of them is cheaper.
class KeyTints {
public:
    // Tints are blended over the face at this strength, on a scale of 0 to 100.
    static constexpr int kStrength = 50;

    // The index of a key button in KeySlotGrid(), or -1 for any other control id.
    static int IndexOf(int controlId);

    std::optional<Colour> Get(int controlId) const;
    // Ignored for a control id that is not a key button.
    void Set(int controlId, std::optional<Colour> tint);

    std::optional<Colour> At(std::size_t index) const { return tints_[index]; }
    void SetAt(std::size_t index, std::optional<Colour> tint) { tints_[index] = tint; }

    void ClearAll() { tints_.fill(std::nullopt); }

    friend bool operator==(const KeyTints&, const KeyTints&) = default;

private:
    std::array<std::optional<Colour>, kKeySlotButtonCount> tints_{};
};

} // namespace tesselix
