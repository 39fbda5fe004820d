#include "core/base/FileIo.h"
#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Errors.h"

#include <gmock/gmock.h>
#include <sstream>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

constexpr int kKeyMapBytes = 3 * static_cast<int>(kKeyMapSize);

// A failing command prints exactly one line, on stderr, and nothing on stdout.
void ExpectOneErrorLine(const RunResult& result, int exitCode, const std::string& message) {
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(message));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.starts_with("tesselixctl: ")) << result.err;
}

class CtlErrorsTest : public CtlTest {
protected:
    void SetUp() override {
        // A keyboard with a macro, a cache file and the user lighting files.
        RunOk({"macros", "import", "-"}, "macro \"Only\"\n press A\nend\n");
        RunOk({"keys", "assign", "A", "b"});
    }
};

TEST_F(CtlErrorsTest, BadInputIsOneLineAndWritesNothing) {
    std::string tooLong = "macro \"a\"\n";
    for (int i = 0; i < 2000; ++i) {
        tooLong += " press A\n";
    }
    tooLong += "end\n";
    const std::string tooLongFile = WriteFile("too-long.txt", tooLong + tooLong).string();
    const std::string badMacros =
        WriteFile("bad.txt", "macro \"a\"\n press A\n wait 15\nend\n").string();
    std::string damaged(40000, '\0');
    const std::string damagedFile = WriteFile("damaged.tpx", damaged).string();
    const std::string missingFolder = (dir_ / "no" / "such" / "trace.log").string();

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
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
    };
    const auto before = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ExpectOneErrorLine(Run(c.arguments), c.exitCode, c.message);
        EXPECT_TRUE(Files() == before) << "something was written";
    }
}

TEST_F(CtlErrorsTest, NoKeyboardIsExitCodeThree) {
    ::setenv("DEVPIPE_EMULATE_DETACHED", "1", 1);
    const auto before = Files();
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
    const std::filesystem::path programFolder = environment_.programFolder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_.programFolder = c.programFolder;
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in;
        std::vector<std::string> words = c.arguments;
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
    std::filesystem::permissions(UserFolder(), static_cast<std::filesystem::perms>(0777));
    ExpectOneErrorLine(Run({"status"}), kExitFailure, "may be written by others");
    std::filesystem::permissions(UserFolder(), static_cast<std::filesystem::perms>(0700));
    EXPECT_EQ(ReadWholeFile(backup), "not a keyboard");
    EXPECT_EQ(ReadWholeFile(victim), "someone else's");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

TEST_F(CtlErrorsTest, AKeyboardThatStopsAnsweringEndsTheCommandAtOnce) {
    const EmulatorControls emulator = LookUpEmulatorControls();
    ASSERT_NE(emulator.injectFault, nullptr);
    struct Case {
        std::vector<std::string> arguments;
        int fault;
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
            CEmulatorProbe probe(StateFile());
            keyMaps = probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes);
            parameters = probe.Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 126);
        }
        const auto files = Files();
        environment_.onKeyboardReady = [&] { emulator.injectFault(c.fault, c.skip, c.count, 0); };
        ExpectOneErrorLine(Run(c.arguments), c.exitCode, c.message);
        environment_.onKeyboardReady = nullptr;
        CEmulatorProbe probe(StateFile());
        EXPECT_EQ(probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes), keyMaps);
        // After the refused BeginAccess the write itself was never sent, although the
        // keyboard would have taken it.
        EXPECT_EQ(probe.Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 126), parameters);
        EXPECT_TRUE(Files() == files);
    }
}

} // namespace
} // namespace tesselix::ctl::test
