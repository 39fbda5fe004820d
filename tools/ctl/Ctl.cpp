/*
 * Turns one command line into an exit code: RunCtl wraps the two output streams, calls Run and
 * maps what is thrown to a message and a code. Run splits the global options from the words,
 * answers version and help requests, and only then checks the per-user folder, installs the
 * language texts and hands a CtlContext to the command's function. ProcessEnvironment fills in the
 * folders from the running process; RunCtl takes them as an argument, so a caller can pass others.
 */
#include "tools/ctl/Ctl.h"

#include "core/base/AppPaths.h"
#include "core/base/FileIo.h"
#include "core/base/HomeFolder.h"
#include "core/base/Settings.h"
#include "core/base/SystemLanguage.h"
#include "core/base/Version.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"
#include "tools/ctl/CommandLine.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Context.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Help.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/TerminalText.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <new>
#include <unistd.h>
#include <vector>

namespace tesselix::ctl {

namespace {

struct CommandRow {
    std::string_view name;
    // Gets the words after the command. A normal return counts as success in Run; to end with
    // another code, the function throws CtlError.
    void (*run)(CtlContext&, CommandWords);
};

// "colors" is a second spelling with the same function, and HelpOf knows it too. "help" has no row
// because Run handles it before the lookup. A new command needs a row here and one in
// kCommandHelp, or its --help prints nothing.
constexpr CommandRow kCommands[] = {
    {"status", RunStatus},     {"profile", RunProfile}, {"lighting", RunLighting},
    {"keys", RunKeys},         {"macros", RunMacros},   {"colours", RunColours},
    {"colors", RunColours},    {"backup", RunBackup},   {"restore", RunRestore},
    {"validate", RunValidate}, {"dump", RunDump},       {"export", RunExport},
    {"apply", RunApply},       {"finish", RunFinish},   {"rules", RunRules},
};

struct LanguageName {
    std::string_view name; // folded
    std::uint16_t id;
};

// Compared with == after folding, so a name must stand here in folded form, with hyphens. Names
// may share an id: zh, zh-cn and zh-hans all give 0x0804, which is 2052.
constexpr LanguageName kLanguageNames[] = {
    {"en", 0x0409},    {"en-us", 0x0409},   {"fr", 0x040C},    {"fr-fr", 0x040C},   {"zh", 0x0804},
    {"zh-cn", 0x0804}, {"zh-hans", 0x0804}, {"zh-tw", 0x0404}, {"zh-hant", 0x0404},
};

// The language file's configuration store, as QSettings writes it: top-level values in
// section "General". Only read: the choice belongs to the program.
constexpr std::string_view kLanguageStoreFile = "QD-731.conf";
constexpr std::string_view kLanguageStoreSection = "General";

// Tries the names first, then a number, hexadecimal with 0x or else whatever ParseDword takes.
// "fr", "1036" and "0x40c" all end as 0x040C.
std::uint16_t ParseLanguage(const std::string& text) {
    std::string folded = FoldName(text);
    std::replace(folded.begin(), folded.end(), '_', '-');
    for (const LanguageName& row : kLanguageNames) {
        if (row.name == folded) {
            return row.id;
        }
    }
    std::optional<std::uint32_t> id;
    if (folded.size() > 2 && folded.starts_with("0x")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(folded.c_str() + 2, &end, 16);
        // The end pointer must have reached the terminator, so "0x409z" is refused. A number too
        // long for strtoul comes back as ULONG_MAX and fails the 0xFFFF limit as well.
        id = end != nullptr && *end == '\0' && value <= 0xFFFF ? std::optional<std::uint32_t>(value)
                                                               : std::nullopt;
    } else {
        id = ParseDword(folded);
    }
    // The test for no value must come first, because *id is read in the search. A well-formed
    // number is still refused when the program has no such language.
    if (!id || std::find(kSupportedLanguageIds.begin(), kSupportedLanguageIds.end(), *id) ==
                   kSupportedLanguageIds.end()) {
        UsageError("unknown language '" + text +
                   "' (en, fr, zh-CN, zh-TW, or 1033, 1036, 2052, 1028)");
    }
    return static_cast<std::uint16_t>(*id);
}

struct CommandLine {
    GlobalOptions options;
    std::vector<std::string> words; // the command and its words
    bool help = false;
    bool version = false;
};

// Takes the global options out of the command line, wherever they stand before "--".
CommandLine ParseGlobalOptions(std::span<const std::string> arguments,
                               const CtlEnvironment& environment) {
    CommandLine line;
    // Takes the value from "--trace=FILE" or from the next argument. In the second form it moves
    // the caller's index on, so that the loop does not see the value again; the next argument is
    // taken even when it looks like an option.
    const auto valueOf = [&](std::size_t& at, std::string_view name) -> std::string {
        const std::string& word = arguments[at];
        if (word.size() > name.size() && word[name.size()] == '=') {
            return word.substr(name.size() + 1);
        }
        if (at + 1 >= arguments.size()) {
            UsageError("option " + std::string(name) + " needs a value");
        }
        return arguments[++at];
    };
    // The character after the name must be '=', so "--tracefile" is not taken for --trace.
    const auto is = [](const std::string& word, std::string_view name) {
        return word == name ||
               (word.starts_with(name) && word.size() > name.size() && word[name.size()] == '=');
    };
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& word = arguments[at];
        if (optionsEnded) {
            line.words.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
            // The "--" itself is passed on, so the command can also tell where its options end.
            line.words.push_back(word);
        } else if (word == "--emulate") {
            // A bare --emulate never takes the next argument: in "--emulate status", status is the
            // command.
            line.options.emulate = DefaultEmulatorState(environment);
        } else if (word.starts_with("--emulate=")) {
            const std::string state = word.substr(std::string_view("--emulate=").size());
            if (state.empty()) {
                UsageError("--emulate= needs a state file");
            }
            // Resolved against the current folder now, so a later change of folder does not move
            // the state file.
            line.options.emulate = std::filesystem::absolute(state);
        } else if (is(word, "--trace")) {
            line.options.trace = std::filesystem::absolute(valueOf(at, "--trace"));
        } else if (is(word, "--lang")) {
            line.options.languageId = ParseLanguage(valueOf(at, "--lang"));
        } else if (word == "--json") {
            line.options.json = true;
        } else if (word == "--bus" || word == "--direct") {
            const Route route = word == "--bus" ? Route::Program : Route::Keyboard;
            // Repeating the same option is fine; only the two different ones clash, in either
            // order.
            if (line.options.route != Route::Automatic && line.options.route != route) {
                UsageError("--bus and --direct exclude each other");
            }
            line.options.route = route;
        } else if (word == "--help" || word == "-h") {
            line.help = true;
        } else if (word == "--version") {
            line.version = true;
        } else {
            // Options unknown here, such as --profile, stay among the words for the command to
            // read.
            line.words.push_back(word);
        }
    }
    return line;
}

// Gives nothing when the value is absent or ParseDword does not accept it. Unlike --lang, the
// number is not compared with kSupportedLanguageIds here.
std::optional<std::uint32_t> StoredLanguage(const CtlEnvironment& environment) {
    const CIniFile store =
        CIniFile::Load(environment.configHome / kLanguageStoreFile, kMaxSettingsIniBytes);
    const std::optional<std::string> value = store.Find(kLanguageStoreSection, kLanguageIdValue);
    return value ? ParseDword(*value) : std::nullopt;
}

// The program's language texts for the length of one command.
class CInstalledTexts {
public:
    // --lang goes before the stored choice. With neither, store_ gets no language, and texts_ has
    // only the system's language function to go by.
    CInstalledTexts(const CtlEnvironment& environment, std::optional<std::uint16_t> languageId)
        : texts_(environment.programFolder, &store_, environment.systemLanguageId) {
        const std::optional<std::uint32_t> chosen =
            languageId ? std::optional<std::uint32_t>(*languageId) : StoredLanguage(environment);
        if (chosen) {
            store_.WriteDword("", kLanguageIdValue, *chosen);
        }
        InstallLocalizedText(&texts_);
    }
    // Also runs when a command throws, so no pointer to the dead texts_ stays installed.
    ~CInstalledTexts() { InstallLocalizedText(nullptr); }
    // A copy's texts_ would still point to the store_ of the first object.
    CInstalledTexts(const CInstalledTexts&) = delete;
    CInstalledTexts& operator=(const CInstalledTexts&) = delete;

private:
    // Must stay declared before texts_, which holds its address: members are destroyed in reverse
    // order, so the store outlives its user.
    CMemorySettingsStore store_; // a choice made here stays in memory
    CLocalizedText texts_;
};

// The name must match exactly. The pointer leads into the static table and stays valid; it is null
// for an unknown name.
const CommandRow* FindCommand(std::string_view name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [name](const CommandRow& row) { return row.name == name; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

std::string_view HelpOf(std::string_view command) {
    return CommandHelp(command == "colors" ? "colours" : command);
}

// The per-user folder holds files the program trusts; one that another user owns or may
// write into is not used.
void RefuseUnsafeUserFolder(const std::filesystem::path& dataHome,
                            const std::filesystem::path& userFolder) {
    if (dataHome.empty()) {
        Fail("cannot find your home folder: HOME is not set and the password database names none");
    }
    if (IsFolderUnsafeForThisUser(userFolder)) {
        Fail(userFolder.string() +
             " belongs to another user or may be written by others; it is not used (it must be "
             "your own folder, for example of mode 0700)");
    }
}

int Run(std::span<const std::string> arguments, const CtlEnvironment& environment, std::istream& in,
        std::ostream& out, std::ostream& err) {
    // Option errors are thrown from here, so a bad --lang fails even beside --version or --help.
    const CommandLine line = ParseGlobalOptions(arguments, environment);
    if (line.version) {
        out << kProgramName << " " << kTesselixVersion << '\n';
        return kExitSuccess;
    }
    // Copied because the help branch removes the first word while line is const.
    std::vector<std::string> words = line.words;
    if (!words.empty() && words.front() == "help") {
        words.erase(words.begin());
        if (words.empty()) {
            out << MainHelp();
            return kExitSuccess;
        }
        const std::string_view help = HelpOf(words.front());
        if (help.empty()) {
            UsageError("unknown command '" + words.front() + "'; see tesselixctl --help");
        }
        out << help;
        return kExitSuccess;
    }
    if (words.empty()) {
        if (line.help) {
            out << MainHelp();
            return kExitSuccess;
        }
        UsageError("no command given; see tesselixctl --help");
    }
    const CommandRow* command = FindCommand(words.front());
    if (command == nullptr) {
        UsageError("unknown command '" + words.front() + "'; see tesselixctl --help");
    }
    // Help is answered before the folder check below, so it works without a usable home folder.
    if (line.help) {
        out << HelpOf(command->name);
        return kExitSuccess;
    }
    RefuseUnsafeUserFolder(environment.dataHome, environment.dataHome / kPerUserFolderName);
    // Must live until the command has returned, since its destructor takes the language texts
    // away.
    CInstalledTexts texts(environment, line.options.languageId);
    CtlContext context{environment, line.options, in, out, err, CStderrPrompt(err)};
    // words is not empty here, so subspan(1) is valid; it is empty for a command without
    // arguments.
    command->run(context, CommandWords(words).subspan(1));
    return kExitSuccess;
}

} // namespace

CtlEnvironment ProcessEnvironment() {
    CtlEnvironment environment;
    std::error_code error;
    // Without /proc the folder stays unknown (empty): the device library is then not
    // loaded at all rather than looked for in the current folder.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.is_absolute()) {
        environment.programFolder = executable.parent_path();
    }
    environment.dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");
    environment.configHome = XdgFolder("XDG_CONFIG_HOME", ".config");
    // Stores the function itself; the system's language is not asked for here.
    environment.systemLanguageId = SystemDefaultLanguageId;
    return environment;
}

int RunCtl(std::span<const std::string> arguments, const CtlEnvironment& environment,
           std::istream& in, std::ostream& rawOut, std::ostream& rawErr) {
    // Nothing reaches the terminal raw: names and values from files and keyboards go
    // through with their control characters escaped.
    CControlEscapingBuffer outBuffer(rawOut);
    CControlEscapingBuffer errBuffer(rawErr);
    // Declared outside the try block because the handlers below still print through err.
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    try {
        return Run(arguments, environment, in, out, err);
    } catch (const CtlError& error) {
        // CtlError must be caught before std::exception, its base, or its exit code would be lost.
        // An empty message means that the line is already out.
        if (error.what()[0] != '\0') {
            PrintErrorLine(err, error.what());
        }
        return error.ExitCode();
    } catch (const std::bad_alloc&) {
        PrintErrorLine(err, "out of memory");
    } catch (const std::exception& error) {
        PrintErrorLine(err, std::string("unexpected failure: ") + error.what());
    } catch (...) {
        PrintErrorLine(err, "unexpected failure");
    }
    // The three handlers above that do not return end here, with code 1.
    return kExitFailure;
}

} // namespace tesselix::ctl
