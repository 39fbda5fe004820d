#include "core/lighting/LightingChange.h"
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

constexpr std::array<std::string_view, 4> kColourChoices{"red", "yellow", "green", "blue"};

constexpr OptionSpec kShowOptions[] = {kProfileOption};
constexpr OptionSpec kSetOptions[] = {
    kProfileOption,       {"effect", true},        {"brightness", true},
    {"speed", true},      {"direction", true},     {"color", true},
    {"multicolor", true}, {"colour-choice", true}, {"report-rate", true},
};

// What `lighting set` was asked to change, checked before the keyboard is opened.
LightingChange ParseChange(const CArguments& arguments) {
    LightingChange change;
    for (const std::string_view name : kLightingValueNames) {
        if (const auto value = arguments.Value(name)) {
            std::string why;
            if (!SetLightingValue(change, name, *value, "--" + std::string(name), why)) {
                UsageError(why);
            }
        }
    }
    return change;
}

std::string DirectionName(std::uint8_t direction) {
    if (direction == kDirectionFirst) {
        return "first";
    }
    return direction == kDirectionSecond ? "second" : std::to_string(direction);
}

void PrintLighting(CtlContext& context, const LightingState& state) {
    const int profile = state.currentProfile + 1;
    const std::string colour =
        FormatRgb(state.singleColour.red, state.singleColour.green, state.singleColour.blue);
    const std::string_view choice = kColourChoices[std::min<std::size_t>(state.colourChoice, 3)];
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

} // namespace

void RunLighting(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"show", "set", "reset"};
    const std::string subcommand = Subcommand(words, kSubcommands, "lighting");
    const CommandWords rest = words.subspan(1);
    const CArguments arguments = subcommand == "set" ? CArguments::Parse(rest, kSetOptions, 0, 0)
                                                     : CArguments::Parse(rest, kShowOptions, 0, 0);
    const std::optional<int> profileOption = ProfileOption(arguments);
    const LightingChange change = ParseChange(arguments);
    if (subcommand == "set" && change.Empty()) {
        UsageError("lighting set needs at least one change; see tesselixctl lighting --help");
    }

    CKeyboardSession session(context);
    CLightingSession lighting(session, context, ChosenProfile(profileOption, session));
    CLightingController& controller = lighting.Controller();
    if (subcommand == "set") {
        if (change.effect && !controller.Effects().Offers(*change.effect)) {
            UsageError("this keyboard does not offer effect " + std::to_string(*change.effect));
        }
        ApplyLightingChange(controller, change);
    } else if (subcommand == "reset") {
        if (!EnsureProfileFolder(context.Places())) {
            Fail("cannot create the folder " + context.UserFolder().string());
        }
        controller.ResetToDefaults();
    }
    session.CheckDevice();
    PrintLighting(context, controller.State());
}

} // namespace tesselix::ctl
