/*
 * Paints single keys, selects a user lighting mode and prints a profile's stored key colours.
 * Painting and mode selection read their arguments first, then open a keyboard session, build a
 * CUserLightingSession on it and work through its CUserLighting, calling CheckDevice before they
 * print. Showing reads the profile's lighting file instead and opens a session only to learn the
 * active profile when none is given. Profiles count from 0 in the code and from 1 in the output,
 * while modes count from 0 in both.
 */
#include "core/keys/KeyCatalogue.h"
#include "core/lighting/KeyButtonIds.h"
#include "core/lighting/KeySlots.h"
#include "core/lighting/UserLighting.h"
#include "core/profiles/ProfileFolder.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kProfileOnly[] = {kProfileOption};
// Only painting takes --mode; the mode subcommand has its number as a positional word.
constexpr OptionSpec kPaintOptions[] = {kProfileOption, {"mode", true}};
constexpr std::string_view kFnName = "Fn";

std::string ToolName(int tool) {
    return tool == kBasePenTool ? "base-pen" : "colour-pen";
}

std::string RgbOf(Colour colour) {
    return FormatRgb(colour.red, colour.green, colour.blue);
}

int ParseMode(const std::string& text) {
    return ParseNumber(text, 0, kUserModeCount - 1, "the mode");
}

// The key button that shows a key's light: a grid key or Fn. G keys share one light.
int PaintableButtonOf(const std::string& name) {
    // Both sides are folded, so the match does not depend on how FoldName changes the constant.
    if (FoldName(name) == FoldName(kFnName)) {
        return keybutton::kFn;
    }
    const std::optional<int> keyIndex = FindKeyIndex(name);
    if (!keyIndex) {
        UsageError("unknown key '" + name + "'");
    }
    if (IsGKeyIndex(*keyIndex)) {
        UsageError("the G keys share one light and cannot be painted one by one");
    }
    // The catalogue knows keys by index and the lights by control id; the button table links the
    // two through the key code. A known key without a row there falls through to the last error.
    for (const KeyButtonRow& button : KeyButtonTable()) {
        if (KeyIndexOf(button.code) == *keyIndex) {
            return button.controlId;
        }
    }
    UsageError("'" + name + "' has no light of its own");
}

// The reverse of PaintableButtonOf, for output. Fn is told by its kind and needs no table row, and
// a button that the table does not hold is shown by its number.
std::string ButtonName(const KeySlotRow& row) {
    if (row.kind == KeyButtonKind::Fn) {
        return std::string(kFnName);
    }
    for (const KeyButtonRow& button : KeyButtonTable()) {
        if (button.controlId == row.controlId) {
            return KeyName(button.code);
        }
    }
    return std::to_string(row.controlId);
}

// The user lighting of a profile that uses the per-key lighting, loaded and sent as the
// window does when that profile is shown.
class CUserLightingSession {
public:
    // Fails before any change to the lighting when the effect is not offered, or when
    // `requireEffect` is set and the profile shows another effect. Painting sets it; selecting a
    // mode does not, so a mode can be chosen while the profile still uses a different effect.
    CUserLightingSession(CKeyboardSession& session, CtlContext& context, int profile,
                         bool requireEffect)
        : lighting_(session, context, profile), state_(lighting_.Controller().State()),
          userLighting_(session.Device(), state_, tints_, context.LightingPaths()) {
        if (!lighting_.Controller().Effects().Offers(kEffectUserLighting)) {
            Fail("this keyboard offers no per-key lighting");
        }
        if (requireEffect && state_.effect != kEffectUserLighting) {
            Fail("profile " + std::to_string(profile + 1) +
                 " does not use per-key lighting; choose it first: tesselixctl lighting set "
                 "--effect 20 --profile " +
                 std::to_string(profile + 1));
        }
        if (!EnsureProfileFolder(context.Places())) {
            Fail("cannot create the folder " + context.UserFolder().string());
        }
        userLighting_.FillModeList();
    }

    CUserLighting& UserLighting() { return userLighting_; }

private:
    // The order of these fields matters: members are built in the order of declaration, and
    // userLighting_ is built from state_ and tints_, which in turn need lighting_ first. state_ is
    // a copy of the controller's state, so changes to it do not reach the controller.
    CLightingSession lighting_;
    LightingState state_;
    KeyTints tints_;
    CUserLighting userLighting_;
};

// Prints the mode that CUserLighting reports, not the one asked for. That mode must be a valid
// index into ModeNames(), as it is not checked here.
void PrintMode(CtlContext& context, int profile, CUserLighting& userLighting) {
    const int mode = userLighting.Mode();
    const std::string& name = userLighting.ModeNames()[static_cast<std::size_t>(mode)];
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("profile", profile + 1)
            .Member("mode", mode)
            .Member("modeName", name)
            .EndObject();
    } else {
        PrintField(context.out, "profile", std::to_string(profile + 1));
        PrintField(context.out, "mode", std::to_string(mode) + " " + name);
    }
}

