/*
 * Lists, shows, exports, deletes and imports the keyboard's macros, with RunMacros picking the
 * subcommand. The reading commands take their list from ReadMacros and format it as text or JSON.
 * Delete and import work in two passes: the request is tried against ReadKeyboardAssignments
 * first, then a CAssignmentSession is opened, the new list is worked out again from that session's
 * configuration, and InstallMacros puts it in place and applies it. That order lets an unknown
 * reference or an oversized import stop before the download.
 */
#include "core/base/FileIo.h"
#include "core/base/Unicode.h"
#include "core/macros/MacroStore.h"
#include "core/macros/MacroText.h"
#include "tools/ctl/Assignment.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kImportOptions[] = {{"replace", false}};

std::string Summary(const MacroRecord& macro) {
    return "cycles " + std::to_string(macro.cycles) + ", " +
           std::to_string(ValidActions(macro).size()) + " actions";
}

// Writes one complete object, so the caller may be inside an array, as ListMacros is, or at the
// top level, as ShowMacro is. The count and the array both come from ValidActions, so actionCount
// equals the length of actions.
void WriteMacroJson(CJsonWriter& json, const MacroRecord& macro, bool withActions) {
    json.BeginObject()
        .Member("number", macro.number)
        .Member("name", MacroName(macro))
        .Member("cycles", macro.cycles)
        .Member("actionCount", ValidActions(macro).size());
    if (withActions) {
        json.Key("actions").BeginArray();
        for (const MacroAction& action : ValidActions(macro)) {
            json.BeginObject()
                .Member("action", action.kind == kMacroKeyReleased ? "release" : "press")
                .Member("key", MacroKeyName(action.keyCode))
                .Member("code", action.keyCode)
                .Member("delay", action.delay)
                .EndObject();
        }
        json.EndArray();
    }
    json.EndObject();
}

// Returns the list by value, so it stays usable after the session opened here has ended.
std::vector<MacroRecord> ReadMacros(CtlContext& context) {
    CKeyboardSession session(context);
    session.RefreshLayout();
    return ReadKeyboardAssignments(session)->macros;
}

void ListMacros(CtlContext& context) {
    const std::vector<MacroRecord> macros = ReadMacros(context);
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject().Key("macros").BeginArray();
        for (const MacroRecord& macro : macros) {
            WriteMacroJson(json, macro, false);
        }
        json.EndArray().EndObject();
        return;
    }
    for (const MacroRecord& macro : macros) {
        context.out << PadRight(std::to_string(macro.number), 4) << QuoteMacroName(MacroName(macro))
                    << "  (" << Summary(macro) << ")\n";
    }
}

void ShowMacro(CtlContext& context, const std::string& reference) {
    const std::vector<MacroRecord> macros = ReadMacros(context);
    const MacroRecord& macro = ResolveMacro(macros, reference);
    if (context.options.json) {
        CJsonWriter json(context.out);
        WriteMacroJson(json, macro, true);
        return;
    }
    context.out << FormatMacroText(std::span(&macro, 1));
}

void ExportMacros(CtlContext& context, const std::string& file) {
    const std::vector<MacroRecord> macros = ReadMacros(context);
    const std::string text = std::string(kMacroTextHeading) + FormatMacroText(macros);
    // On standard output the macro text stands alone: returning here skips both the confirmation
    // line and the JSON report, so neither is mixed into it.
    if (file == kStandardStream) {
        context.out << text;
        return;
    }
    if (!WriteFileAtomically(file, std::string_view(text))) {
        Fail(CannotWrite(file));
    }
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("file", file)
            .Member("macros", macros.size())
            .EndObject();
    } else {
        context.out << "exported " << macros.size() << " macros to " << file << '\n';
    }
}

// Installs the edited list as the window's macro editor does, then writes every profile:
// the key maps address macros by position, so all three follow a changed list.
int InstallMacros(CAssignmentSession& assignments, const std::vector<MacroRecord>& macros) {
    int keysReset = 0;
    // The callback ignores its two arguments and counts its calls; that count is what delete and
    // import report as keys that got their own function back. The edit must precede Apply, which
    // writes the changed configuration.
    ApplyEditedMacroList(assignments.Config(), macros,
                         [&](std::size_t, std::size_t) { ++keysReset; });
    assignments.Apply();
    return keysReset;
}

void DeleteMacro(CtlContext& context, const std::string& reference) {
    CKeyboardSession session(context);
    session.RefreshLayout();
    // Refused before the download rewrites the cache file.
    ResolveMacro(ReadKeyboardAssignments(session)->macros, reference);
    CAssignmentSession assignments(session, context);
    // A copy, because InstallMacros changes the configuration these records come from. The
    // reference is resolved a second time since the list being edited is the session's, not the
    // one read for the first check.
    const std::vector<MacroRecord> before = assignments.Config().macros.Records();
    const MacroRecord& doomed = ResolveMacro(before, reference);
    const std::uint16_t number = doomed.number;
    const std::u16string name = MacroName(doomed);
    std::vector<MacroRecord> after;
    // Filtering by number drops the macro without renumbering the rest here: deleting 2 from 1, 2,
    // 5 leaves 1 and 5.
    std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                 [number](const MacroRecord& macro) { return macro.number != number; });
    const int keysReset = InstallMacros(assignments, after);
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("deleted", number)
            .Member("name", name)
            .Member("keysReset", keysReset)
            .EndObject();
    } else {
        context.out << "deleted macro " << number << " " << QuoteMacroName(name) << "; "
                    << keysReset << " keys got their own function back\n";
    }
}

