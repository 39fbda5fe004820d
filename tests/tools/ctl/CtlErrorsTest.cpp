/*
 * Runs tesselixctl commands that have to fail against an emulated keyboard, and checks the exit
 * code, the message and that nothing was changed on the way. The fixture first stores a macro and
 * an assignment, so a stray write has something to disturb. The tests mostly prepare their inputs,
 * take a snapshot with Files(), run the command and compare again; the snapshot has to follow the
 * preparation, or the test's own files would count as changes. Single failures go through
 * ExpectOneErrorLine, while files with many faults are checked for the order, the cap and the
 * total of the lines printed.
 */
#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/profiles/ProfileFile.h"
#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Errors.h"

#include <gmock/gmock.h>
#include <sstream>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

// The length of the three profiles' key maps together, so that one probe read covers them and a
// change in a profile the command did not name is noticed too.
constexpr int kKeyMapBytes = 3 * static_cast<int>(kKeyMapSize);

// A failing command prints exactly one line, on stderr, and nothing on stdout.
void ExpectOneErrorLine(const RunResult& result, int exitCode, const std::string& message) {
    // These are EXPECT checks, so a mismatch is recorded and the caller goes on. Tests that loop
    // over cases, or that have a setting to put back afterwards, rely on this.
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(message));
    // Counting line ends catches a second message after the right one, which the substring check
    // above would let pass.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("tesselixctl: ")) << result.err;
}

// SetUp runs before each test here, so the tests start from the same keyboard and can run in any
// order.
class CtlErrorsTest : public CtlTest {
protected:
    void SetUp() override {
        // A keyboard with a macro, a cache file and the user lighting files.
        RunOk({"macros", "import", "-"}, "macro \"Only\"\n press A\nend\n");
        // A holds b from here on, so a later `keys assign A c` that slipped through in spite of
        // its error would show as a real change.
        RunOk({"keys", "assign", "A", "b"});
    }
};

