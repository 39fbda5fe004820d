/*
 * Exports the keyboard's configuration to a file and applies such a file back to it. Both commands
 * first look for a running instance and let it do the work; without one they open their own
 * session, refresh the layout and read the whole state. Apply checks the file, plans the
 * differences, writes them through CCtlConfigurationWriter, then reads the keyboard again and
 * compares it with the plan. Refusals of the file come before the first write, which is why they
 * can say that nothing was written.
 */
#include "core/base/FileIo.h"
#include "core/base/Version.h"
#include "core/config/ConfigPlan.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/UserLighting.h"
#include "core/profiles/ProfileFolder.h"
#include "core/profiles/WriteRecord.h"
#include "platform/toml/KeyboardConfigFile.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Instance.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"
#include "tools/ctl/UnfinishedWrite.h"

#include <algorithm>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kApplyOptions[] = {{"dry-run", false}};

// Gathers the active profile, key assignments, layout and lighting into one holding. The caller
// must have refreshed the session's layout, since it is used here as it stands. Apply calls this
// twice, before and after its writes.
KeyboardHolding ReadKeyboardState(CKeyboardSession& session, CtlContext& context) {
    const int active = session.ActiveProfile();
    const auto assignments = ReadKeyboardAssignments(session);
    CLightingSession lighting(session, context, active);
    if (!EnsureProfileFolder(context.Places())) {
        Fail("cannot create the folder " + context.UserFolder().string());
    }
    return HoldingOf(active, *assignments, session.Layout(), lighting.Controller(),
                     context.LightingPaths());
}

// The writes through this program's own conversation with the keyboard; a failure ends
// the command.
class CCtlConfigurationWriter final : public CConfigurationWriter {
public:
    // Keeps references to both arguments, so the session and the context must outlive the writer.
    // Its methods return true whenever they return at all: a failure leaves through an error, not
    // through the result.
    CCtlConfigurationWriter(CKeyboardSession& session, CtlContext& context)
        : session_(session), context_(context) {}

    // The macros and the changed key maps in one write, in the order that a cut leaves
    // valid, with its record kept until the keyboard holds it all.
    bool WriteKeysAndMacros(const KeyboardConfig& target, bool macros,
                            const std::array<bool, kProfileCount>& profiles,
                            bool withNames) override {
        KeyboardWrite write;
        if (macros) {
            // The macros must be present in the target when this flag is set, just as the keys of
            // each profile marked below must be, because both are dereferenced unchecked.
            write.macroArea = EncodeMacroArea(MacroRecordsOf(*target.macros), withNames);
        }
        for (int p = 0; p < kProfileCount; ++p) {
            const auto index = static_cast<std::size_t>(p);
            if (profiles[index]) {
                write.keyMaps.push_back(
                    {p, KeyMapOfConfig(session_.Layout(), *target.profiles[index].keys)});
            }
        }
        // Made before the first byte is sent, so that the write is on record while it is under
        // way. CheckWrite gets the progress and the record together, to judge how far the write
        // came.
        CWriteRecord record(context_.Places());
        WriteProgress progress;
        WriteInSafeOrder(session_.Device(), write, &progress, &record);
        CheckWrite(session_, progress, record);
        return true;
    }

    bool WriteParamBlock(int profile, const ParamBlockChange& change) override {
        CDeviceCommands& device = session_.Device();
        device.BeginAccess();
        // The change's offset counts from the start of this profile's parameter block, so the
        // block's own offset is added to it, and just the changed bytes are sent.
        device.WriteProfileParams(change.bytes, ParamBlockOffset(profile) + change.offset);
        device.EndAccess();
        // Checked after EndAccess, so a failed write does not leave the access open when the error
        // ends the command.
        session_.CheckDevice();
        return true;
    }

    bool WriteUserLighting(int profile, const UserLightingConfig& before,
                           const UserLightingConfig& after) override {
        const std::filesystem::path path = context_.LightingPaths().ProfileFile(profile);
        // This setting lives in the profile's file on the computer; the keyboard is not touched
        // here, and SendKeyColours is the step that does that.
        if (!WriteUserLightingChanges(path, before, after)) {
            Fail(CannotWrite(path));
        }
        return true;
    }

    // As the window sends them when it shows the profile.
    bool SendKeyColours(int profile) override {
        // A state made for this call alone: it names the profile whose colours are loaded, and it
        // is dropped with the tints on return.
        LightingState state;
        state.currentProfile = profile;
        KeyTints tints;
        CUserLighting userLighting(session_.Device(), state, tints, context_.LightingPaths());
        userLighting.Load();
        session_.CheckDevice();
        return true;
    }

