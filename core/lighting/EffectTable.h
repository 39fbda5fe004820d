#pragma once

#include "core/device/DeviceCommands.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tesselix {

// Lighting effects are one-byte codes; the tool handles 1 to 18 and 20.
inline constexpr int kEffectUserLighting = 20;
inline constexpr int kDefaultEffect = 1;
bool IsKnownEffect(int code);

// Bytes 12 to 43 of the settings block: the effects the keyboard offers, in display
// order, 0 marking an empty slot.
inline constexpr std::size_t kEffectSlotsOffset = 12;
inline constexpr std::size_t kEffectSlotCount = 32;

// The effect list in display order: list position to code and back.
class EffectTable {
public:
    static EffectTable FromSettingsBlock(std::span<const std::uint8_t, kSettingsBlockSize> block);

    // The position of a code in the list, or -1.
    int PositionOf(int code) const;
    // The code at a list position, or 0 for a position outside the list.
    int CodeAt(int position) const;
    bool Offers(int code) const { return PositionOf(code) >= 0; }
    std::span<const std::uint8_t> Codes() const { return {codes_.data(), size_}; }

private:
    std::array<std::uint8_t, kEffectSlotCount> codes_{};
    std::size_t size_ = 0;
};

// The effect's name in the current language: key N of section "MODE".
std::string EffectName(int code);

} // namespace tesselix