// The cases run one after another on the same keyboard and folder and are compared with one
// snapshot. That works because none of them may write: the first that does makes the later ones
// fail as well, so read the earliest failure first.
TEST_F(CtlErrorsTest, BadInputIsOneLineAndWritesNothing) {
    // One macro of 2000 presses is just within the limit of 2000 actions. The file holds it twice,
    // 4000 actions in all, so it is refused for the memory the macros need together and not for
    // the length of either.
    std::string tooLong = "macro \"a\"\n";
    for (int i = 0; i < 2000; ++i) {
        tooLong += " press A\n";
    }
    tooLong += "end\n";
    const std::string tooLongFile = WriteFile("too-long.txt", tooLong + tooLong).string();
    // The bad wait stands on the third line of the text, the line number the message has to give.
    // The same file serves as the input of `dump` that is not a profile file.
    const std::string badMacros =
        WriteFile("bad.txt", "macro \"a\"\n press A\n wait 15\nend\n").string();
    std::string damaged(40000, '\0');
    const std::string damagedFile = WriteFile("damaged.tpx", damaged).string();
    // Neither folder above the trace file exists, so the file cannot be created.
    const std::string missingFolder = (dir_ / "no" / "such" / "trace.log").string();
    // 2 MiB, twice the limit of 1024 KiB. In TOML a line of # is a comment, so for `apply` the
    // size is the one thing wrong with it.
    const std::string huge(2 * 1024 * 1024, '#');
    const std::string hugeFile = WriteFile("huge.toml", huge).string();
    // Links in a folder that others may write: whoever planted them, none is written through
    // (as root, one of them is given to another user), and nothing appears at their targets.
    const std::filesystem::path shared = dir_ / "shared";
    std::filesystem::create_directory(shared);
    const std::filesystem::path victim = WriteFile("victim.tpx", "the user's own");
    // This link leads to a file that exists and could be overwritten. The two below lead to a path
    // that does not exist, where following the link would create a file. Both ways of writing
    // through a link are covered.
    std::filesystem::create_symlink(victim, shared / "backup.tpx");
    std::filesystem::create_symlink(dir_ / "created-through-a-link", shared / "export.toml");
    std::filesystem::create_symlink(dir_ / "created-through-a-link", shared / "macros.txt");
    // lchown changes the owner of the link itself and leaves the file it points to alone. Without
    // root it fails, which is fine: the link then still lies in a folder others may write, so it
    // is refused either way and the result is ignored.
    [[maybe_unused]] const int given = ::lchown((shared / "backup.tpx").c_str(), 65534, 65534);
    // Anyone may create files here, and the sticky bit keeps users from removing each other's, as
    // in /tmp.
    std::filesystem::permissions(shared, static_cast<std::filesystem::perms>(01777));
    // The message names both reasons at once, so the same text is expected whether or not the test
    // runs as root.
    const std::string linkProblem = "it is a symbolic link that another user owns, or that lies "
                                    "in a folder others may write";

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
        // What the command reads from standard input; empty for the cases that leave it out.
        std::string input = {};
    };
    // A wrong word or value on the command line exits with kExitUsage, even when it takes the
    // keyboard to know it, such as a macro number it does not hold. Unusable files, bad input text
    // and a keyboard in the wrong mode exit with kExitFailure. Code 65601 is 65536 + 65: cut to 16
    // bits it would quietly become key 65, so it has to be refused as it was written.
    const Case cases[] = {
        {{"frobnicate"}, kExitUsage, "unknown command 'frobnicate'"},
        {{}, kExitUsage, "no command given"},
        {{"status", "--verbose"}, kExitUsage, "unknown option --verbose"},
        {{"--lang", "xx", "status"}, kExitUsage, "unknown language 'xx'"},
        {{"profile", "4"}, kExitUsage, "the profile must be a number from 1 to 3, not '4'"},
        {{"keys", "show", "--profile", "0"}, kExitUsage, "--profile must be a number from 1 to 3"},
        {{"keys", "assign", "Nokey", "b"}, kExitUsage, "unknown key 'Nokey'"},
        {{"keys", "assign", "A", "Nokey"}, kExitUsage, "unknown key or action 'Nokey'"},
        {{"keys", "assign", "F13", "b"}, kExitUsage, "this keyboard has no key 'F13'"},
        {{"keys", "assign", "A", "macro:9"}, kExitUsage, "there is no macro 9"},
        {{"keys", "assign", "A", "b", "--cycles", "2"}, kExitUsage, "--cycles goes with a macro"},
        {{"keys", "assign", "A", "macro:1", "--cycles", "256"}, kExitUsage, "--cycles must be"},
        {{"keys", "wipe"}, kExitUsage, "unknown keys command 'wipe'"},
        {{"lighting", "set"}, kExitUsage, "needs at least one change"},
        {{"lighting", "set", "--effect", "Disco"}, kExitUsage, "unknown effect 'Disco'"},
        {{"lighting", "set", "--effect", "19"}, kExitUsage, "not one Tesselix can choose"},
        {{"lighting", "set", "--brightness", "5"}, kExitUsage, "--brightness must be"},
        {{"lighting", "set", "--speed", "-1"},
         kExitUsage,
         "--speed must be a number from 0 to 4, not '-1'"},
        {{"lighting", "set", "--color", "12345"}, kExitUsage, "--color must be a colour RRGGBB"},
        {{"lighting", "set", "--direction", "north"}, kExitUsage, "--direction must be"},
        {{"lighting", "set", "--multicolor", "maybe"},
         kExitUsage,
         "--multicolor must be on or off"},
        {{"lighting", "set", "--report-rate", "0"}, kExitUsage, "--report-rate must be"},
        {{"colours", "mode", "10"}, kExitUsage, "the mode must be a number from 0 to 9"},
        {{"colours", "paint", "G1", "FF0000"}, kExitUsage, "the G keys share one light"},
        {{"colours", "paint", "W", "red"}, kExitUsage, "the colour must be a colour RRGGBB"},
        {{"colours", "paint", "W", "FF0000", "--profile", "1"},
         kExitFailure,
         "profile 1 does not use per-key lighting"},
        {{"macros", "show", "7"}, kExitUsage, "there is no macro 7"},
        {{"macros", "delete", "Nope"}, kExitUsage, "there is no macro named 'Nope'"},
        {{"macros", "import", badMacros}, kExitFailure, "bad.txt: line 3: wait takes milliseconds"},
        {{"macros", "import", tooLongFile}, kExitFailure, "do not fit into the keyboard's memory"},
        {{"macros", "import", (dir_ / "absent.txt").string()}, kExitFailure, "cannot read"},
        {{"restore", damagedFile}, kExitFailure, "not a valid profile file or is damaged"},
        {{"validate", (dir_ / "absent.tpx").string()}, kExitFailure, "no such file"},
        {{"dump", badMacros}, kExitFailure, "is not a profile file"},
        {{"--trace", missingFolder, "status"}, kExitFailure, "cannot write the trace file"},
        // Values that would be cut or become another key are refused with their line.
        {{"macros", "import", "-"},
         kExitFailure,
         "<stdin>: line 2: the keyboard cannot play 'code:65535' in a macro",
         "macro \"a\"\n press code:65535\nend\n"},
        {{"macros", "import", "-"},
         kExitFailure,
         "line 3: unknown key 'code:65601'",
         "macro \"a\"\n press A\n release code:65601\nend\n"},
        {{"macros", "import", "-"},
         kExitFailure,
         "line 2: the keyboard cannot play 'code:0' in a macro",
         "macro \"a\"\n press code:0\nend\n"},
        // Input is measured before it is read whole.
        {{"apply", hugeFile}, kExitFailure, "huge.toml is larger than 1024 KiB"},
        {{"apply", "-"}, kExitFailure, "the standard input is larger than 1024 KiB", huge},
        {{"macros", "import", hugeFile}, kExitFailure, "huge.toml is larger than 1024 KiB"},
        {{"macros", "import", "-"}, kExitFailure, "the standard input is larger", huge},
        // Writes never go through a link that someone else could have planted.
        {{"backup", (shared / "backup.tpx").string()},
         kExitFailure,
         "cannot write " + (shared / "backup.tpx").string() + ": " + linkProblem},
        {{"export", (shared / "export.toml").string()}, kExitFailure, linkProblem},
        {{"macros", "export", (shared / "macros.txt").string()}, kExitFailure, linkProblem},
    };
    // Taken once the input files, the links and the folder's permissions are in place, so none of
    // these counts as a change.
    const auto before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ExpectOneErrorLine(Run(c.arguments, c.input), c.exitCode, c.message);
        EXPECT_TRUE(Files() == before) << "something was written";
    }
    // Checked apart from the snapshot, at the far end of the links: the existing file keeps its
    // text, and the missing one was not created.
    EXPECT_EQ(ReadWholeFile(victim), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "created-through-a-link"));
}

