/*
 * Prints what the keyboard holds, and shows or switches its active profile, as JSON or as text.
 * The status command makes its device reads before it prints anything, so a failed read leaves no
 * half-written output. The profile command asks a running instance when there is one, and opens a
 * keyboard session of its own only when there is none. Profiles count from 0 inside the code and
 * from 1 in the user's words, in the output and in the calls to the instance.
 */
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/LightingControls.h"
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

struct ProfileSummary {
    int effect;
    int reportRate; // 1 to 4
};

ProfileSummary SummaryOf(const LightingState& state, int profile) {
    const ProfileParamBlock block = state.Block(profile);
    // The button index counts from 0, so index 2 is shown as report rate 3.
    return {block.effect, ReportRateButtonOf(block.reportRate) + 1};
}

// Takes the profile counted from 0 and adds the 1 itself: 0 is printed as 1. A caller that has the
// user's number must subtract first.
void PrintActiveProfile(CtlContext& context, int profile) {
    if (context.options.json) {
        CJsonWriter(context.out).BeginObject().Member("activeProfile", profile + 1).EndObject();
    } else {
        PrintField(context.out, "active profile", std::to_string(profile + 1));
    }
}

} // namespace

void RunStatus(CtlContext& context, CommandWords words) {
    CArguments::Parse(words, {}, 0, 0);
    CKeyboardSession session(context);
    // Has to come before the macro capacity is taken from the layout below.
    session.RefreshLayout();
    const int keyboards = session.KeyboardCount();
    const int active = session.ActiveProfile();
    CLightingSession lighting(session, context, active);
    const CLightingController& controller = lighting.Controller();

    // The buffer is only as large as the header, which already has the macro count and the bytes
    // used, so the macros themselves are not read.
    std::array<std::uint8_t, kMacroAreaHeaderSize> header{};
    session.Device().ReadMacroArea(header);
    // The result of the read above is not looked at, so this call is what stops a failed read from
    // being decoded as a header of zeros.
    session.CheckDevice();
    // A header that cannot be decoded is not an error here; the values of a default
    // MacroAreaHeader are shown instead.
    const MacroAreaHeader macros = DecodeMacroAreaHeader(header).value_or(MacroAreaHeader{});
    const std::size_t capacity = session.Layout().MacroCapacity();

    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject()
            .Member("keyboards", keyboards)
            .Member("device", session.Backend())
            .Member("activeProfile", active + 1)
            .Member("macroCount", macros.count)
            .Member("macroBytesUsed", macros.totalSize)
            .Member("macroCapacity", capacity);
        json.Key("effects").BeginArray();
        for (const std::uint8_t code : controller.Effects().Codes()) {
            json.BeginObject()
                .Member("code", code)
                .Member("name", EffectDisplayName(code))
                .EndObject();
        }
        json.EndArray().Key("profiles").BeginArray();
        for (int profile = 0; profile < kProfileCount; ++profile) {
            // The lighting session was opened for the active profile, but the controller's state
            // has a block for each one, so the loop opens no further session.
            const ProfileSummary summary = SummaryOf(controller.State(), profile);
            json.BeginObject()
                .Member("profile", profile + 1)
                .Member("active", profile == active)
                .Member("effect", summary.effect)
                .Member("effectName", EffectDisplayName(summary.effect))
                .Member("reportRate", summary.reportRate)
                .EndObject();
        }
        json.EndArray().EndObject();
        return;
    }

    std::ostream& out = context.out;
    PrintField(out, "keyboards", std::to_string(keyboards));
    PrintField(out, "device", session.Backend());
    PrintField(out, "active profile", std::to_string(active + 1));
    PrintField(out, "macros", std::to_string(macros.count));
    PrintField(out, "macro memory",
               std::to_string(macros.totalSize) + " of " + std::to_string(capacity) + " bytes");
    out << "effects:\n";
    for (const std::uint8_t code : controller.Effects().Codes()) {
        out << "  " << PadRight(std::to_string(code), 3) << EffectDisplayName(code) << '\n';
    }
    for (int profile = 0; profile < kProfileCount; ++profile) {
        const ProfileSummary summary = SummaryOf(controller.State(), profile);
        PrintField(out, "profile " + std::to_string(profile + 1),
                   "effect " + std::to_string(summary.effect) + " " +
                       EffectDisplayName(summary.effect) + ", report rate " +
                       std::to_string(summary.reportRate) + (profile == active ? " (active)" : ""));
    }
}

// Without a word it only shows the active profile; "next" or a number switches first. The words
// are parsed before an instance or the keyboard is contacted.
void RunProfile(CtlContext& context, CommandWords words) {
    const CArguments arguments = CArguments::Parse(words, {}, 0, 1);
    std::optional<int> wanted;
    const bool next = !arguments.Words().empty() && FoldName(arguments.Words().front()) == "next";
    // "next" is kept away from ParseNumber, which is for the numbers 1 to 3. The user's 3 becomes
    // 2 here.
    if (!arguments.Words().empty() && !next) {
        wanted = ParseNumber(arguments.Words().front(), 1, kProfileCount, "the profile") - 1;
    }
    if (const std::unique_ptr<CRunningInstance> instance = RunningInstance(context)) {
        if (wanted) {
            // The instance counts from 1, so the 1 taken off above is added again.
            RequireDone(instance->Call("SwitchProfile", {std::int64_t{*wanted + 1}}));
        } else if (next) {
            RequireDone(instance->Call("NextProfile", {}));
        }
        // Asked after the switch, so what is printed is the profile the instance reports, not the
        // one that was wanted.
        const std::optional<std::int64_t> active = instance->NumberProperty("ActiveProfile");
        if (!active || *active < 1 || *active > kProfileCount) {
            throw CtlError(kExitNoKeyboard, "the running Tesselix knows no active profile");
        }
        PrintActiveProfile(context, static_cast<int>(*active - 1));
        return;
    }
    CKeyboardSession session(context);
    if (next) {
        // Wraps round after the last profile: from 2 it goes to (2 + 1) % 3 = 0, shown as profile
        // 1.
        wanted = (std::max(session.ActiveProfile(), -1) + 1) % kProfileCount;
    }
    if (wanted) {
        SwitchActiveProfile(session.Device(), *wanted);
        // A failed switch is picked up here from the checked device.
        session.CheckDevice();
    }
    // Read again after a switch to confirm it. If profile 1 was wanted and the keyboard still
    // names 0, the command fails with "did not switch to profile 2".
    const int active = session.ActiveProfile();
    if (wanted && active != *wanted) {
        Fail("the keyboard did not switch to profile " + std::to_string(*wanted + 1));
    }
    PrintActiveProfile(context, active);
}

} // namespace tesselix::ctl
