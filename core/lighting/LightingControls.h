#pragma once

#include "core/lighting/LightingState.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// Rules for what the lighting controls show, as functions of the lighting state, so that
// the main window only paints their results.

// Every control that the visibility rules govern, including those that stay hidden in
// every case. The window hides each of them that VisibleLightingControls leaves out.
std::span<const int> RuledLightingControls();

// The controls shown for the state: only the hint on what the lighting switch does while
// the lighting view is off, none for an unknown effect; otherwise the effect list,
// brightness and whatever the effect uses.
std::set<int> VisibleLightingControls(const LightingState& state);

// Skin keys (section "BUTTONINFO") that place the direction label and its two buttons.
struct DirectionLayout {
    std::string_view label;
    std::string_view first;
    std::string_view second;
};
DirectionLayout DirectionLayoutFor(int effect);

// Pictures of the two direction buttons: spread and gather for effect 18, up and down for
// effect 12, left and right otherwise; the button matching the direction is pressed.
struct DirectionImages {
    std::string first;
    std::string second;
};
DirectionImages DirectionImagesFor(int effect, std::uint8_t direction);

// Slider positions (0–4) of a state; values the keyboard holds outside 0–4 are shown at
// the nearest end.
int BrightnessSliderPosition(const LightingState& state);
int SpeedSliderPosition(const LightingState& state);
// Faces: "0.bmp" to "4.bmp" for brightness, "5.bmp" to "9.bmp" for speed.
std::string BrightnessSliderFace(int position);
std::string SpeedSliderFace(int position);

// The report-rate button shown checked: value 0–3, anything above shown as 3.
int ReportRateButtonOf(std::uint8_t reportRate);

// Pictures of the on/off toggles, the colour-choice buttons and the lamp.
std::string MultiColourToggleImage(bool on);
std::string ColourChoiceImage(int choice, bool selected);
std::string LampImage(bool lightingViewOn);

// The text an RGB number box is rewritten with after a change: the decimal number typed,
// 256 or more becoming 255; a text without a leading number becomes empty.
std::string RgbBoxText(std::string_view typed);
// The colour that the three RGB boxes spell, each box read as RgbBoxText reads it; none
// while a box holds no number.
std::optional<Colour> ColourOfRgbBoxes(std::string_view red, std::string_view green,
                                       std::string_view blue);
// The hex field beside them: "#RRGGBB" for a colour, and the colour a typed text names when
// it is six hex digits, with or without a leading '#' (none otherwise, as while typing).
std::string HexFieldText(Colour colour);
std::optional<Colour> ColourOfHexField(std::string_view typed);

} // namespace tesselix