// A profile file whose structure is sound but whose values the tool never makes is refused
// by restore and validate, naming each key or macro and its value; nothing is written.
TEST_F(CtlErrorsTest, RestoreRefusesValuesOutOfRangeNamingTheKeyAndTheValue) {
    // Each case starts from a fresh default configuration and spoils it in memory. The file is
    // then saved in the normal way, so its structure is valid and the values alone are at fault.
    struct Case {
        const char* what;
        std::function<void(Configuration&)> spoil;
        std::vector<std::string> lines; // each on a line of stderr, in this order
    };
    // Builds a change to one key. The area is the profile counted from 0 and the index is the key
    // code, so key(2, 30, ...) is reported as "profile 3, key A". The inner lambda copies its
    // captures because it runs long after this call has returned.
    const auto key = [](std::size_t area, std::size_t index, std::uint16_t kind,
                        std::uint32_t value) {
        return [=](Configuration& configuration) {
            configuration.image->areas[area][index] = KeyRecord{.kind = kind, .value = value};
        };
    };
    // Builds a macro that claims the given number of actions but fills at most kMaxMacroActions of
    // them. A count of 2001 can thus be stated in the record without writing past its entries. The
    // actions alternate press (0) and release (1) of A.
    const auto macroOf = [](std::uint16_t number, std::size_t actions) {
        MacroRecord macro;
        SetMacroName(macro, u"Long");
        macro.number = number;
        macro.cycles = 1;
        macro.actionCount = static_cast<std::uint16_t>(actions);
        for (std::size_t a = 0; a < std::min(actions, kMaxMacroActions); ++a) {
            macro.actions[a] = {0, 30, static_cast<std::uint16_t>(a % 2)};
        }
        return macro;
    };
    // Makes a macro with a single action the only one in the configuration. It is number 4 and not
    // 1, so a message that gave its position in the list in place of its number would fail.
    const auto macroAction = [](std::uint16_t code, std::uint16_t kind, std::uint32_t delay = 0) {
        return [=](Configuration& configuration) {
            MacroRecord macro;
            SetMacroName(macro, u"Bad");
            macro.number = 4;
            macro.cycles = 1;
            macro.actionCount = 1;
            macro.actions[0] = {delay, code, kind};
            configuration.macros.Replace({macro});
        };
    };
    const int f5 = 63;
    // Function values are stored from 0 and reported from 1: 200 is printed as 201, and 0xFFFFFFFF
    // as 4294967296, which comes out right only if the 1 is added in more than 32 bits. Multimedia
    // values are printed as stored. Key code 65536 + 48 would turn into 48 if it were cut to 16
    // bits before the check.
    const Case cases[] = {
        {"function index 201",
         key(0, f5, kKeyKindFunction, 200),
         {"profile 1, key F5: built-in function 201 (valid: 1 to 11)"}},
        {"function index past 32 bits",
         key(1, f5, kKeyKindFunction, 0xFFFFFFFF),
         {"profile 2, key F5: built-in function 4294967296 (valid: 1 to 11)"}},
        {"a missing macro",
         key(2, 30, kKeyKindMacro, 9),
         {"profile 3, key A: macro 9, which the file does not hold"}},
        {"an unknown key code",
         key(0, 30, kKeyKindKey, 400),
         {"profile 1, key A: key code 400, which the keyboard cannot send"}},
        {"a key code past 16 bits",
         key(0, 30, kKeyKindKey, 65536 + 48),
         {"profile 1, key A: key code 65584, which the keyboard cannot send"}},
        {"a multimedia index past the list",
         key(0, 30, kKeyKindMultimedia, 18),
         {"profile 1, key A: multimedia function 18 (valid: 0 to 17)"}},
        {"an unknown kind", key(0, 30, 9, 0), {"profile 1, key A: assignment kind 9"}},
        {"a macro playing code 65535",
         macroAction(65535, kMacroKeyPressed),
         {"macro 4 \"Bad\": action 1: key code 65535, which the keyboard cannot play"}},
        {"a macro action of kind 7",
         macroAction(30, 7),
         {"macro 4 \"Bad\": action 1: kind 7 (valid: 0 press, 1 release)"}},
        {"a delay past what the keyboard holds",
         macroAction(30, kMacroKeyPressed, 40960),
         {"macro 4 \"Bad\": action 1: delay 40960 ms (valid: 0 to 40950)"}},
        {"a delay of 32 bits",
         macroAction(30, kMacroKeyReleased, 0xFFFFFFFF),
         {"macro 4 \"Bad\": action 1: delay 4294967295 ms (valid: 0 to 40950)"}},
        {"a key that plays the macro numbered 0",
         [&](Configuration& configuration) {
             // Key A plays macro 0 and the file does hold a macro 0, so looking it up is not what
             // fails; the number itself is out of range.
             configuration.macros.Replace({macroOf(0, 2)});
             key(0, 30, kKeyKindMacro, 0)(configuration);
         },
         {"macro 0 \"Long\": number 0 (valid: 1 to 100)"}},
        {"a macro of 2001 actions",
         [&](Configuration& configuration) {
             configuration.macros.Replace({macroOf(4, kMaxMacroActions + 1)});
         },
         {"macro 4 \"Long\": 2001 actions (at most 2000)"}},
        {"several, in file order",
         [&](Configuration& configuration) {
             // Stored 11 is function 12, the first past the valid 1 to 11. Together with the
             // missing macro in profile 3 this gives two faults whose order can be checked.
             key(0, f5, kKeyKindFunction, 11)(configuration);
             key(2, 30, kKeyKindMacro, 0)(configuration);
         },
         {"profile 1, key F5: built-in function 12", "profile 3, key A: macro 0,"}},
    };
    const std::string file = (dir_ / "spoiled.tpx").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration configuration;
        ASSERT_TRUE(CreateDefaultImage(configuration));
        c.spoil(configuration);
        // Saving has to accept the bad values, as the range check under test belongs to the
        // commands that read the file.
        ASSERT_TRUE(SaveProfileFile(configuration, file, true));
        const auto before = Files();
        // Both commands must give the same lines, so a file that `validate` passes is not refused
        // for its values by `restore`.
        for (const char* command : {"restore", "validate"}) {
            const RunResult result = Run({command, file});
            EXPECT_EQ(result.exitCode, kExitFailure);
            EXPECT_EQ(result.out, "");
            std::size_t at = 0;
            for (const std::string& line : c.lines) {
                // Each search starts where the previous line was found, which enforces the order.
                // Once a line is missing, the position is npos and the lines after it are reported
                // missing too.
                at = result.err.find("tesselixctl: " + file + ": " + line, at);
                EXPECT_NE(at, std::string::npos) << line << "\n" << result.err;
            }
            EXPECT_THAT(result.err, HasSubstr("out of range in " + file + "; nothing was written"));
            EXPECT_TRUE(Files() == before) << "something was written";
        }
    }

    // The longest pause the keyboard holds is no fault.
    Configuration longest;
    ASSERT_TRUE(CreateDefaultImage(longest));
    // 40950 ms is the upper end of the valid range, against 40960 in the refused case above. The
    // pair pins the limit from both sides.
    macroAction(30, kMacroKeyPressed, 40950)(longest);
    ASSERT_TRUE(SaveProfileFile(longest, file, true));
    EXPECT_EQ(Run({"validate", file}).exitCode, 0);

    // The longest macro the tool makes is within range.
    Configuration configuration;
    ASSERT_TRUE(CreateDefaultImage(configuration));
    // 2000 actions, one fewer than the refused case above.
    configuration.macros.Replace({macroOf(4, kMaxMacroActions)});
    ASSERT_TRUE(SaveProfileFile(configuration, file, true));
    EXPECT_THAT(RunOk({"validate", file}).out, HasSubstr("a valid profile file with 1 macros"));

    // Many faults: the first 20 and a count.
    ASSERT_TRUE(CreateDefaultImage(configuration));
    // Takes out the long macro of the step before, so the 30 keys below are what is left to
    // report.
    configuration.macros.Replace({});
    for (std::size_t index = 1; index <= 30; ++index) {
        configuration.image->areas[0][index] = KeyRecord{.kind = kKeyKindFunction, .value = 99};
    }
    ASSERT_TRUE(SaveProfileFile(configuration, file, true));
    const RunResult result = Run({"restore", file});
    // 20 faults, the line about the 10 left out and the closing total of 30 make 22 lines.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 22) << result.err;
    EXPECT_THAT(result.err, HasSubstr("... and 10 more values out of range, not shown\n"));
    EXPECT_THAT(result.err, HasSubstr("30 values are out of range"));
}

