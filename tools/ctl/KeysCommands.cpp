/*
 * Shows, assigns and clears key assignments by profile. RunKeys picks the handler, which parses
 * its options before it opens a keyboard session. An assignment is first offered to a running
 * program and goes to the keyboard only when AssignedThroughProgram returns false. On the keyboard
 * path, edits are made to the configuration held by CAssignmentSession, and Apply must follow
 * them. Profiles count from 0 in here, but from 1 in the output and in the program's
 * ActiveProfile.
 */
#include "core/base/Locks.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/macros/MacroStore.h"
#include "tools/ctl/Assignment.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Instance.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kProfileOnly[] = {kProfileOption};
constexpr OptionSpec kAssignOptions[] = {kProfileOption, {"cycles", true}};
// The highest value a std::uint8_t holds, which is what AssignKey narrows the parsed count to;
// with a larger limit 256 would become 0.
constexpr int kHighestCycles = 255;

struct KeyLine {
    int keyIndex;
    KeyRecord record;
};

// Takes a zero-based profile and prints it as profile + 1 in JSON; the text form leaves the
// profile out.
void PrintKeys(CtlContext& context, int profile, std::span<const KeyLine> keys,
               std::span<const MacroRecord> macros) {
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject().Member("profile", profile + 1).Key("keys").BeginArray();
        for (const KeyLine& key : keys) {
            WriteKeyJson(json, key.keyIndex, DescribeAssignment(key.record, macros));
        }
        json.EndArray().EndObject();
        return;
    }
    // A first pass measures the longest name so that the actions line up: if it has 5 characters,
    // each name is padded to 7.
    std::size_t width = 0;
    std::vector<std::string> names;
    for (const KeyLine& key : keys) {
        names.push_back(KeyIndexName(key.keyIndex));
        width = std::max(width, CharacterCount(names.back()));
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const AssignmentText text = DescribeAssignment(keys[i].record, macros);
        context.out << PadRight(names[i], width + 2) << text.action;
        if (!text.description.empty()) {
            context.out << "  (" << text.description << ")";
        }
        context.out << '\n';
    }
}

int ParseKey(const std::string& name) {
    const std::optional<int> index = FindKeyIndex(name);
    if (!index) {
        UsageError("unknown key '" + name + "'");
    }
    return *index;
}

// FindKeyIndex goes by the name alone, so a name it knows may still be missing from the connected
// keyboard; that takes an open session to find out.
void RequireKeyOnKeyboard(CKeyboardSession& session, int keyIndex, const std::string& name) {
    const std::vector<int> keys = session.KeysOnKeyboard();
    if (std::find(keys.begin(), keys.end(), keyIndex) == keys.end()) {
        UsageError("this keyboard has no key '" + name + "'");
    }
}

void ShowKeys(CtlContext& context, const CArguments& arguments) {
    const std::optional<int> profileOption = ProfileOption(arguments);
    CKeyboardSession session(context);
    session.RefreshLayout();
    const int profile = ChosenProfile(profileOption, session);
    const auto assignments = ReadKeyboardAssignments(session);
    std::vector<KeyLine> keys;
    for (const int keyIndex : session.KeysOnKeyboard()) {
        keys.push_back({keyIndex, assignments->areas[static_cast<std::size_t>(profile)]
                                                    [static_cast<std::size_t>(keyIndex)]});
    }
    PrintKeys(context, profile, keys, assignments->macros);
}

// The macro list with one macro's play count changed, as the macro page saves its cycles
// box before the assignment is applied.
std::vector<MacroRecord> WithCycles(std::span<const MacroRecord> macros, std::uint16_t number,
                                    std::uint8_t cycles) {
    std::vector<MacroRecord> changed(macros.begin(), macros.end());
    for (MacroRecord& macro : changed) {
        if (macro.number == number) {
            macro.cycles = cycles;
        }
    }
    return changed;
}

// The running program assigns a key of its active profile, with no macro (a macro's name
// and cycles are the keyboard's list's, which the program would have to be asked for):
// the rest goes to the keyboard, or with --bus is refused. False when it was not asked.
bool AssignedThroughProgram(CtlContext& context, int keyIndex, const CArguments& arguments,
                            const KeyAction& action, std::optional<int> profileOption,
                            std::optional<std::uint8_t> cycles) {
    const std::unique_ptr<CRunningInstance> instance = RunningInstance(context);
    if (instance == nullptr) {
        return false;
    }
    const std::optional<std::int64_t> active = instance->NumberProperty("ActiveProfile");
    // The profile option counts from 0 and the program from 1, so option 1 matches active profile
    // 2; without the option the active profile is meant. An unreadable ActiveProfile counts as not
    // expressible, which keeps the later read of *active valid.
    const bool expressible = action.kind != kKeyKindMacro && !cycles && active &&
                             (!profileOption || *profileOption + 1 == *active);
    if (!expressible) {
        if (context.options.route == Route::Program) {
            UsageError("--bus: the running Tesselix assigns keys of its active profile, and "
                       "no macros");
        }
        return false;
    }
    // The words go out as typed. AssignKey has already parsed both, so an unknown key name is
    // refused before the program is asked. RequireDone does not return on a refusal, so nothing is
    // printed for a failed call.
    RequireDone(instance->Call("AssignKey", {arguments.Words()[0], arguments.Words()[1]}));
    // Composed here for display, not read back. Macro number and cycles can be 0, and the macro
    // list empty, because expressible has ruled macros out.
    const KeyLine line{keyIndex, ComposeKeyRecord(keyIndex, FunctionOf(action, 0, 0))};
    PrintKeys(context, static_cast<int>(*active - 1), std::span(&line, 1), {});
    return true;
}

