/*
 * Maps a lighting state to what the controls show, and typed colour texts to colours. One table
 * pairs groups of controls with sets of effects. Both the list of governed controls and the
 * visible set are read from it, so a caller that hides the first and shows the second needs no
 * knowledge of single effects. The other functions keep no state: they turn effect, direction,
 * slider and choice values into layout keys, positions and picture names, and the RGB boxes are
 * all read by one common number rule.
 */
#include "core/lighting/LightingControls.h"

#include "core/lighting/EffectTable.h"
#include "core/lighting/LightingControlIds.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace tesselix {

namespace {

using namespace lightingcontrol;

// Bit n stands for effect n, so Effects({1, 3}) is 2 | 8 = 10. Codes must stay within 0–31 to fit
// the 32-bit set.
constexpr std::uint32_t Effects(std::initializer_list<int> codes) {
    std::uint32_t set = 0;
    for (const int code : codes) {
        set |= 1u << code;
    }
    return set;
}

constexpr std::uint32_t kKnownEffects =
    Effects({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20});

// One row of the table: its controls appear together for any effect in the set. The row for effect
// 20 already fills all eight places, so a ninth control needs a larger array.
struct VisibilityRule {
    std::array<int, 8> controls; // 0 pads a shorter list
    std::uint32_t effects;
};

// Controls and the effects they are shown for.
constexpr VisibilityRule kVisibilityRules[] = {
    {{kEffectList}, kKnownEffects},
    {{kBrightnessLabel, kBrightnessSlider}, kKnownEffects},
    {{kSpeedLabel, kSpeedSlider}, Effects({1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
    {{kDirectionLabel, kFirstDirectionButton, kSecondDirectionButton}, Effects({1, 2, 3, 12, 18})},
    {{kColourLabel1, kColourButton1, kMultiColourToggle1, kMultiColourLabel1}, Effects({6, 16})},
    {{kColourLabel2, kColourButton2, kMultiColourToggle2, kMultiColourLabel2},
     Effects({1, 2, 3, 5, 7, 8, 9, 10, 13, 14, 15})},
    {{kChoiceRed, kChoiceYellow, kChoiceGreen, kChoiceBlue}, Effects({17})},
    {{kPaintColourLabel, kPaintColourButton, kBaseColourLabel, kBaseColourButton, kToolLabel,
      kColourPen, kBasePen, kUserModeList},
     Effects({20})},
};

// Lighting controls that no effect shows.
constexpr int kNeverShown[] = {1157, 1158, 1180, 1181, 1182, 1183, 1184, 1186,
                               1187, 1188, 1189, 1190, 1191, 1192, 1193};

std::vector<int> BuildRuledControls() {
    std::vector<int> controls;
    for (const auto& rule : kVisibilityRules) {
        for (const int control : rule.controls) {
            if (control != 0) {
                controls.push_back(control);
            }
        }
    }
    // These never enter a visible set, so listing them here is what gets them hidden.
    controls.insert(controls.end(), std::begin(kNeverShown), std::end(kNeverShown));
    controls.push_back(kLightingOffHint);
    return controls;
}

// In the picture names the button comes first and its state second: "updown.bmp" is the up button
// pressed.
struct DirectionPictures {
    std::string_view firstUp, firstDown, secondUp, secondDown;
};

constexpr DirectionPictures kSpreadGather{"kuosan.bmp", "kuosandown.bmp", "julong.bmp",
                                          "julongdown.bmp"};
constexpr DirectionPictures kUpDown{"upup.bmp", "updown.bmp", "downup.bmp", "downdown.bmp"};
constexpr DirectionPictures kLeftRight{"leftup.bmp", "leftdown.bmp", "rightup.bmp",
                                       "rightdown.bmp"};

struct ChoicePictures {
    std::string_view plain, selected;
};
// Indexed by colour choice 0–3, so the order of the rows matters.
constexpr ChoicePictures kChoicePictures[] = {
    {"hong.bmp", "hongok.bmp"},
    {"huang.bmp", "huangok.bmp"},
    {"lv.bmp", "lvok.bmp"},
    {"lan.bmp", "lanok.bmp"},
};

} // namespace

// The list is built on the first call and never changed afterwards, which keeps the returned span
// valid for later use.
std::span<const int> RuledLightingControls() {
    static const std::vector<int> controls = BuildRuledControls();
    return controls;
}

std::set<int> VisibleLightingControls(const LightingState& state) {
    std::set<int> visible;
    if (!state.lightingView) {
        return {kLightingOffHint};
    }
    // Must come before the shift below, which is defined only for effects up to 31, while the
    // field can hold 255.
    if (!IsKnownEffect(state.effect)) {
        return visible;
    }
    // The result is the union of all matching rows. Effect 18, for example, matches the effect
    // list, brightness and direction rows, but neither speed nor a colour row.
    for (const auto& rule : kVisibilityRules) {
        if ((rule.effects & (1u << state.effect)) == 0) {
            continue;
        }
        for (const int control : rule.controls) {
            if (control != 0) {
                visible.insert(control);
            }
        }
    }
    return visible;
}

// Of the effects that show the direction controls, only 18 reaches the last layout; effects
// without them get it too, where it has no visible result.
DirectionLayout DirectionLayoutFor(int effect) {
    if (effect >= 1 && effect <= 3) {
        return {"CONTROL_BLFXStatic2", "CONTROL_BLFXLStaPic2", "CONTROL_BLFXRStaPic2"};
    }
    if (effect == 12) {
        return {"CONTROL_BLFXStatic3", "CONTROL_BLFXLStaPic3", "CONTROL_BLFXRStaPic3"};
    }
    return {"CONTROL_BLFXStatic", "CONTROL_BLFXLStaPic", "CONTROL_BLFXRStaPic"};
}

// A direction equal to neither constant leaves both buttons unpressed.
DirectionImages DirectionImagesFor(int effect, std::uint8_t direction) {
    const DirectionPictures& pictures =
        effect == 18 ? kSpreadGather : (effect == 12 ? kUpDown : kLeftRight);
    return {std::string(direction == kDirectionFirst ? pictures.firstDown : pictures.firstUp),
            std::string(direction == kDirectionSecond ? pictures.secondDown : pictures.secondUp)};
}

int BrightnessSliderPosition(const LightingState& state) {
    return std::min<int>(state.brightness, 4);
}

// The stored value runs against the slider: speed 0 sits at position 4, speed 4 at 0, and a stored
// 9 is first cut to 4 and so also gives 0.
int SpeedSliderPosition(const LightingState& state) {
    return 4 - std::min<int>(state.speed, 4);
}

std::string BrightnessSliderFace(int position) {
    return std::to_string(position) + ".bmp";
}

// Speed faces follow the five brightness faces, hence the offset: position 4 gives "9.bmp".
std::string SpeedSliderFace(int position) {
    return std::to_string(position + 5) + ".bmp";
}

int ReportRateButtonOf(std::uint8_t reportRate) {
    return std::min<int>(reportRate, 3);
}

std::string MultiColourToggleImage(bool on) {
    return on ? "sjsdown.bmp" : "sjsup.bmp";
}

std::string ColourChoiceImage(int choice, bool selected) {
    // The clamp keeps the index inside the table: -1 shows the first picture pair, 7 the last.
    const auto& pictures = kChoicePictures[std::clamp(choice, 0, 3)];
    return std::string(selected ? pictures.selected : pictures.plain);
}

std::string LampImage(bool lightingViewOn) {
    return lightingViewOn ? "dengdown.bmp" : "dengup.bmp";
}

std::optional<Colour> ColourOfRgbBoxes(std::string_view red, std::string_view green,
                                       std::string_view blue) {
    std::array<std::uint8_t, 3> parts{};
    const std::string_view boxes[] = {red, green, blue};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string text = RgbBoxText(boxes[i]);
        if (text.empty()) {
            return std::nullopt;
        }
        // Neither the conversion nor the cast can fail, because RgbBoxText leaves only digits with
        // a value of 0–255.
        parts[i] = static_cast<std::uint8_t>(std::stoi(text));
    }
    return Colour{parts[0], parts[1], parts[2]};
}

std::string HexFieldText(Colour colour) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t part : {colour.red, colour.green, colour.blue}) {
        text += kDigits[part >> 4];
        text += kDigits[part & 0x0F];
    }
    return text;
}

// Drops one leading '#' at most, then shifts in four bits per digit: "#1a2B3c" becomes 0x1A2B3C,
// which is red 26, green 43, blue 60.
std::optional<Colour> ColourOfHexField(std::string_view typed) {
    if (typed.starts_with('#')) {
        typed.remove_prefix(1);
    }
    if (typed.size() != 6) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : typed) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return Colour{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                  static_cast<std::uint8_t>(value)};
}

// The start value -1 means that no digit was met, which tells an empty result from a typed 0.
// Reading stops at the first other character: "12a" gives "12", "007" gives "7", and " 5" gives an
// empty text.
std::string RgbBoxText(std::string_view typed) {
    int value = -1;
    for (const char c : typed) {
        if (c < '0' || c > '9') {
            break;
        }
        // Capping after every digit keeps a long input from overflowing: "2567" runs 2, 25, 255,
        // 255.
        value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 255);
    }
    return value < 0 ? std::string() : std::to_string(value);
}

} // namespace tesselix