// Names and values from files reach the terminal with their control characters escaped:
// a text key's text in `dump`, a TOML key echoed in an error.
TEST_F(CtlErrorsTest, ControlCharactersFromFilesNeverReachTheTerminalRaw) {
    Configuration configuration;
    ASSERT_TRUE(CreateDefaultImage(configuration));
    // The kind alone marks A as a text key; the text itself is kept in a separate table, under the
    // entry that EntryOf gives for the same profile and key.
    configuration.image->areas[0][30].kind = kKeyKindText;
    // ESC ]0; up to BEL sets a terminal's window title, U+009B is the one-character form of ESC [,
    // and a carriage return lets later text overwrite the line. Printed raw, each would act on the
    // terminal instead of being shown.
    configuration.texts.Set(CKeyTextTable::EntryOf(0, 30), u"\x1b]0;owned\x07\u009b"
                                                           u"2J\rtext");
    const std::string file = (dir_ / "text.tpx").string();
    ASSERT_TRUE(SaveProfileFile(configuration, file, true));
    const RunResult dumped = RunOk({"dump", file});
    EXPECT_THAT(dumped.out, HasSubstr("(\\x1B]0;owned\\x07\\u009B2J\\x0Dtext)"));

    // The doubled backslashes put TOML escapes into the file, which itself is plain ASCII. The
    // control characters come into being when the file is parsed, so checking its raw bytes would
    // not find them.
    const std::string toml = WriteFile("title.toml", "\"\\u001b]0;owned\\u0007\" = 1\n"
                                                     "[profile.1.keys]\n"
                                                     "\"\\u009b31m\" = \"\\u001b[2J\"\n")
                                 .string();
    const RunResult applied = Run({"apply", toml});
    EXPECT_EQ(applied.exitCode, kExitFailure);
    EXPECT_THAT(applied.err, HasSubstr("unknown field '\\x1B]0;owned\\x07' at the top"));
    EXPECT_THAT(applied.err, HasSubstr("unknown key '\\u009B31m'"));
    for (const RunResult& result : {dumped, applied}) {
        for (const char raw : {'\x1b', '\x07', '\r'}) {
            // The character is printed as a number, so a failing test does not send it to the
            // terminal itself.
            EXPECT_EQ(result.out.find(raw), std::string::npos) << int{raw};
            EXPECT_EQ(result.err.find(raw), std::string::npos) << int{raw};
        }
        // U+009B is looked for as its two UTF-8 bytes, because the byte 9B alone can also be part
        // of a harmless character.
        EXPECT_EQ(result.out.find("\xC2\x9B"), std::string::npos);
        EXPECT_EQ(result.err.find("\xC2\x9B"), std::string::npos);
    }
}