void Paint(CtlContext& context, const CArguments& arguments) {
    // Key, colour, mode and profile option are all read before the session is made, so a mistyped
    // argument is refused without opening the keyboard.
    const int button = PaintableButtonOf(arguments.Words()[0]);
    const Rgb rgb = ParseRgb(arguments.Words()[1], "the colour");
    const Colour colour{rgb.red, rgb.green, rgb.blue};
    std::optional<int> mode;
    if (const auto value = arguments.Value("mode")) {
        mode = ParseMode(*value);
    }
    const std::optional<int> profileOption = ProfileOption(arguments);

    CKeyboardSession session(context);
    const int profile = ChosenProfile(profileOption, session);
    CUserLightingSession lighting(session, context, profile, true);
    CUserLighting& userLighting = lighting.UserLighting();
    // The mode is switched first, so that Settings() is read after the switch when the colour and
    // the tool are compared below. Each step is skipped when the value is already right, and the
    // key is painted last, once mode, colour and tool are set.
    if (mode && *mode != userLighting.Mode()) {
        userLighting.SelectMode(*mode);
    }
    if (userLighting.Settings().paintColour != colour) {
        userLighting.SetPaintColour(colour);
    }
    if (userLighting.Settings().tool != kColourPenTool) {
        userLighting.SelectTool(kColourPenTool);
    }
    userLighting.PaintKey(button);
    // Comes before the output, so that a failure found here is not preceded by a line saying the
    // key was painted.
    session.CheckDevice();
    PrintMode(context, profile, userLighting);
    if (!context.options.json) {
        // The name is looked up from the button, so the output shows the program's own spelling
        // and not what the user typed. The dereference relies on FindKeyButton having a row for
        // the ids that PaintableButtonOf returns.
        PrintField(context.out, "painted",
                   ButtonName(*FindKeyButton(button)) + " " + RgbOf(colour));
    }
}

void SelectMode(CtlContext& context, const CArguments& arguments) {
    const int mode = ParseMode(arguments.Words()[0]);
    const std::optional<int> profileOption = ProfileOption(arguments);
    CKeyboardSession session(context);
    const int profile = ChosenProfile(profileOption, session);
    CUserLightingSession lighting(session, context, profile, false);
    // Called even when the mode is already the current one, unlike in Paint.
    lighting.UserLighting().SelectMode(mode);
    session.CheckDevice();
    PrintMode(context, profile, lighting.UserLighting());
}

void Show(CtlContext& context, const CArguments& arguments) {
    std::optional<int> profile = ProfileOption(arguments);
    if (!profile) {
        // The session lives only in this block and is closed before the file is read. With
        // --profile none is opened at all.
        CKeyboardSession session(context);
        profile = session.ActiveProfile();
    }
    const UserLightingFile file =
        UserLightingFile::Load(context.LightingPaths().ProfileFile(*profile));
    const int mode = file.PresentMode();
    const UserModeSettings settings = file.Mode(mode);
    // Holds pointers to the grid's rows, so those rows must outlive the loop that collects them. G
    // keys are left out here just as PaintableButtonOf refuses them.
    std::vector<const KeySlotRow*> keys;
    for (const KeySlotRow& row : KeySlotGrid()) {
        if (row.kind != KeyButtonKind::GKey) {
            keys.push_back(&row);
        }
    }
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject()
            .Member("profile", *profile + 1)
            .Member("mode", mode)
            .Member("tool", ToolName(settings.tool))
            .Member("baseColor", RgbOf(settings.baseColour))
            .Member("paintColor", RgbOf(settings.paintColour));
        json.Key("modes").BeginArray();
        for (int m = 0; m < kUserModeCount; ++m) {
            json.String(file.ModeName(m));
        }
        json.EndArray().Key("keys").BeginArray();
        // The colour is printed whether or not the key follows the base colour; the flag beside it
        // tells which of the two applies.
        for (const KeySlotRow* row : keys) {
            const KeyColourEntry entry = file.Key(mode, row->Slot());
            json.BeginObject()
                .Member("key", ButtonName(*row))
                .Member("slot", row->Slot())
                .Member("color", RgbOf(entry.colour))
                .Member("followsBase", entry.followsBase)
                .EndObject();
        }
        json.EndArray().EndObject();
        return;
    }
    std::ostream& out = context.out;
    PrintField(out, "profile", std::to_string(*profile + 1));
    PrintField(out, "mode", std::to_string(mode) + " " + file.ModeName(mode));
    PrintField(out, "tool", ToolName(settings.tool));
    PrintField(out, "base-color", RgbOf(settings.baseColour));
    PrintField(out, "paint-color", RgbOf(settings.paintColour));
    out << "modes:\n";
    for (int m = 0; m < kUserModeCount; ++m) {
        out << "  " << m << " " << file.ModeName(m) << '\n';
    }
    out << "keys:\n";
    for (const KeySlotRow* row : keys) {
        const KeyColourEntry entry = file.Key(mode, row->Slot());
        out << "  " << PadRight(ButtonName(*row), 14) << RgbOf(entry.colour)
            << (entry.followsBase ? "  base" : "") << '\n';
    }
}

} // namespace

void RunColours(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"paint", "mode", "show"};
    const std::string subcommand = Subcommand(words, kSubcommands, "colours");
    const CommandWords rest = words.subspan(1);
    // The word counts given to Parse are what make the unchecked Words()[0] and Words()[1] in the
    // handlers valid: two words for painting, one for the mode, none for showing. The last branch
    // stands for "show" and relies on Subcommand letting only the listed words through.
    if (subcommand == "paint") {
        Paint(context, CArguments::Parse(rest, kPaintOptions, 2, 2));
    } else if (subcommand == "mode") {
        SelectMode(context, CArguments::Parse(rest, kProfileOnly, 1, 1));
    } else {
        Show(context, CArguments::Parse(rest, kProfileOnly, 0, 0));
    }
}

} // namespace tesselix::ctl
