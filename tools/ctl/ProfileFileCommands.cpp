/*
 * Writes the keyboard's contents to a profile file and brings such a file back, checks it or
 * prints it. Restore, validate and dump share CheckProfileFile, which stops on a file it cannot
 * load whole. Restore and validate then also refuse values out of range, while dump prints what
 * was decoded. Restore finishes both file checks before it opens a session, then hands the decoded
 * configuration to a CAssignmentSession and applies it; validate and dump work without a keyboard
 * session.
 */
#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/base/Unicode.h"
#include "core/macros/MacroText.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileFileHeader.h"
#include "core/profiles/ProfileSync.h"
#include "core/profiles/ProfileValues.h"
#include "tools/ctl/Assignment.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"

#include <algorithm>

namespace tesselix::ctl {

namespace {

// The image's areas of the onboard profiles; area 3 is carried but never used.
constexpr std::size_t kOnboardAreas = kProfileCount;

// A profile file that passed the same check as the window's restore and decoded whole.
struct CheckedProfileFile {
    // Moved out by RunRestore into the assignment session, so it must not be read after that.
    Configuration configuration;
    ProfileHeader header;
};

CheckedProfileFile CheckProfileFile(const std::string& file) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined also counts as
    // missing.
    if (!std::filesystem::exists(file, error)) {
        Fail("no such file: " + file);
    }
    // The validator's own message names the file; it is the one line to print.
    CScriptedPrompt messages;
    // What the validator asks or tells is collected in messages, and the first entry is printed as
    // the reason. The texts further down serve when it left none.
    const int valid = ValidateProfileFile(file, messages);
    if (valid != kProfileFileValid) {
        if (!messages.Questions().empty()) {
            Fail(messages.Questions().front().text);
        }
        Fail(valid == kProfileFileUnreadable ? "cannot read " + file
                                             : file + " is not a profile file (wrong size)");
    }
    CheckedProfileFile checked;
    // A file that passed the validator can still fail here, when its contents disagree with its
    // header. The image pointer is used below only once loading has succeeded.
    if (!LoadProfileFile(checked.configuration, file)) {
        Fail(file + " is damaged: its macros or texts do not match its header");
    }
    checked.header = ReadProfileHeader(
        std::span(checked.configuration.image->headerArea).first<kProfileHeaderSize>());
    return checked;
}

// What restore would write must be what the tool itself could have made: every value out
// of range is named (the first 20, then a count) and the file is refused as a whole.
void RefuseValuesOutOfRange(CtlContext& context, const std::string& file,
                            const CheckedProfileFile& checked) {
    const std::vector<ProfileValueProblem> problems = FindProfileValueProblems(
        *checked.configuration.image, checked.configuration.macros.Records());
    if (problems.empty()) {
        return;
    }
    constexpr std::size_t kShown = 20;
    // With 23 problems this prints 20 lines, then a line for the 3 left, and the final message
    // gives the full 23. With 20 or fewer the extra line is left out.
    for (std::size_t p = 0; p < std::min(problems.size(), kShown); ++p) {
        PrintErrorLine(context.err, file + ": " +
                                        DescribeProfileValueProblem(
                                            problems[p], checked.configuration.macros.Records()));
    }
    if (problems.size() > kShown) {
        PrintErrorLine(context.err, "... and " + std::to_string(problems.size() - kShown) +
                                        " more values out of range, not shown");
    }
    Fail(std::to_string(problems.size()) + (problems.size() == 1 ? " value is" : " values are") +
         " out of range in " + file + "; nothing was written");
}

// The assigned keys of one area: every record whose kind is not the default.
std::vector<std::size_t> AssignedKeys(const KeyArea& area) {
    // The values returned are positions in the area, in rising order. DumpAssignment needs them to
    // find the record again, and KeyIndexName to name the key.
    std::vector<std::size_t> keys;
    for (std::size_t index = 0; index < area.size(); ++index) {
        if (area[index].kind != kKeyKindDefault) {
            keys.push_back(index);
        }
    }
    return keys;
}

// What the dump shows of a record: its assignment, and the attached text of program and
// text keys.
AssignmentText DumpAssignment(const Configuration& configuration, std::size_t area,
                              std::size_t index) {
    const KeyRecord& record = configuration.image->areas[area][index];
    AssignmentText text = DescribeAssignment(record, configuration.macros.Records());
    // Texts lie in a table of their own, in an entry computed from area and index, so the record
    // alone is not enough. For these two kinds the text replaces the description
    // DescribeAssignment gave.
    if (record.kind == kKeyKindProgram || record.kind == kKeyKindText) {
        text.description =
            Utf16ToUtf8(configuration.texts.At(CKeyTextTable::EntryOf(area, index)).text);
    }
    return text;
}

void DumpJson(CtlContext& context, const std::string& file, const CheckedProfileFile& checked) {
    const Configuration& configuration = checked.configuration;
    CJsonWriter json(context.out);
    json.BeginObject()
        .Member("file", file)
        .Member("version", checked.header.version)
        .Member("subVersion", checked.header.subVersion)
        .Member("macroCount", checked.header.macroCount)
        .Member("textBytes", checked.header.textBytes);
    json.Key("profiles").BeginArray();
    // A profile without assigned keys still gets its object, with an empty keys array, so the
    // outer array has kOnboardAreas entries. Areas count from 0 and profiles from 1.
    for (std::size_t area = 0; area < kOnboardAreas; ++area) {
        json.BeginObject().Member("profile", area + 1).Key("keys").BeginArray();
        for (const std::size_t index : AssignedKeys(configuration.image->areas[area])) {
            WriteKeyJson(json, static_cast<int>(index), DumpAssignment(configuration, area, index));
        }
        json.EndArray().EndObject();
    }
    json.EndArray().Key("macros").BeginArray();
    for (const MacroRecord& macro : configuration.macros.Records()) {
        json.BeginObject()
            .Member("number", macro.number)
            .Member("name", MacroName(macro))
            .Member("cycles", macro.cycles)
            .Member("actionCount", ValidActions(macro).size())
            .EndObject();
    }
    json.EndArray().EndObject();
}

void DumpText(CtlContext& context, const std::string& file, const CheckedProfileFile& checked) {
    const Configuration& configuration = checked.configuration;
    std::ostream& out = context.out;
    PrintField(out, "file", file);
    PrintField(out, "version",
               std::to_string(checked.header.version) + "." +
                   std::to_string(checked.header.subVersion));
    PrintField(out, "macros", std::to_string(checked.header.macroCount));
    PrintField(out, "text bytes", std::to_string(checked.header.textBytes));
    for (std::size_t area = 0; area < kOnboardAreas; ++area) {
        const std::vector<std::size_t> keys = AssignedKeys(configuration.image->areas[area]);
        out << "profile " << area + 1 << ":" << (keys.empty() ? " no assignments" : "") << '\n';
        for (const std::size_t index : keys) {
            const AssignmentText text = DumpAssignment(configuration, area, index);
            out << "  " << PadRight(KeyIndexName(static_cast<int>(index)), 14) << text.action;
            if (!text.description.empty()) {
                out << "  (" << text.description << ")";
            }
            out << '\n';
        }
    }
    out << "macros:\n";
    for (const MacroRecord& macro : configuration.macros.Records()) {
        // The cast makes cycles print as a number even when its type is a character-sized integer,
        // which a stream would write as a character.
        out << "  " << PadRight(std::to_string(macro.number), 4) << QuoteMacroName(MacroName(macro))
            << "  (cycles " << static_cast<int>(macro.cycles) << ", " << ValidActions(macro).size()
            << " actions)\n";
    }
}

} // namespace