// A file with a fault on every line is told about by its first 20 faults and a count.
TEST_F(CtlErrorsTest, ErrorOutputIsCappedAtTwentyProblemsAndACount) {
    std::string text = "[profile.1.keys]\n";
    for (int i = 0; i < 300; ++i) {
        text += "nokey" + std::to_string(i) + " = \"A\"\n";
    }
    const std::string file = WriteFile("many.toml", text).string();
    const RunResult result = Run({"apply", file});
    EXPECT_EQ(result.exitCode, kExitFailure);
    // 20 errors, the line about those not shown and the total: 22 lines.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 22) << result.err;
    EXPECT_THAT(result.err, HasSubstr(file + ":2: unknown key 'nokey0'"));
    EXPECT_THAT(result.err, HasSubstr(file + ":21: unknown key 'nokey19'\n"));
    // The first name past the cap. The search would also find nokey200 to nokey209.
    EXPECT_EQ(result.err.find("nokey20"), std::string::npos);
    EXPECT_THAT(result.err, HasSubstr("... and 280 more errors, not shown\n"));
    EXPECT_THAT(result.err, HasSubstr("300 errors in " + file + "; nothing was written"));
}

// The variable belongs to the whole test process, so it is removed again at the end; otherwise
// later tests in the same run would find no keyboard either.
TEST_F(CtlErrorsTest, NoKeyboardIsExitCodeThree) {
    ::setenv("DEVPIPE_EMULATE_DETACHED", "1", 1);
    const auto before = Files();
    // One command that reads and two that would write, so the exit code does not depend on what
    // was asked for.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"status"}, {"keys", "assign", "A", "c"}, {"lighting", "set", "--brightness", "1"}}) {
        ExpectOneErrorLine(Run(arguments), kExitNoKeyboard, "no keyboard is connected");
    }
    ::unsetenv("DEVPIPE_EMULATE_DETACHED");
    EXPECT_TRUE(Files() == before);
}

