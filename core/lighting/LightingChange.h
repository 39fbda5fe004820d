#pragma once

#include "core/base/ValueWords.h"

#include <optional>
#include <string>
#include <string_view>

namespace tesselix {

class CLightingController;

// A change of a profile's lighting as people and scripts ask for it, checked before the
// keyboard is touched. The command line's `lighting set` and the session bus take the same
// names and values:
//   effect (code or name), brightness 0-4, speed 0-4, direction first|second (left, up,
//   spread | right, down, gather), color RRGGBB, multicolor on|off, colour-choice
//   red|yellow|green|blue, report-rate 1-4.
struct LightingChange {
    std::optional<int> effect;
    std::optional<int> brightness;
    std::optional<int> speedPosition;
    std::optional<int> directionButton;
    std::optional<Rgb> colour;
    std::optional<bool> multiColour;
    std::optional<int> colourChoice;
    std::optional<int> reportRate; // 0 to 3

    bool Empty() const;
};

// The names above, in order.
inline constexpr std::string_view kLightingValueNames[] = {
    "effect", "brightness", "speed",         "direction",
    "color",  "multicolor", "colour-choice", "report-rate"};

// Sets the value called `name` from `text`. False, with the one-line reason naming `label`
// (the option or argument as the caller shows it), for an unknown name or a bad value.
bool SetLightingValue(LightingChange& change, std::string_view name, std::string_view text,
                      std::string_view label, std::string& why);

// Sends the change through the lighting controls' handlers, in the order a person would use
// them (the effect, then the colour, which turns multi-colour off, then the rest), as one
// edit of the controller's recorder. The caller checked that the keyboard offers the effect.
void ApplyLightingChange(CLightingController& controller, const LightingChange& change);

} // namespace tesselix
