#pragma once

#include "core/device/DeviceCommands.h"
#include "core/lighting/Colour.h"
#include "core/lighting/KeySlots.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tesselix {

// The tool's copy of the per-key colours of the three profiles, as last loaded or
// painted: 126 slots of red, green, blue per profile, each profile's slots contiguous.
class KeyColorTable {
public:
    static constexpr std::size_t kProfileBytes = kKeySlotCount * 3;

    // Black for a profile or slot out of range.
    Colour Get(int profile, int slot) const;
    // Ignored for a profile or slot out of range.
    void Set(int profile, int slot, Colour colour);

    // The colour bytes of `count` slots from `firstSlot` of a profile; slots that hold no
    // key (126 and above) are sent black.
    std::vector<std::uint8_t> SlotBytes(int profile, int firstSlot, int count) const;

    friend bool operator==(const KeyColorTable&, const KeyColorTable&) = default;

private:
    static bool InRange(int profile, int slot);
    static std::size_t OffsetOf(int profile, int slot);

    std::array<std::uint8_t, kProfileCount * kProfileBytes> bytes_{};
};

} // namespace tesselix
