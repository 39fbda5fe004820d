/*
 * Stores per-key colours in one flat byte array and hands out runs of them as red, green, blue
 * bytes. Get and Set check the range before OffsetOf is used.
 */
#include "core/lighting/KeyColorTable.h"

namespace tesselix {

bool KeyColorTable::InRange(int profile, int slot) {
    return profile >= 0 && profile < kProfileCount && slot >= 0 && slot < kKeySlotCount;
}

std::size_t KeyColorTable::OffsetOf(int profile, int slot) {
    // With 126 slots a profile takes 378 bytes, so slot 2 of profile 1 starts at 378 + 6 = 384.
    return static_cast<std::size_t>(profile) * kProfileBytes + static_cast<std::size_t>(slot) * 3;
}

Colour KeyColorTable::Get(int profile, int slot) const {
    if (!InRange(profile, slot)) {
        return kBlack;
    }
    const std::size_t offset = OffsetOf(profile, slot);
    return {bytes_[offset], bytes_[offset + 1], bytes_[offset + 2]};
}

void KeyColorTable::Set(int profile, int slot, Colour colour) {
    if (!InRange(profile, slot)) {
        return;
    }
    const std::size_t offset = OffsetOf(profile, slot);
    bytes_[offset] = colour.red;
    bytes_[offset + 1] = colour.green;
    bytes_[offset + 2] = colour.blue;
}

std::vector<std::uint8_t> KeyColorTable::SlotBytes(int profile, int firstSlot, int count) const {
    std::vector<std::uint8_t> bytes;
    // The count must not be negative, as the cast would turn it into a huge reservation.
    bytes.reserve(static_cast<std::size_t>(count) * 3);
    for (int slot = firstSlot; slot < firstSlot + count; ++slot) {
        // Get supplies black past the last slot: eight slots from 120 give six stored colours and
        // two black ones.
        const Colour colour = Get(profile, slot);
        bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
    }
    return bytes;
}

} // namespace tesselix
