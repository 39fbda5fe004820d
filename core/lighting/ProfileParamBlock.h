#pragma once

#include "core/lighting/Colour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix {

// A profile's lighting and report-rate parameters in the keyboard: 42 bytes at offset
// 42 × profile of the parameter area.
inline constexpr std::size_t kParamBlockSize = 42;

inline constexpr int ParamBlockOffset(int profile) {
    return static_cast<int>(kParamBlockSize) * profile;
}

// Offsets of the fields within a block. Bytes not named here mean nothing to the tool.
namespace paramfield {
inline constexpr int kEffect = 0;
inline constexpr int kBrightness = 1;     // 0–4
inline constexpr int kSpeed = 2;          // 0–4, shown inverted on the slider
inline constexpr int kDirection = 3;      // 255 first direction, 0 second
inline constexpr int kMultiColour = 4;    // 0 single colour, anything else multi-colour
inline constexpr int kSingleColour = 5;   // red, green, blue
inline constexpr int kUserBaseColour = 9; // red, green, blue; only read
inline constexpr int kReportRate = 15;    // 0–3
inline constexpr int kColourChoice = 17;  // effect 17: 0 red, 1 yellow, 2 green, 3 blue
inline constexpr int kTrigger = 19;       // 0 single key, 1 grid
inline constexpr int kSecondColour = 25;  // red, green, blue
inline constexpr int kSecondMultiColour = 28;
inline constexpr int kThirdColour = 30; // red, green, blue
inline constexpr int kThirdMultiColour = 33;
} // namespace paramfield

inline constexpr std::uint8_t kDirectionFirst = 255; // left, up or spread
inline constexpr std::uint8_t kDirectionSecond = 0;  // right, down or gather

// The block field by field, as the keyboard holds it (no value is corrected here).
struct ProfileParamBlock {
    std::uint8_t effect = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    std::uint8_t multiColour = 0;
    Colour singleColour;
    Colour userBaseColour;
    std::uint8_t reportRate = 0;
    std::uint8_t colourChoice = 0;
    std::uint8_t trigger = 0;
    Colour secondColour;
    std::uint8_t secondMultiColour = 0;
    Colour thirdColour;
    std::uint8_t thirdMultiColour = 0;
    // Every byte as read, so that the bytes the tool does not interpret encode back
    // unchanged; the named fields above take precedence when encoding.
    std::array<std::uint8_t, kParamBlockSize> bytes{};

    static ProfileParamBlock Decode(std::span<const std::uint8_t, kParamBlockSize> block);
    std::array<std::uint8_t, kParamBlockSize> Encode() const;

    friend bool operator==(const ProfileParamBlock&, const ProfileParamBlock&) = default;
};

// Written over the start of the current profile's block by the default button: effect 1,
// brightness 4, speed 2, direction 0, multi-colour on, colour white, everything else up
// to byte 34 zero (report rate 0, colour choice 0 among them). Bytes 35–41 are left alone.
inline constexpr std::array<std::uint8_t, 35> kDefaultParamRecord{
    1, 4, 2, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0,
};

} // namespace tesselix