// The user's own files stay as they were when a command cannot use them, and the device
// library is never looked for outside the program's folder.
TEST_F(CtlErrorsTest, RefusesFilesItWouldDamageAndAnUnknownProgramFolder) {
    const std::filesystem::path backup = WriteFile("backup.tar", "not a keyboard");
    const std::filesystem::path victim = WriteFile("victim", "someone else's");
    const std::filesystem::path planted = dir_ / "trace.log";
    std::filesystem::create_symlink(victim, planted);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // Set for each case, because the last one needs it empty while the others must get past
        // that check to reach their own error.
        std::filesystem::path programFolder;
        std::string message;
    };
    const Case cases[] = {
        {"a state file that is another file",
         {"--emulate=" + backup.string(), "status"},
         environment_.programFolder,
         "is not a state file"},
        {"a trace file planted as a link",
         {"--trace", planted.string(), "status"},
         environment_.programFolder,
         "cannot write the trace file"},
        {"no program folder", {"status"}, {}, "own folder"},
    };
    // Kept because the loop overwrites the environment's folder and the `status` run after it
    // needs the real one.
    const std::filesystem::path programFolder = environment_.programFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_.programFolder = c.programFolder;
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in;
        std::vector<std::string> words = c.arguments;
        // RunCtl is called directly so that the first case can name its own state file. The other
        // cases get the usual one in front of their words.
        if (!words.front().starts_with("--emulate=")) {
            words.insert(words.begin(), "--emulate=" + StateFile().string());
        }
        RunResult result;
        result.exitCode = RunCtl(words, environment_, in, out, err);
        result.out = out.str();
        result.err = err.str();
        ExpectOneErrorLine(result, kExitFailure, c.message);
    }
    environment_.programFolder = programFolder;
    // With the program folder restored, the one thing wrong now is that others may write to the
    // user's folder. The mode is put back straight after the run.
    std::filesystem::permissions(UserFolder(), static_cast<std::filesystem::perms>(0777));
    ExpectOneErrorLine(Run({"status"}), kExitFailure, "may be written by others");
    std::filesystem::permissions(UserFolder(), static_cast<std::filesystem::perms>(0700));
    EXPECT_EQ(ReadWholeFile(backup), "not a keyboard");
    EXPECT_EQ(ReadWholeFile(victim), "someone else's");
    // The link is still a link, so it was not replaced by a fresh trace file, and the victim's
    // unchanged text shows that it was not followed.
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST_F(CtlErrorsTest, AKeyboardThatStopsAnsweringEndsTheCommandAtOnce) {
    const EmulatorControls emulator = LookUpEmulatorControls();
    // Stops here if the control is absent, since the hook below calls it through this pointer.
    ASSERT_NE(emulator.injectFault, nullptr);
    struct Case {
        std::vector<std::string> arguments;
        int fault;
        // How many frames pass undisturbed before the fault sets in. The next field is how many
        // frames it then strikes: 1000 far outlasts the three attempts, while 3 leaves the
        // keyboard answering again afterwards.
        int skip;
        int count;
        int exitCode;
        std::string message;
    };
    // `lighting set --profile 1` reads six frames (settings, BeginAccess, three parameter
    // blocks, EndAccess) before its first write.
    const Case cases[] = {
        {{"keys", "assign", "A", "c"},
         DEVPIPE_EMU_FAULT_DROP,
         0,
         1000,
         kExitFailure,
         "the keyboard failed at ReadDefaultKeyMap: no valid answer after three attempts"},
        {{"macros", "export", "-"},
         DEVPIPE_EMU_FAULT_ECHO_OTHER,
         2,
         1000,
         kExitFailure,
         "no valid answer after three attempts"},
        {{"lighting", "set", "--profile", "1", "--brightness", "1"},
         DEVPIPE_EMU_FAULT_STATUS_255,
         6,
         3,
         kExitFailure,
         "the keyboard failed at BeginAccess: the keyboard refused it (status 255)"},
        {{"keys", "assign", "A", "c"},
         DEVPIPE_EMU_FAULT_UNPLUG,
         1,
         1,
         kExitNoKeyboard,
         "the keyboard was disconnected at ReadDefaultKeyMap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Bytes keyMaps;
        Bytes parameters;
        {
            // The probe lives in its own block, so it is gone before the command opens the same
            // state file. A new one is made after the run to read the memory as the command left
            // it.
            CEmulatorProbe probe(StateFile());
            keyMaps = probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes);
            parameters = probe.Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 126);
        }
        const auto files = Files();
        // The fault is armed from within the command, so the skipped frames are counted from its
        // own conversation. For the lighting case, six frames pass and the seventh, the
        // BeginAccess that opens the write, is the first to be refused.
        environment_.onKeyboardReady = [&] { emulator.injectFault(c.fault, c.skip, c.count, 0); };
        ExpectOneErrorLine(Run(c.arguments), c.exitCode, c.message);
        // The hook refers to this case by reference, so it is cleared before the case goes out of
        // scope.
        environment_.onKeyboardReady = nullptr;
        CEmulatorProbe probe(StateFile());
        EXPECT_EQ(probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes), keyMaps);
        // After the refused BeginAccess the write itself was never sent, although the
        // keyboard would have taken it.
        EXPECT_EQ(probe.Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 126), parameters);
        // The files must match as well, so a failed command leaves no half-updated copy on disk.
        EXPECT_TRUE(Files() == files);
    }
}

} // namespace
} // namespace tesselix::ctl::test