void AssignKey(CtlContext& context, const CArguments& arguments) {
    const std::string& keyName = arguments.Words()[0];
    const int keyIndex = ParseKey(keyName);
    const KeyAction action = ParseKeyAction(arguments.Words()[1]);
    std::optional<std::uint8_t> cycles;
    if (const auto value = arguments.Value("cycles")) {
        if (action.kind != kKeyKindMacro) {
            UsageError("--cycles goes with a macro: action");
        }
        cycles = static_cast<std::uint8_t>(ParseNumber(*value, 1, kHighestCycles, "--cycles"));
    }
    const std::optional<int> profileOption = ProfileOption(arguments);
    if (AssignedThroughProgram(context, keyIndex, arguments, action, profileOption, cycles)) {
        return;
    }

    CKeyboardSession session(context);
    session.RefreshLayout();
    RequireKeyOnKeyboard(session, keyIndex, keyName);
    // Called for its refusal alone; the number that gets written is looked up again below, in the
    // session's configuration.
    if (action.kind == kKeyKindMacro) {
        // Refused before the download rewrites the cache file.
        ResolveMacro(ReadKeyboardAssignments(session)->macros, action.macroReference);
    }
    CAssignmentSession assignments(session, context);
    const int profile = profileOption.value_or(assignments.ActiveProfile());
    Configuration& configuration = assignments.Config();

    std::uint16_t macroNumber = 0;
    if (action.kind == kKeyKindMacro) {
        const MacroRecord& macro =
            ResolveMacro(configuration.macros.Records(), action.macroReference);
        // Copied out before the list is edited, because ApplyEditedMacroList changes the list that
        // macro comes from; macro is not read after that call.
        macroNumber = macro.number;
        // Without --cycles the key record takes the macro's own count. With a stored count of 3,
        // --cycles 3 leaves the list alone, while --cycles 5 changes the macro in the list and
        // goes into the key record as well.
        if (!cycles) {
            cycles = macro.cycles;
        } else if (*cycles != macro.cycles) {
            const auto changed = WithCycles(configuration.macros.Records(), macroNumber, *cycles);
            ApplyEditedMacroList(configuration, changed, {});
        }
    }
    WriteComposedRecord(
        configuration, profile, keyIndex,
        ComposeKeyRecord(keyIndex, FunctionOf(action, macroNumber, cycles.value_or(0))));
    // Comes after both edits, so that one Apply covers the changed macro list and the key record
    // that refers to it.
    assignments.Apply();

    // Printed from the image after Apply and not from the requested action, with the macro list as
    // it stands after the edit.
    const KeyLine line{keyIndex, configuration.image->areas[static_cast<std::size_t>(profile)]
                                                           [static_cast<std::size_t>(keyIndex)]};
    PrintKeys(context, profile, std::span(&line, 1), configuration.macros.Records());
}

void ClearKeys(CtlContext& context, const CArguments& arguments) {
    const std::optional<int> profileOption = ProfileOption(arguments);
    CKeyboardSession session(context);
    session.RefreshLayout();
    CAssignmentSession assignments(session, context);
    const int profile = profileOption.value_or(assignments.ActiveProfile());
    Configuration& configuration = assignments.Config();
    {
        // Both banks: the command line has no bank on screen to stand for.
        constexpr GKeyBank kBothBanks[] = {GKeyBank::A, GKeyBank::B};
        // Held for the clearing only; the block ends before Apply runs.
        const std::lock_guard lock(ConfigurationLock());
        ClearAllAssignments(configuration, profile, kBothBanks);
    }
    assignments.Apply();
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("profile", profile + 1)
            .Member("cleared", true)
            .EndObject();
    } else {
        context.out << "cleared the key assignments of profile " << profile + 1 << '\n';
    }
}

} // namespace

void RunKeys(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"show", "assign", "clear"};
    const std::string subcommand = Subcommand(words, kSubcommands, "keys");
    const CommandWords rest = words.subspan(1);
    if (subcommand == "show") {
        ShowKeys(context, CArguments::Parse(rest, kProfileOnly, 0, 0));
    } else if (subcommand == "assign") {
        // AssignKey reads words 0 and 1 without a check of its own and depends on the two words
        // asked for here.
        AssignKey(context, CArguments::Parse(rest, kAssignOptions, 2, 2));
    } else {
        // Stands for clear only as long as Subcommand returns nothing outside kSubcommands; a name
        // added there needs its own branch, or it would clear a profile.
        ClearKeys(context, CArguments::Parse(rest, kProfileOnly, 0, 0));
    }
}

} // namespace tesselix::ctl
