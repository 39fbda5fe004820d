#pragma once

#include "core/device/DeviceCommands.h"
#include "core/lighting/Colour.h"
#include "core/lighting/ProfileParamBlock.h"

#include <array>
#include <cstdint>

namespace tesselix {

// The main window's working copy of the lighting of the profile it edits: what the
// lighting controls show and change. Loaded from the keyboard, changed only by the
// controls (each change is sent at once).
struct LightingState {
    int currentProfile = 0; // 0–2
    std::uint8_t effect = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0; // the block's value; the slider shows 4 − speed
    std::uint8_t direction = 0;
    bool multiColour = false;
    Colour singleColour;
    std::uint8_t reportRate = 0; // as read; a value above 3 is shown as 3
    std::uint8_t colourChoice = 0;
    std::uint8_t trigger = 0;
    Colour secondColour;
    bool secondMultiColour = false;
    Colour thirdColour;
    bool thirdMultiColour = false;
    // Whether the lighting controls and key colours are shown at all (per profile, of
    // the current profile here).
    bool lightingView = false;
    // The three parameter blocks as last read from the keyboard.
    std::array<std::array<std::uint8_t, kParamBlockSize>, kProfileCount> blocks{};

    // Takes the fields of a block: any non-zero multi-colour byte is on, a colour choice
    // above 3 becomes 0, a trigger other than 0 or 1 is ignored.
    void LoadFrom(const ProfileParamBlock& block);
    ProfileParamBlock Block(int profile) const;
};

} // namespace tesselix