void RunBackup(CtlContext& context, CommandWords words) {
    const std::string file = CArguments::Parse(words, {}, 1, 1).Words()[0];
    CKeyboardSession session(context);
    session.RefreshLayout();
    session.ActiveProfile();
    const bool written = DownloadToCache(session.Device(), session.Layout().DefaultKeyMap(), file);
    // Called before written is looked at, so a device failure it reports takes precedence and the
    // file is blamed when this check passes.
    session.CheckDevice();
    if (!written) {
        Fail(CannotWrite(file));
    }
    if (context.options.json) {
        CJsonWriter(context.out).BeginObject().Member("file", file).EndObject();
    } else {
        context.out << "backed up the keyboard to " << file << '\n';
    }
}

void RunRestore(CtlContext& context, CommandWords words) {
    const std::string file = CArguments::Parse(words, {}, 1, 1).Words()[0];
    // Both file checks end before a session exists, so a refused file leaves the keyboard as it
    // was.
    CheckedProfileFile checked = CheckProfileFile(file);
    RefuseValuesOutOfRange(context, file, checked);
    CKeyboardSession session(context);
    session.RefreshLayout();
    // This check needs the session, and it must come before Apply starts to write.
    session.CheckMacrosFit(checked.configuration.macros.Records());
    // The session gets the file's configuration as its own; nothing is merged with the keyboard's
    // macros, unlike an import. After this line checked.configuration has been moved from.
    CAssignmentSession assignments(session, context, std::move(checked.configuration));
    assignments.Apply();
    if (context.options.json) {
        CJsonWriter(context.out).BeginObject().Member("file", file).EndObject();
    } else {
        context.out << "restored " << file << " to the keyboard\n";
    }
}

// Makes the file checks restore makes, but opens no session and so leaves out CheckMacrosFit: a
// file can pass here and still not fit the connected keyboard.
void RunValidate(CtlContext& context, CommandWords words) {
    const std::string file = CArguments::Parse(words, {}, 1, 1).Words()[0];
    const CheckedProfileFile checked = CheckProfileFile(file);
    RefuseValuesOutOfRange(context, file, checked);
    if (context.options.json) {
        CJsonWriter(context.out)
            .BeginObject()
            .Member("file", file)
            .Member("valid", true)
            .Member("macros", checked.header.macroCount)
            .EndObject();
    } else {
        context.out << file << ": a valid profile file with " << checked.header.macroCount
                    << " macros\n";
    }
}

// Skips the range check, so a file that restore refuses for its values can still be looked at.
void RunDump(CtlContext& context, CommandWords words) {
    const std::string file = CArguments::Parse(words, {}, 1, 1).Words()[0];
    const CheckedProfileFile checked = CheckProfileFile(file);
    if (context.options.json) {
        DumpJson(context, file, checked);
    } else {
        DumpText(context, file, checked);
    }
}

} // namespace tesselix::ctl
