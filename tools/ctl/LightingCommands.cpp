/*
 * Shows, changes and resets the lighting of a profile. RunLighting checks the options first, then
 * lets RunThroughProgram try show and set with a running program; if that declines, or for reset,
 * a keyboard session is opened and a CLightingController does the work. Both ways end in
 * PrintLighting, which reads the same named values whether the program or the controller's state
 * supplied them. Profiles are zero-based inside, while the output and the program's ActiveProfile
 * count from 1.
 */
#include "core/lighting/LightingChange.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingControls.h"
#include "core/profiles/ProfileFolder.h"
#include "core/remote/ScriptCalls.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Instance.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <array>

namespace tesselix::ctl {

namespace {

using namespace lightingcontrol;

constexpr OptionSpec kShowOptions[] = {kProfileOption};
// ParseChange and RunThroughProgram look options up by kLightingValueNames, so a lighting option
// added here but not there would be accepted and have no effect.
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

const ScriptValue* ValueNamed(const NamedScriptValues& values, std::string_view name) {
    for (const auto& [key, value] : values) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}
// A missing name and a value of another type both give 0: a brightness held as the text "5" reads
// as 0, since get_if matches the exact alternative. TextOf and FlagOf fall back the same way, to
// an empty string and to false.
std::int64_t NumberOf(const NamedScriptValues& values, std::string_view name) {
    const ScriptValue* value = ValueNamed(values, name);
    const auto* number = value != nullptr ? std::get_if<std::int64_t>(value) : nullptr;
    return number != nullptr ? *number : 0;
}
std::string TextOf(const NamedScriptValues& values, std::string_view name) {
    const ScriptValue* value = ValueNamed(values, name);
    const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return text != nullptr ? *text : std::string();
}
bool FlagOf(const NamedScriptValues& values, std::string_view name) {
    const ScriptValue* value = ValueNamed(values, name);
    const auto* flag = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return flag != nullptr && *flag;
}

// A profile's lighting by the names of DescribeProfileLighting, from the keyboard or from
// the running program alike; the effect's name in the tool's language.
void PrintLighting(CtlContext& context, int profileIndex, const NamedScriptValues& values) {
    const int profile = profileIndex + 1;
    const int effect = static_cast<int>(NumberOf(values, "effect"));
    const std::int64_t brightness = NumberOf(values, "brightness");
    const std::int64_t speed = NumberOf(values, "speed");
    const std::string direction = TextOf(values, "direction");
    const std::string colour = TextOf(values, "color");
    const bool multiColour = FlagOf(values, "multicolor");
    const std::string choice = TextOf(values, "colour-choice");
    const std::int64_t reportRate = NumberOf(values, "report-rate");
    if (context.options.json) {
        // Not all JSON keys are the value names: colour-choice and report-rate become colourChoice
        // and reportRate, and effectName is added.
        CJsonWriter(context.out)
            .BeginObject()
            .Member("profile", profile)
            .Member("effect", effect)
            .Member("effectName", EffectDisplayName(effect))
            .Member("brightness", static_cast<int>(brightness))
            .Member("speed", static_cast<int>(speed))
            .Member("direction", direction)
            .Member("color", colour)
            .Member("multicolor", multiColour)
            .Member("colourChoice", choice)
            .Member("reportRate", static_cast<int>(reportRate))
            .EndObject();
        return;
    }
    std::ostream& out = context.out;
    PrintField(out, "profile", std::to_string(profile));
    PrintField(out, "effect", std::to_string(effect) + " " + EffectDisplayName(effect));
    PrintField(out, "brightness", std::to_string(brightness));
    PrintField(out, "speed", std::to_string(speed));
    PrintField(out, "direction", direction);
    PrintField(out, "color", colour);
    PrintField(out, "multicolor", multiColour ? "on" : "off");
    PrintField(out, "colour-choice", choice);
    PrintField(out, "report-rate", std::to_string(reportRate));
}

// `lighting show` and `lighting set` of the active profile through the running program;
// false when the command goes to the keyboard (no program, or another profile).
bool RunThroughProgram(CtlContext& context, const CArguments& arguments,
                       const std::optional<int>& profileOption, bool set) {
    const std::unique_ptr<CRunningInstance> instance = RunningInstance(context);
    if (instance == nullptr) {
        return false;
    }
    const std::optional<std::int64_t> active = instance->NumberProperty("ActiveProfile");
    // Ends the command instead of falling back to the keyboard. The range check also keeps the
    // index below within the profiles: an active profile of 3 becomes index 2.
    if (!active || *active < 1 || *active > kProfileCount) {
        throw CtlError(kExitNoKeyboard, "the running Tesselix knows no active profile");
    }
    const int profile = static_cast<int>(*active - 1);
    // With no option the active profile is taken; another one is refused under --bus and left to
    // the keyboard otherwise.
    if (profileOption && *profileOption != profile) {
        if (context.options.route == Route::Program) {
            UsageError("--bus: the running Tesselix sets the lighting of the active profile only");
        }
        return false;
    }
    if (set) {
        NamedScriptValues values;
        for (const std::string_view name : kLightingValueNames) {
            if (const auto value = arguments.Value(name)) {
                // Sent as the typed text; RunLighting has put the same values through ParseChange
                // before this point.
                values.emplace_back(std::string(name), *value);
            }
        }
        RequireDone(instance->CallWithValues("SetLighting", values));
    }
    // Read after the change, so the output shows what the program now reports and not what was
    // asked for. The size check makes the profile index valid for the list.
    const auto lighting = instance->Lighting();
    if (!lighting || lighting->size() != static_cast<std::size_t>(kProfileCount)) {
        Fail("the running Tesselix did not tell its lighting");
    }
    PrintLighting(context, profile, (*lighting)[static_cast<std::size_t>(profile)]);
    return true;
}

} // namespace

void RunLighting(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"show", "set", "reset"};
    const std::string subcommand = Subcommand(words, kSubcommands, "lighting");
    const CommandWords rest = words.subspan(1);
    const CArguments arguments = subcommand == "set" ? CArguments::Parse(rest, kSetOptions, 0, 0)
                                                     : CArguments::Parse(rest, kShowOptions, 0, 0);
    const std::optional<int> profileOption = ProfileOption(arguments);
    // Show and reset pass through here too; their arguments were parsed without the lighting
    // options, so their change stays empty.
    const LightingChange change = ParseChange(arguments);
    if (subcommand == "set" && change.Empty()) {
        UsageError("lighting set needs at least one change; see tesselixctl lighting --help");
    }

