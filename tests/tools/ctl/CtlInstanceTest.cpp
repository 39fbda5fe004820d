// tesselixctl through a running program: the same output and exit codes as the keyboard
// path, and the program's refusals mapped to the tool's exit codes.

#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Errors.h"

#include <gtest/gtest.h>

namespace tesselix::ctl::test {
namespace {

// A running program that keeps an active profile and refuses as it is told.
struct FakeProgram {
    // Counted from 1 to 3, so the matching entry in lighting is at active - 1.
    int active = 1;
    // Left at its default it counts as success, and calls take effect.
    CRunningInstance::Answer refusal;
    // Method names in call order, refused calls included. Reads through Lighting and
    // NumberProperty are not logged.
    std::vector<std::string> calls;
    // The braces give a size here, not an element: three empty value lists, one for each profile.
    std::vector<NamedScriptValues> lighting{3};
    NamedScriptValues lightingSet;
};

// Holds only a reference, because a new instance is made whenever the tool looks for the program.
// State that must survive from one run to the next lives in FakeProgram, which has to outlive the
// instance.
class CFakeInstance final : public CRunningInstance {
public:
    explicit CFakeInstance(FakeProgram& program) : program_(program) {}
    // The call is logged before the refusal is considered, so a test can tell a refused call from
    // one never made. A refused call leaves the active profile as it was.
    Answer Call(std::string_view method, const std::vector<ScriptValue>& arguments) override {
        program_.calls.push_back(std::string(method));
        if (!program_.refusal.Succeeded()) {
            return program_.refusal;
        }
        if (method == "SwitchProfile") {
            // A missing argument or one of another type throws here, so the tool must pass the
            // profile as a 64-bit integer.
            program_.active = static_cast<int>(std::get<std::int64_t>(arguments.at(0)));
        } else if (method == "NextProfile") {
            // Wraps within three profiles: 1 gives 2, 2 gives 3, and 3 gives 3 % 3 + 1 = 1.
            program_.active = program_.active % 3 + 1;
        }
        return {};
    }
    Answer CallWithValues(std::string_view method, const NamedScriptValues& values) override {
        program_.calls.push_back(std::string(method));
        program_.lightingSet = values;
        for (const auto& [name, value] : values) {
            // Only names already present in the active profile's list are updated. With the
            // initial empty lists nothing changes, so a test fills the list first.
            for (auto& [shownName, shown] : program_.lighting[program_.active - 1]) {
                if (shownName == name) {
                    // Values arrive as text and are shown as numbers: "1" becomes 1. Text that
                    // does not start with a number makes stoi throw, so this serves numeric
                    // settings only.
                    shown = std::int64_t{std::stoi(std::get<std::string>(value))};
                }
            }
        }
        return program_.refusal;
    }
    ConfigurationReply ApplyConfiguration(std::string_view, bool) override {
        program_.calls.push_back("ApplyConfiguration");
        return {program_.refusal, {}, false};
    }
    ExportReply ExportConfiguration() override {
        program_.calls.push_back("ExportConfiguration");
        return {program_.refusal, {}};
    }
    std::optional<std::vector<NamedScriptValues>> Lighting() override { return program_.lighting; }
    std::optional<std::int64_t> NumberProperty(std::string_view name) override {
        return name == "ActiveProfile" ? std::optional<std::int64_t>(program_.active)
                                       : std::nullopt;
    }

private:
    FakeProgram& program_;
};

class CtlInstanceTest : public CtlTest {
protected:
    // Affects later runs only, so tests take their direct results before calling it. All instances
    // made share program_.
    void RunWithProgram() {
        environment_.findRunningInstance = [this] {
            return std::make_unique<CFakeInstance>(program_);
        };
    }
    FakeProgram program_;
};

TEST_F(CtlInstanceTest, ProfilePrintsTheSameThroughTheProgramAsFromTheKeyboard) {
    // The direct runs move the keyboard to 3 and then on to 1. The fake starts at 1 and is taken
    // through the same two steps, so the outputs can be compared.
    const RunResult direct = RunOk({"profile", "3"});
    const RunResult directNext = RunOk({"profile", "next"});
    EXPECT_EQ(directNext.out, "active profile: 1\n") << "3 is followed by 1";

    RunWithProgram();
    program_.active = 1;
    const RunResult viaProgram = RunOk({"--bus", "profile", "3"});
    EXPECT_EQ(viaProgram.out, direct.out);
    EXPECT_EQ(viaProgram.err, direct.err);
    EXPECT_EQ(RunOk({"--bus", "profile", "next"}).out, directNext.out);
    EXPECT_EQ(program_.calls, (std::vector<std::string>{"SwitchProfile", "NextProfile"}));
    EXPECT_EQ(RunJson({"--bus", "profile"})["activeProfile"].Int(), 1);

    // --emulate names a keyboard: without --bus the tool talks to it, not to the program.
    program_.calls.clear();
    RunOk({"profile", "2"});
    EXPECT_TRUE(program_.calls.empty());
    // The keyboard went to profile 2 while the fake stayed at 1, so the two routes keep separate
    // state.
    EXPECT_EQ(program_.active, 1);
}

TEST_F(CtlInstanceTest, LightingPrintsTheSameThroughTheProgramAsFromTheKeyboard) {
    const RunResult direct = RunOk({"lighting", "show"});
    const JsonValue shown = RunJson({"lighting", "show"});
    RunWithProgram();
    // The fake is filled from the keyboard's own JSON, so equal output depends on the formatting
    // alone. The JSON keys colourChoice and reportRate become colour-choice and report-rate.
    program_.active = static_cast<int>(shown["profile"].Int());
    program_.lighting[program_.active - 1] = {
        {"effect", std::int64_t{shown["effect"].Int()}},
        {"brightness", std::int64_t{shown["brightness"].Int()}},
        {"speed", std::int64_t{shown["speed"].Int()}},
        {"direction", shown["direction"].Utf8()},
        {"color", shown["color"].Utf8()},
        {"multicolor", shown["multicolor"].boolean},
        {"colour-choice", shown["colourChoice"].Utf8()},
        {"report-rate", std::int64_t{shown["reportRate"].Int()}},
    };
    EXPECT_EQ(RunOk({"--bus", "lighting", "show"}).out, direct.out);

    const RunResult set = RunOk({"--bus", "lighting", "set", "--brightness", "1"});
    // The program receives just the option given, as the text typed.
    EXPECT_EQ(program_.lightingSet, (NamedScriptValues{{"brightness", std::string("1")}}));
    EXPECT_NE(set.out.find("brightness: 1\n"), std::string::npos) << set.out;

    // Checked as on the keyboard path, before the program is asked.
    program_.calls.clear();
    EXPECT_EQ(Run({"--bus", "lighting", "set", "--brightness", "9"}).exitCode, kExitUsage);
    // Picks a profile that is not active: 1 gives 2, 3 gives 1. Setting the lighting of such a
    // profile is a usage error.
    const int other = program_.active % 3 + 1;
    EXPECT_EQ(Run({"--bus", "lighting", "set", "--profile", std::to_string(other), "--speed", "1"})
                  .exitCode,
              kExitUsage);
    EXPECT_TRUE(program_.calls.empty());
}

TEST_F(CtlInstanceTest, TheProgramsRefusalsEndWithTheToolsExitCodes) {
    RunWithProgram();
    struct Case {
        CRunningInstance::Answer answer;
        int exitCode;
    };
    // The last case carries no call error, yet its second field makes it a failure too, so the
    // error code alone does not decide success.
    const std::vector<Case> cases = {
        {{CallError::InvalidArgument, false, "bad value"}, kExitUsage},
        {{CallError::NoKeyboard, false, "no keyboard"}, kExitNoKeyboard},
        {{CallError::UnappliedEdits, false, "apply first"}, kExitFailure},
        {{CallError::DeviceFailed, false, "the keyboard failed"}, kExitFailure},
        {{CallError::None, true, "timeout"}, kExitFailure},
    };
    for (const Case& c : cases) {
        program_.refusal = c.answer;
        const RunResult result = Run({"--bus", "profile", "2"});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.answer.reason;
        EXPECT_NE(result.err.find(c.answer.reason), std::string::npos) << result.err;
        // A refused command prints nothing on standard output, so its caller cannot mistake the
        // refusal for a result.
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
    // A wrong command line is refused before the program is asked.
    program_.calls.clear();
    // The refusal of the last case is still set and would give kExitFailure, so kExitUsage shows
    // that the tool rejected profile 4 itself.
    EXPECT_EQ(Run({"--bus", "profile", "4"}).exitCode, kExitUsage);
    EXPECT_TRUE(program_.calls.empty());
}

TEST_F(CtlInstanceTest, BusWithoutARunningProgramAndBothRoutesAreRefused) {
    // RunWithProgram is not called in this test, so there is no fake for --bus to reach.
    const RunResult none = Run({"--bus", "profile"});
    EXPECT_EQ(none.exitCode, kExitNoKeyboard);
    EXPECT_NE(none.err.find("not running"), std::string::npos) << none.err;
    // No program is running here either, yet the code is kExitUsage: the conflicting options count
    // before the absent program does.
    EXPECT_EQ(Run({"--bus", "--direct", "profile"}).exitCode, kExitUsage);
}

} // namespace
} // namespace tesselix::ctl::test