    bool SetActiveProfile(int profile) override {
        session_.Device().SetActiveProfile(profile);
        session_.CheckDevice();
        return true;
    }

private:
    CKeyboardSession& session_;
    CtlContext& context_;
};

// --- The commands ------------------------------------------------------------------------

// A file full of faults is told about by its first ones and a count (as many as the
// running program names).
constexpr std::size_t kMaxErrorsShown = kMostFileFaultsNamed;

// Prints the first faults as file:line: message, then how many were left out, and ends the
// command. The final message counts all the faults, including those not shown. Callers must come
// here before anything has been written, because that message says so.
[[noreturn]] void RefuseFile(CtlContext& context, const std::string& file,
                             const std::vector<ConfigError>& errors) {
    const std::string name = file == kStandardStream ? "<stdin>" : file;
    const std::size_t shown = std::min(errors.size(), kMaxErrorsShown);
    for (std::size_t e = 0; e < shown; ++e) {
        PrintErrorLine(context.err,
                       name + ":" + std::to_string(errors[e].line) + ": " + errors[e].message);
    }
    if (errors.size() > shown) {
        PrintErrorLine(context.err, "... and " + std::to_string(errors.size() - shown) +
                                        " more errors, not shown");
    }
    Fail(std::to_string(errors.size()) + (errors.size() == 1 ? " error" : " errors") + " in " +
         name + "; nothing was written");
}

std::string Writer() {
    return std::string(kProgramName) + " " + std::string(kTesselixVersion);
}

// The running program's export, written again as this program writes it (the same file
// but for the writer it names).
std::string ExportThroughProgram(CRunningInstance& instance) {
    const CRunningInstance::ExportReply reply = instance.ExportConfiguration();
    // Must come before the text is used: a refused call ends the command here, and its reply is
    // not parsed as a file.
    RequireDone(reply.answer);
    const ConfigParseResult parsed = ParseConfigFile(reply.text);
    if (!parsed.errors.empty()) {
        Fail("the running Tesselix exported a file that does not read back: line " +
             std::to_string(parsed.errors.front().line) + ": " + parsed.errors.front().message);
    }
    return FormatConfigFile(parsed.config, Writer());
}

std::string ExportText(CtlContext& context) {
    // The keyboard is opened below just when no instance is found, so the two do not talk to it at
    // the same time.
    if (const std::unique_ptr<CRunningInstance> instance = RunningInstance(context)) {
        return ExportThroughProgram(*instance);
    }
    CKeyboardSession session(context);
    session.RefreshLayout();
    return FormatConfigFile(ReadKeyboardState(session, context).config, Writer());
}

void Export(CtlContext& context, const CArguments& arguments) {
    const std::string& file = arguments.Words()[0];
    // The text is complete before the destination is touched, so a keyboard that cannot be read
    // leaves an existing file as it was.
    const std::string text = ExportText(context);
    // The configuration itself goes to standard output here, with or without the JSON option,
    // since a message or an object around it would spoil the file.
    if (file == kStandardStream) {
        context.out << text;
        return;
    }
    if (!WriteFileAtomically(file, text)) {
        Fail(CannotWrite(file));
    }
    if (context.options.json) {
        CJsonWriter(context.out).BeginObject().Member("exported", file).EndObject();
    } else {
        context.out << "exported the keyboard to " << file << '\n';
    }
}

// With the JSON option, the result is one object in each case, even with no changes. The text form
// does not look at "written": callers pass false there for a dry run or an empty list, and both
// have a message of their own.
void PrintChanges(CtlContext& context, const ConfigChanges& changes, bool dryRun, bool written) {
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject().Key("changes").BeginArray();
        for (const std::string& line : changes.lines) {
            json.String(line);
        }
        json.EndArray().Member("dryRun", dryRun).Member("written", written).EndObject();
        return;
    }
    // Tested before the dry run, so a dry run that finds no differences says that the keyboard
    // already holds the configuration.
    if (!changes.Any()) {
        context.out << "the keyboard already holds this configuration; nothing to write\n";
        return;
    }
    for (const std::string& line : changes.lines) {
        context.out << line << '\n';
    }
    if (dryRun) {
        context.out << "dry run: nothing was written\n";
    } else {
        context.out << "written and verified\n";
    }
}

