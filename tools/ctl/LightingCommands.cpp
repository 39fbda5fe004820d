/*
 * Shows, changes or resets the lighting of one profile. RunLighting first turns the words into a
 * LightingChange, so that bad values are refused before a keyboard session exists. It then opens a
 * CKeyboardSession and a CLightingSession for the chosen profile and works through that session's
 * controller, pressing the same buttons and sliders a window would. All three subcommands end by
 * checking the device and printing the controller's state, so set and reset report their outcome
 * in the form show uses.
 */
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingControls.h"
#include "core/profiles/ProfileFolder.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <array>

namespace tesselix::ctl {

namespace {

using namespace lightingcontrol;

struct NamedValue {
    std::string_view name;
    int value;
};

// Several words share one direction because effects describe it differently. ParseDirection
// compares folded text for equality, so a new name must be written as FoldName returns it.
constexpr NamedValue kDirections[] = {
    {"first", kDirectionFirst},  {"left", kDirectionFirst},    {"up", kDirectionFirst},
    {"spread", kDirectionFirst}, {"second", kDirectionSecond}, {"right", kDirectionSecond},
    {"down", kDirectionSecond},  {"gather", kDirectionSecond},
};
// The position in this array is the colour choice itself. It must keep the order of the button
// array below and of the values in the lighting state: green is index 2 in both arrays.
constexpr std::array<std::string_view, 4> kColourChoices{"red", "yellow", "green", "blue"};
constexpr std::array<int, 4> kColourChoiceButtons{kChoiceRed, kChoiceYellow, kChoiceGreen,
                                                  kChoiceBlue};
// Indexed by the rate minus one, so --report-rate 1 is stored as 0 and presses kReportRate1.
constexpr std::array<int, 4> kReportRateButtons{kReportRate1, kReportRate2, kReportRate3,
                                                kReportRate4};
// Upper end for both brightness and speed; the lower end is 0, giving five positions.
constexpr int kHighestSliderPosition = 4;

constexpr OptionSpec kShowOptions[] = {kProfileOption};
constexpr OptionSpec kSetOptions[] = {
    kProfileOption,       {"effect", true},        {"brightness", true},
    {"speed", true},      {"direction", true},     {"color", true},
    {"multicolor", true}, {"colour-choice", true}, {"report-rate", true},
};

// What `lighting set` was asked to change, checked before the keyboard is opened.
struct LightingChange {
    // An empty field means the option was not given and that setting stays as it is. A field added
    // here also needs a place in ParseChange, ApplyChange and IsEmpty.
    std::optional<int> effect;
    std::optional<int> brightness;
    std::optional<int> speedPosition;
    // Holds the control's button id, already translated from the word, and not a direction value.
    std::optional<int> directionButton;
    std::optional<Rgb> colour;
    std::optional<bool> multiColour;
    std::optional<int> colourChoice;
    std::optional<int> reportRate; // 0 to 3
};

// Refuses in two steps: text that names no effect, then a code that is recognised but cannot be
// chosen. Whether the connected keyboard offers the effect is checked later in RunLighting, as
// that needs the controller.
int ParseEffect(const std::string& text) {
    const std::optional<int> code = FindEffect(text);
    if (!code) {
        UsageError("unknown effect '" + text + "'; see tesselixctl status for the effects");
    }
    if (!IsKnownEffect(*code)) {
        UsageError("effect " + text + " is not one Tesselix can choose (1 to 18 or 20)");
    }
    return *code;
}

// Goes from word to direction value to button id: "gather" finds kDirectionSecond and so returns
// kSecondDirectionButton.
int ParseDirection(const std::string& text) {
    const std::string folded = FoldName(text);
    const auto found = std::find_if(std::begin(kDirections), std::end(kDirections),
                                    [&](const NamedValue& row) { return row.name == folded; });
    if (found == std::end(kDirections)) {
        UsageError("--direction must be first or second, not '" + text + "'");
    }
    return found->value == kDirectionFirst ? kFirstDirectionButton : kSecondDirectionButton;
}

// Returns the index of the name, so "blue" gives 3, ready for looking up the button.
int ParseColourChoice(const std::string& text) {
    const auto found = std::find(kColourChoices.begin(), kColourChoices.end(), FoldName(text));
    if (found == kColourChoices.end()) {
        UsageError("--colour-choice must be red, yellow, green or blue, not '" + text + "'");
    }
    return static_cast<int>(found - kColourChoices.begin());
}

// Also runs for show and reset; their option list has only the profile, so the change stays empty.
LightingChange ParseChange(const CArguments& arguments) {
    LightingChange change;
    if (const auto value = arguments.Value("effect")) {
        change.effect = ParseEffect(*value);
    }
    if (const auto value = arguments.Value("brightness")) {
        change.brightness = ParseNumber(*value, 0, kHighestSliderPosition, "--brightness");
    }
    if (const auto value = arguments.Value("speed")) {
        change.speedPosition = ParseNumber(*value, 0, kHighestSliderPosition, "--speed");
    }
    if (const auto value = arguments.Value("direction")) {
        change.directionButton = ParseDirection(*value);
    }
    if (const auto value = arguments.Value("color")) {
        change.colour = ParseRgb(*value, "--color");
    }
    if (const auto value = arguments.Value("multicolor")) {
        change.multiColour = ParseSwitch(*value, "--multicolor");
    }
    if (const auto value = arguments.Value("colour-choice")) {
        change.colourChoice = ParseColourChoice(*value);
    }
    if (const auto value = arguments.Value("report-rate")) {
        // Typed as 1 to 4 but kept as 0 to 3, since ApplyChange uses it directly as an array
        // index.
        change.reportRate = ParseNumber(*value, 1, 4, "--report-rate") - 1;
    }
    return change;
}

// Sends each change through the lighting controls' handlers, in the order a person would
// use them: the effect, then the colour (which turns multi-colour off), then the rest.
void ApplyChange(CLightingController& controller, const LightingChange& change) {
    // The handler expects a position in the effect list, not a code. The effect must be one the
    // list offers, which RunLighting makes sure of beforehand.
    if (change.effect) {
        controller.OnEffectSelected(controller.Effects().PositionOf(*change.effect));
    }
    if (change.colour) {
        controller.OnColourChosen(kColourButton2,
                                  {change.colour->red, change.colour->green, change.colour->blue});
    }
    // The control is a toggle, so it is clicked only when the wanted state differs from the
    // present one. The state is read after the colour was applied: with --color and --multicolor
    // on, the colour has turned it off, so one click turns it on again. With --multicolor off no
    // click follows.
    if (change.multiColour && *change.multiColour != controller.State().multiColour) {
        controller.OnButtonClicked(kMultiColourToggle2);
    }
    if (change.brightness) {
        controller.OnSliderMoved(kBrightnessSlider, *change.brightness);
    }
    if (change.speedPosition) {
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
}

// A value that is neither direction is printed as its number, so an odd setting stays visible.
std::string DirectionName(std::uint8_t direction) {
    if (direction == kDirectionFirst) {
        return "first";
    }
    return direction == kDirectionSecond ? "second" : std::to_string(direction);
}

// Brightness and speed go out as slider positions, the same scale that --brightness and --speed
// read, so shown values can be passed back to set.
void PrintLighting(CtlContext& context, const LightingState& state) {
    const int profile = state.currentProfile + 1;
    const std::string colour =
        FormatRgb(state.singleColour.red, state.singleColour.green, state.singleColour.blue);
    // Limiting the index to 3 keeps the lookup inside the array; a stored value of 7 is shown as
    // blue.
    const std::string_view choice = kColourChoices[std::min<std::size_t>(state.colourChoice, 3)];
    // Adding one undoes the shift made in ParseChange, so the rate is printed as --report-rate
    // takes it.
    const int reportRate = ReportRateButtonOf(state.reportRate) + 1;
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("profile", profile)
            .Member("effect", state.effect)
            .Member("effectName", EffectDisplayName(state.effect))
            .Member("brightness", BrightnessSliderPosition(state))
            .Member("speed", SpeedSliderPosition(state))
            .Member("direction", DirectionName(state.direction))
            .Member("color", colour)
            .Member("multicolor", state.multiColour)
            .Member("colourChoice", choice)
            .Member("reportRate", reportRate)
            .EndObject();
        return;
    }
    std::ostream& out = context.out;
    PrintField(out, "profile", std::to_string(profile));
    PrintField(out, "effect", std::to_string(state.effect) + " " + EffectDisplayName(state.effect));
    PrintField(out, "brightness", std::to_string(BrightnessSliderPosition(state)));
    PrintField(out, "speed", std::to_string(SpeedSliderPosition(state)));
    PrintField(out, "direction", DirectionName(state.direction));
    PrintField(out, "color", colour);
    PrintField(out, "multicolor", state.multiColour ? "on" : "off");
    PrintField(out, "colour-choice", choice);
    PrintField(out, "report-rate", std::to_string(reportRate));
}

// Tests whether options were given, not what they hold: --brightness 0 and --multicolor off both
// count as changes.
bool IsEmpty(const LightingChange& change) {
    return !change.effect && !change.brightness && !change.speedPosition &&
           !change.directionButton && !change.colour && !change.multiColour &&
           !change.colourChoice && !change.reportRate;
}

} // namespace

void RunLighting(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"show", "set", "reset"};
    const std::string subcommand = Subcommand(words, kSubcommands, "lighting");
    const CommandWords rest = words.subspan(1);
    const CArguments arguments = subcommand == "set" ? CArguments::Parse(rest, kSetOptions, 0, 0)
                                                     : CArguments::Parse(rest, kShowOptions, 0, 0);
    const std::optional<int> profileOption = ProfileOption(arguments);
    const LightingChange change = ParseChange(arguments);
    // Stops before the keyboard is opened. Only set needs a change; for show and reset an empty
    // one is normal.
    if (subcommand == "set" && IsEmpty(change)) {
        UsageError("lighting set needs at least one change; see tesselixctl lighting --help");
    }

    CKeyboardSession session(context);
    // The profile may depend on the keyboard, so it is chosen once the session exists. Being
    // declared after the session, the lighting session is also destroyed before it.
    CLightingSession lighting(session, context, ChosenProfile(profileOption, session));
    CLightingController& controller = lighting.Controller();
    if (subcommand == "set") {
        // Checked before ApplyChange, so an effect that is not offered leaves the other requested
        // changes unsent as well.
        if (change.effect && !controller.Effects().Offers(*change.effect)) {
            UsageError("this keyboard does not offer effect " + std::to_string(*change.effect));
        }
        ApplyChange(controller, change);
    } else if (subcommand == "reset") {
        // The folder has to exist before the reset starts; if it cannot be made, the command ends
        // with the controller untouched.
        if (!EnsureProfileFolder(context.Places())) {
            Fail("cannot create the folder " + context.UserFolder().string());
        }
        controller.ResetToDefaults();
    }
    // Comes before printing, so the state is shown only if this check returns.
    session.CheckDevice();
    PrintLighting(context, controller.State());
}

} // namespace tesselix::ctl