    // The subcommand is tested first, so reset goes on to the keyboard session without a running
    // program being looked up here.
    if (subcommand != "reset" &&
        RunThroughProgram(context, arguments, profileOption, subcommand == "set")) {
        return;
    }
    CKeyboardSession session(context);
    CLightingSession lighting(session, context, ChosenProfile(profileOption, session));
    CLightingController& controller = lighting.Controller();
    if (subcommand == "set") {
        // The effects on offer are asked of the controller, which ParseChange does not have. The
        // test comes before ApplyLightingChange, so a refused effect also holds back the other
        // changes of the same command.
        if (change.effect && !controller.Effects().Offers(*change.effect)) {
            UsageError("this keyboard does not offer effect " + std::to_string(*change.effect));
        }
        ApplyLightingChange(controller, change);
    } else if (subcommand == "reset") {
        // Must succeed before the reset; on failure the command ends without ResetToDefaults
        // having run.
        if (!EnsureProfileFolder(context.Places())) {
            Fail("cannot create the folder " + context.UserFolder().string());
        }
        controller.ResetToDefaults();
    }
    // Comes before the output, so an error raised here leaves no lighting printed. Show takes
    // neither branch above and arrives with no change made.
    session.CheckDevice();
    // Taken from the controller's state and not from the option; zero-based, as PrintLighting
    // expects.
    const int shown = controller.State().currentProfile;
    PrintLighting(context, shown, DescribeProfileLighting(controller.State(), shown));
}

} // namespace tesselix::ctl