// The changes the program names, told as this program tells its own; the program's
// refusal of the file ("line N: reason (and K more errors)") as this program refuses one.
void ApplyThroughProgram(CtlContext& context, CRunningInstance& instance, const std::string& file,
                         const std::string& text, bool dryRun) {
    const CRunningInstance::ConfigurationReply reply = instance.ApplyConfiguration(text, dryRun);
    const std::string& reason = reply.answer.reason;
    // Both conditions are needed: an invalid argument whose reason names no line is not a list of
    // file faults and goes to RequireDone like other failures.
    if (reply.answer.error == CallError::InvalidArgument && reason.starts_with("line ")) {
        RefuseFile(context, file, FileFaultsOfReason(reason));
    }
    RequireDone(reply.answer);
    ConfigChanges changes;
    changes.lines = reply.changes;
    // The notice would stand before the JSON object on the same stream and make the output
    // unreadable to a parser, so it is left out there.
    if (reply.macroNamesLeftOut && !context.options.json) {
        context.out << "the macro names do not fit the keyboard's memory; they are left out\n";
    }
    // A call that was accepted without being a dry run has written its changes, so this flag is
    // worked out here and not taken from the reply.
    PrintChanges(context, changes, dryRun, !dryRun && changes.Any());
}

// Works in a fixed order: check the file, hand over to a running instance if there is one,
// otherwise read, plan, write and read again. The steps up to the dry-run test change nothing on
// the keyboard, so each refusal before it leaves the keyboard as it was.
void Apply(CtlContext& context, const CArguments& arguments) {
    const std::string& file = arguments.Words()[0];
    const bool dryRun = arguments.Has("dry-run");
    const std::string text = ReadTextArgument(context, file);
    const ConfigParseResult parsed = ParseConfigFile(text);
    // Faults in the file itself are reported before any instance or keyboard is looked for, so a
    // file can be refused with no keyboard connected.
    if (!parsed.errors.empty()) {
        RefuseFile(context, file, parsed.errors);
    }

    if (const std::unique_ptr<CRunningInstance> instance = RunningInstance(context)) {
        ApplyThroughProgram(context, *instance, file, text, dryRun);
        return;
    }
    CKeyboardSession session(context);
    session.RefreshLayout();
    const KeyboardHolding current = ReadKeyboardState(session, context);
    CLightingSession lighting(session, context, *current.config.activeProfile);

    // The file is measured against the state just read, the layout and the available effects, so a
    // file that parsed well can still have faults for this keyboard.
    const ConfigPlan plan = PlanConfiguration(current, parsed.config, session.Layout(),
                                              lighting.Controller().Effects());
    if (!plan.errors.empty()) {
        RefuseFile(context, file, plan.errors);
    }
    // Errors belong to lines of the file and are listed with them; a failure is a single reason
    // with no line to name.
    if (!plan.failure.empty()) {
        Fail(plan.failure);
    }
    const ConfigChanges& changes = plan.changes;
    // Names matter just when the macros are to be written, hence the second condition. The notice
    // is also given in a dry run, which shows what a real run would leave out.
    if (!plan.withNames && changes.macros && !context.options.json) {
        context.out << "the macro names do not fit the keyboard's memory; they are left out\n";
    }
    // Returning before the writer is made keeps a dry run from writing, and spares the second read
    // when there is nothing to change.
    if (dryRun || !changes.Any()) {
        PrintChanges(context, changes, dryRun, false);
        return;
    }
    CCtlConfigurationWriter writer(session, context);
    WriteConfiguration(plan, current, writer);

    // The state is read from the keyboard again, not assumed from the calls that succeeded. Any
    // difference from the plan's target is listed on the error stream and fails the command, so
    // "written and verified" is printed just after a clean comparison.
    const KeyboardHolding after = ReadKeyboardState(session, context);
    const ConfigChanges left = DifferencesOf(after.config, plan.target);
    if (left.Any()) {
        for (const std::string& line : left.lines) {
            PrintErrorLine(context.err, "after the write: " + line);
        }
        Fail("the keyboard does not hold what was written");
    }
    PrintChanges(context, changes, false, true);
}

} // namespace

void RunExport(CtlContext& context, CommandWords words) {
    // Exactly one word, the file, and an empty option table: "export --dry-run x" is refused as an
    // unknown option.
    Export(context, CArguments::Parse(words, {}, 1, 1));
}

void RunApply(CtlContext& context, CommandWords words) {
    Apply(context, CArguments::Parse(words, kApplyOptions, 1, 1));
}

} // namespace tesselix::ctl
