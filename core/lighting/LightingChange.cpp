/*
 * Turns named words of text into a LightingChange, then plays that change on the lighting
 * controller as if a person had used its controls. SetLightingValue picks a parser by name, and
 * the parser gives either a value the controller's handlers take, such as a button id or a slider
 * position, or nothing with the reason in `why`. ApplyLightingChange walks the filled fields in a
 * fixed order and calls the handlers, so the controller alone decides what goes to the keyboard.
 * Parsing needs no controller, which lets a whole change be checked before it is applied.
 */
#include "core/lighting/LightingChange.h"

#include "core/keys/KeyWords.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/ProfileParamBlock.h"

#include <algorithm>
#include <array>

namespace tesselix {

namespace {

using namespace lightingcontrol;

struct NamedValue {
    std::string_view name;
    int value;
};

// Names are compared with the result of FoldName, so a new one must be written in the form
// FoldName gives.
constexpr NamedValue kDirections[] = {
    {"first", kDirectionFirst},  {"left", kDirectionFirst},    {"up", kDirectionFirst},
    {"spread", kDirectionFirst}, {"second", kDirectionSecond}, {"right", kDirectionSecond},
    {"down", kDirectionSecond},  {"gather", kDirectionSecond},
};
// A name's index is the value kept in `colourChoice` and also the index of its button below, so
// both arrays must keep the same order: "green" gives 2, which clicks kChoiceGreen.
constexpr std::array<std::string_view, 4> kColourChoices{"red", "yellow", "green", "blue"};
constexpr std::array<int, 4> kColourChoiceButtons{kChoiceRed, kChoiceYellow, kChoiceGreen,
                                                  kChoiceBlue};
constexpr std::array<int, 4> kReportRateButtons{kReportRate1, kReportRate2, kReportRate3,
                                                kReportRate4};
// Must agree with the controller's slider maximum, because the controller drops a higher position
// without an error.
constexpr int kHighestSliderPosition = 4;

// Stores a parsed value; false when there is none (the reason is set).
template <typename Value> bool Store(std::optional<Value>& field, std::optional<Value> value) {
    // An empty result is stored too, so a bad value clears one set earlier under the same name.
    field = value;
    return value.has_value();
}

std::optional<int> ParseEffect(std::string_view text, std::string& why) {
    const std::optional<int> code = FindEffect(text);
    if (!code) {
        why = "unknown effect " + Quoted(text) + "; see tesselixctl status for the effects";
        return std::nullopt;
    }
    if (!IsKnownEffect(*code)) {
        why = "effect " + std::string(text) + " is not one Tesselix can choose (1 to 18 or 20)";
        return std::nullopt;
    }
    return code;
}

// Returns the id of the button to click, not the direction value: "gather" finds kDirectionSecond
// and gives kSecondDirectionButton.
std::optional<int> ParseDirection(std::string_view text, std::string_view label, std::string& why) {
    const std::string folded = FoldName(text);
    const auto found = std::find_if(std::begin(kDirections), std::end(kDirections),
                                    [&](const NamedValue& row) { return row.name == folded; });
    if (found == std::end(kDirections)) {
        why = std::string(label) + " must be first or second, not " + Quoted(text);
        return std::nullopt;
    }
    return found->value == kDirectionFirst ? kFirstDirectionButton : kSecondDirectionButton;
}

std::optional<int> ParseColourChoice(std::string_view text, std::string_view label,
                                     std::string& why) {
    const auto found = std::find(kColourChoices.begin(), kColourChoices.end(), FoldName(text));
    if (found == kColourChoices.end()) {
        why = std::string(label) + " must be red, yellow, green or blue, not " + Quoted(text);
        return std::nullopt;
    }
    return static_cast<int>(found - kColourChoices.begin());
}

} // namespace

bool LightingChange::Empty() const {
    // Tests whether the fields are present, not what they hold: brightness 0 or multi-colour off
    // still counts as a change.
    return !effect && !brightness && !speedPosition && !directionButton && !colour &&
           !multiColour && !colourChoice && !reportRate;
}

bool SetLightingValue(LightingChange& change, std::string_view name, std::string_view text,
                      std::string_view label, std::string& why) {
    if (name == "effect") {
        return Store(change.effect, ParseEffect(text, why));
    }
    if (name == "brightness") {
        return Store(change.brightness,
                     ParseNumberWord(text, 0, kHighestSliderPosition, label, why));
    }
    if (name == "speed") {
        return Store(change.speedPosition,
                     ParseNumberWord(text, 0, kHighestSliderPosition, label, why));
    }
    if (name == "direction") {
        return Store(change.directionButton, ParseDirection(text, label, why));
    }
    if (name == "color") {
        return Store(change.colour, ParseRgbWord(text, label, why));
    }
    if (name == "multicolor") {
        return Store(change.multiColour, ParseSwitchWord(text, label, why));
    }
    if (name == "colour-choice") {
        return Store(change.colourChoice, ParseColourChoice(text, label, why));
    }
    if (name == "report-rate") {
        // The word counts from 1, the field from 0: "3" is stored as 2, the index of kReportRate3.
        const std::optional<int> button = ParseNumberWord(text, 1, 4, label, why);
        return Store(change.reportRate, button ? std::optional<int>(*button - 1) : std::nullopt);
    }
    why = "unknown lighting value " + Quoted(name);
    return false;
}

void ApplyLightingChange(CLightingController& controller, const LightingChange& change) {
    // The handlers called inside would each record an edit of their own; within AsOneEdit they run
    // unrecorded, and one undo takes back the whole change.
    controller.AsOneEdit([&] {
        if (change.effect) {
            controller.OnEffectSelected(controller.Effects().PositionOf(*change.effect));
        }
        if (change.colour) {
            controller.OnColourChosen(
                kColourButton2, {change.colour->red, change.colour->green, change.colour->blue});
        }
        // The control is a toggle, so it is clicked only when the flag differs from the wanted
        // value. The flag is read after the colour step, which turns it off: a colour together
        // with "on" therefore ends with multi-colour on.
        if (change.multiColour && *change.multiColour != controller.State().multiColour) {
            controller.OnButtonClicked(kMultiColourToggle2);
        }
        if (change.brightness) {
            controller.OnSliderMoved(kBrightnessSlider, *change.brightness);
        }
        if (change.speedPosition) {
            // This is the slider's position, which the controller reverses: 4 is stored as speed
            // 0.
            controller.OnSliderMoved(kSpeedSlider, *change.speedPosition);
        }
        if (change.directionButton) {
            controller.OnButtonClicked(*change.directionButton);
        }
        if (change.colourChoice) {
            controller.OnButtonClicked(
                kColourChoiceButtons[static_cast<std::size_t>(*change.colourChoice)]);
        }
        if (change.reportRate) {
            controller.OnButtonClicked(
                kReportRateButtons[static_cast<std::size_t>(*change.reportRate)]);
        }
    });
}

} // namespace tesselix
