/*
 * Drives the control tool's rules command and checks its text output, its JSON and its exit codes.
 * Each test builds one rules file, through successive commands or by writing it directly, so later
 * expectations depend on the calls before them. Exit code 2 is expected for a wrongly worded
 * command, and 1 for a well-formed one that could not do its work in full.
 */
#include "tests/tools/ctl/CtlFixture.h"

#include <fstream>

namespace tesselix::ctl::test {
namespace {

class CtlRulesTest : public CtlTest {
protected:
    std::filesystem::path RulesFile() const { return UserFolder() / "app-rules.toml"; }
};

TEST_F(CtlRulesTest, AddTestListAndRemoveKeepTheFile) {
    EXPECT_EQ(RunOk({"rules", "list"}).out,
              "fallback: previous\npaused: no\nno rules: automatic switching is off\n");
    RunOk({"rules", "add", "game", "3"});
    RunOk({"rules", "add", "Browser", "2", "--title", "*Video*"});
    RunOk({"rules", "add", "browser", "1"});
    RunOk({"rules", "add", "GAME", "1"}); // replaces
    RunOk({"rules", "fallback", "2"});
    // The rule added as GAME took the place of game at number 1: the first spelling stays and the
    // profile goes from 3 to 1.
    EXPECT_EQ(RunOk({"rules", "test", "game"}).out, "rule 1: game -> profile 1\n");
    // Rules 2 and 3 both fit this window and the lower number wins. The pattern *Video* matches "A
    // video", so case does not count.
    EXPECT_EQ(RunOk({"rules", "test", "browser", "--title", "A video"}).out,
              "rule 2: Browser (title *Video*) -> profile 2\n");
    EXPECT_EQ(RunOk({"rules", "test", "browser", "--title", "News"}).out,
              "rule 3: browser -> profile 1\n");
    EXPECT_EQ(RunOk({"rules", "test", "foot"}).out, "no rule matches: fallback 2\n");
    EXPECT_EQ(RunOk({"rules"}).out, "fallback: 2\npaused: no\n1. game -> profile 1\n"
                                    "2. Browser (title *Video*) -> profile 2\n"
                                    "3. browser -> profile 1\n");

    EXPECT_EQ(RunOk({"rules", "remove", "browser", "--title", "*video*"}).out, "removed 1 rule\n");
    RunOk({"rules", "pause", "on"});
    const JsonValue json = RunJson({"rules", "list"});
    EXPECT_TRUE(json["paused"].boolean);
    EXPECT_EQ(json["fallback"].Utf8(), "2");
    ASSERT_EQ(json["rules"].items.size(), 2u);
    // With the titled rule gone, the plain browser rule moves from number 3 to index 1.
    EXPECT_EQ(json["rules"][1]["app"].Utf8(), "browser");
    EXPECT_EQ(json["rules"][0]["profile"].Int(), 1);
    EXPECT_EQ(Run({"rules", "remove", "nothing"}).exitCode, 1);
}

TEST_F(CtlRulesTest, WrongWordsChangeNothing) {
    RunOk({"rules", "add", "game", "3"});
    const auto before = Files();
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"rules", "add", "game", "4"},
             {"rules", "add", "", "1"},
             {"rules", "add", "game"},
             {"rules", "fallback", "back"},
             {"rules", "pause", "maybe"},
             {"rules", "shuffle"},
             {"rules", "remove", "game", "--colour", "red"},
         }) {
        EXPECT_EQ(Run(line).exitCode, 2) << line[1];
    }
    EXPECT_EQ(Files(), before);
}

TEST_F(CtlRulesTest, FileWithFaultsIsListedButNotRewritten) {
    std::filesystem::create_directories(UserFolder());
    const std::string text = "[[rule]]\napp = \"game\"\nprofile = 2\n[[rule]]\napp = \"x\"\n"
                             "profile = 9\n";
    std::ofstream(RulesFile()) << text;
    const RunResult listed = Run({"rules", "list"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.out.find("1. game -> profile 2"), std::string::npos);
    EXPECT_NE(listed.err.find("app-rules.toml:6: profile must be a profile 1 to 3"),
              std::string::npos)
        << listed.err;
    // Even a sound new rule is refused here, since writing back just the rules that could be read
    // would lose the faulty entry.
    EXPECT_EQ(Run({"rules", "add", "other", "1"}).exitCode, 1);
    std::ifstream in(RulesFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
}

} // namespace
} // namespace tesselix::ctl::test