// Tries 1 to kMaxMacros in turn, so used numbers 1, 2 and 4 give 3. Zero means that none is free;
// it cannot be mistaken for a result because the search starts at 1.
std::uint16_t LowestFreeNumber(const std::set<int>& used) {
    for (int number = 1; number <= static_cast<int>(kMaxMacros); ++number) {
        if (!used.contains(number)) {
            return static_cast<std::uint16_t>(number);
        }
    }
    return 0;
}

struct MergeResult {
    std::vector<MacroRecord> macros;
    int replaced = 0;
    int added = 0;
};

// The file's macros over the keyboard's: a number the keyboard has replaces its macro in
// place, the rest are added at the end in file order; unnumbered ones take the lowest
// number nobody uses. With `replace`, only the file's macros remain.
MergeResult Merge(std::span<const MacroRecord> existing, std::vector<ParsedMacro> parsed,
                  bool replace) {
    MergeResult result;
    if (!replace) {
        result.macros.assign(existing.begin(), existing.end());
    }
    std::set<int> used;
    for (const MacroRecord& macro : result.macros) {
        used.insert(macro.number);
    }
    // Numbers written in the file are reserved before a free one is handed out. Without this pass,
    // a file with an unnumbered macro followed by number 1 could give 1 to the first, and the
    // second would then overwrite it; with it, the first gets 2 when the keyboard is empty.
    for (const ParsedMacro& macro : parsed) {
        if (macro.record.number != 0) {
            used.insert(macro.record.number);
        }
    }
    const std::string tooMany =
        "the keyboard would hold more than " + std::to_string(kMaxMacros) + " macros";
    for (ParsedMacro& macro : parsed) {
        MacroRecord& record = macro.record;
        if (record.number == 0) {
            record.number = LowestFreeNumber(used);
            if (record.number == 0) {
                Fail(tooMany);
            }
            used.insert(record.number);
        }
        // The search covers the growing result, including macros added earlier in this loop, so
        // when the file uses a number twice the later macro takes the place of the earlier one and
        // counts as replaced. Example: keyboard macros 1 and 2 with a file holding 2 and an
        // unnumbered one give 1, the new 2, and 3, with one replaced and one added.
        const auto same =
            std::find_if(result.macros.begin(), result.macros.end(),
                         [&](const MacroRecord& m) { return m.number == record.number; });
        if (same != result.macros.end()) {
            *same = record;
            ++result.replaced;
        } else {
            result.macros.push_back(record);
            ++result.added;
        }
    }
    // Numbered macros bypass LowestFreeNumber, so the total needs its own check.
    if (result.macros.size() > kMaxMacros) {
        Fail(tooMany);
    }
    return result;
}

void ImportMacros(CtlContext& context, const CArguments& arguments) {
    const std::string& file = arguments.Words()[0];
    // The text is read and parsed before a session is opened, so a file with an error is refused
    // without reaching the keyboard.
    MacroTextResult parsed = ParseMacroText(ReadTextArgument(context, file));
    if (!parsed.error.empty()) {
        Fail((file == kStandardStream ? std::string("<stdin>") : file) + ": " + parsed.error);
    }
    const bool replace = arguments.Has("replace");
    CKeyboardSession session(context);
    session.RefreshLayout();
    // Everything is checked against the keyboard's macros before the download rewrites the
    // cache file and anything is written.
    session.CheckMacrosFit(
        Merge(ReadKeyboardAssignments(session)->macros, parsed.macros, replace).macros);
    CAssignmentSession assignments(session, context);
    // Merged again because the list to change is now the downloaded one. The first call was given
    // a copy, since Merge fills in missing numbers in its own parameter; this one may take the
    // parsed macros over.
    const MergeResult merged =
        Merge(assignments.Config().macros.Records(), std::move(parsed.macros), replace);
    const int keysReset = InstallMacros(assignments, merged.macros);
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("replaced", merged.replaced)
            .Member("added", merged.added)
            .Member("macros", merged.macros.size())
            .Member("keysReset", keysReset)
            .EndObject();
    } else {
        context.out << "imported " << merged.replaced + merged.added << " macros ("
                    << merged.replaced << " replaced, " << merged.added
                    << " added); the keyboard holds " << merged.macros.size() << "; " << keysReset
                    << " keys got their own function back\n";
    }
}

} // namespace

void RunMacros(CtlContext& context, CommandWords words) {
    constexpr std::string_view kSubcommands[] = {"list", "show", "delete", "import", "export"};
    const std::string subcommand = Subcommand(words, kSubcommands, "macros");
    const CommandWords rest = words.subspan(1);
    if (subcommand == "list") {
        CArguments::Parse(rest, {}, 0, 0);
        ListMacros(context);
    } else if (subcommand == "import") {
        ImportMacros(context, CArguments::Parse(rest, kImportOptions, 1, 1));
    } else {
        // Subcommand has refused unknown words, so the three names left each take one word, a
        // macro reference or a file, and the last branch can be export without a test.
        const std::string word = CArguments::Parse(rest, {}, 1, 1).Words()[0];
        if (subcommand == "show") {
            ShowMacro(context, word);
        } else if (subcommand == "delete") {
            DeleteMacro(context, word);
        } else {
            ExportMacros(context, word);
        }
    }
}

} // namespace tesselix::ctl
