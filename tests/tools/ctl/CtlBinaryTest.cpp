/*
 * Runs the built command-line tool as a process of its own and checks what callers of such a
 * process meet: its exit code, what goes to stdout and what to stderr, the environment it obeys
 * and the files it leaves behind. The tests go through Exec, which builds one shell line, runs it
 * in the fixture's temporary folder and reads the redirected output back. Files put into that
 * folder before a call are there for the tool, and files from one call remain for the next call of
 * the same test.
 */
#include "core/base/FileIo.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ctl/JsonValue.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

struct Exit {
    // Stays -1 when there is no normal exit, a value outside the 0 to 255 a process can return.
    int code = -1;
    std::string out;
    std::string err;
};

// The built tesselixctl, run by a shell in a fresh folder with its own XDG folders.
class CtlBinaryTest : public ::testing::Test {
protected:
    Exit Exec(const std::string& arguments, const std::string& environment = "") {
        const std::string folder = dir_.Path().string();
        // The variables are set on the command line, so the test process keeps its own
        // environment. The caller's settings come after the fixed ones and can override them.
        // Arguments are left unquoted for the shell to split into words.
        const std::string command = "cd '" + folder +
                                    "' && env -u DEVPIPE_EMULATE -u DEVPIPE_TRACE " +
                                    "XDG_DATA_HOME='" + folder + "/data' XDG_CONFIG_HOME='" +
                                    folder + "/config' LANG=C LC_ALL= LC_MESSAGES= " + environment +
                                    " '" + TESSELIX_CTL_BINARY + "' " + arguments + " >out 2>err";
        const int status = std::system(command.c_str());
        Exit result;
        // std::system returns a wait status, not the exit code: on Linux, exit code 3 arrives as
        // 768 until WEXITSTATUS unpacks it.
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadWholeFile(dir_ / "out").value_or("");
        result.err = ReadWholeFile(dir_ / "err").value_or("");
        return result;
    }

    tesselix::test::TempDir dir_;
};

TEST_F(CtlBinaryTest, RunsAgainstTheEmulatedKeyboardWithJsonAndATrace) {
    const Exit status = Exec("--emulate --trace trace.log status --json");
    EXPECT_EQ(status.code, 0) << status.err;
    EXPECT_EQ(status.err, "");
    const auto json = ParseJson(status.out);
    // An assertion, because reading an empty optional below would be undefined.
    ASSERT_TRUE(json.has_value()) << status.out;
    EXPECT_EQ((*json)["keyboards"].Int(), 1);

    // The default state file lies in the per-user folder, seeded like the window seeds it.
    const auto userFolder = dir_ / "data" / "QD-731";
    EXPECT_TRUE(std::filesystem::exists(userFolder / "emulated-keyboard.state"));
    for (const char* file :
         {"UserDengColor_0.userd", "UserDengColor_1.userd", "UserDengColor_2.userd"}) {
        EXPECT_TRUE(std::filesystem::exists(userFolder / file)) << file;
    }
    // The relative trace path resolves to this folder because Exec changes into it first.
    const std::string trace = ReadWholeFile(dir_ / "trace.log").value_or("");
    EXPECT_THAT(trace, HasSubstr(" control out 04 "));
    EXPECT_THAT(trace, HasSubstr(" control in 04 "));
}

TEST_F(CtlBinaryTest, ExitCodesSayWhatWentWrong) {
    struct Case {
        std::string arguments;
        std::string environment;
        int code;
        std::string output; // expected on stdout for 0, on stderr otherwise
    };
    const Case cases[] = {
        {"--help", "", 0, "usage: tesselixctl"},
        {"help macros", "", 0, "wait MS"},
        {"keys --help", "", 0, "ACTION is one of"},
        {"--version", "", 0, "tesselixctl "},
        {"--emulate keys assign A b", "", 0, "A  B"},
        {"", "", 2, "no command given"},
        {"frobnicate", "", 2, "unknown command"},
        {"--emulate keys assign A Nokey", "", 2, "unknown key or action 'Nokey'"},
        {"--emulate status", "DEVPIPE_EMULATE_DETACHED=1", 3, "no keyboard is connected"},
        {"validate missing.tpx", "", 1, "no such file: missing.tpx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Exit result = Exec(c.arguments, c.environment);
        EXPECT_EQ(result.code, c.code) << result.err;
        if (c.code == 0) {
            EXPECT_THAT(result.out, HasSubstr(c.output));
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.out, "");
            // The prefix "tesselixctl: " is 13 characters long, so putting it before the rest of
            // the text equals the whole only if the message began with it.
            EXPECT_EQ(result.err, "tesselixctl: " + result.err.substr(13));
            EXPECT_THAT(result.err, HasSubstr(c.output));
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
        }
    }
}

TEST_F(CtlBinaryTest, NamesFollowTheStoredLanguageUnlessOneIsGiven) {
    const std::string store = "[General]\ndwLanguageId=1036\n";
    std::filesystem::create_directories(dir_ / "config");
    ASSERT_TRUE(WriteFileAtomically(dir_ / "config" / "QD-731.conf", store));

    const Exit french = Exec("--emulate keys assign Échap Espace");
    EXPECT_EQ(french.code, 0) << french.err;
    // Exec sets LANG=C, so the French names can only come from the stored language.
    EXPECT_EQ(french.out, "Échap  Espace\n");
    const Exit english = Exec("--emulate --lang en keys show");
    EXPECT_THAT(english.out, HasSubstr("Esc  "));
    EXPECT_THAT(english.out, HasSubstr("\nSpace  "));
    EXPECT_EQ(ReadWholeFile(dir_ / "config" / "QD-731.conf"), store) << "the choice is only read";
}

} // namespace
} // namespace tesselix::ctl::test
