/*
 * Interrupts macro imports on an emulated keyboard and checks what the cut command says, what the
 * next command says and whether finish completes the write. An uncut, traced import comes first:
 * its trace gives the frames to cut at, and the memory it leaves is the result that finish must
 * reproduce. Each case then restores the starting memory, injects its fault, and runs finish on
 * what is left. A second test puts an unreadable record in place and expects finish to remove it
 * without changing the keyboard memory compared here.
 */
#include "core/base/FileIo.h"
#include "core/profiles/WriteRecord.h"
#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Errors.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

// The snapshots cover the first 1134 bytes of the key map area and 512 of the macro area. A change
// beyond them goes unnoticed by the comparisons below.
constexpr int kKeyMapBytes = 3 * 378;
constexpr int kMacroBytes = 512;

class CtlFinishTest : public CtlTest {
protected:
    void SetUp() override {
        // The snapshot follows this import, so the starting state already holds a macro and a cut
        // import overwrites something.
        RunOk({"macros", "import", "-"}, "macro \"Old\"\n press B\nend\n");
        before_ = Keyboard();
    }

    // The probe lives for this call only, so its library session has ended and the environment
    // variable is restored before another command runs.
    std::pair<Bytes, Bytes> Keyboard() {
        CEmulatorProbe probe(StateFile());
        return {probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes),
                probe.Memory(DEVPIPE_EMU_AREA_MACROS, 0, kMacroBytes)};
    }
    // Only the two snapshot areas go back. The rest of the state file and the user folder carry
    // over, so a case relies on the finish of the previous one having left no write pending.
    void PutBack(const std::pair<Bytes, Bytes>& memory) {
        CEmulatorProbe probe(StateFile());
        probe.SetMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, memory.first);
        probe.SetMemory(DEVPIPE_EMU_AREA_MACROS, 0, memory.second);
    }
    // The places, among the frames sent, of the frames that write the macro area or a key
    // map.
    static std::vector<int> WriteFrames(const std::filesystem::path& trace) {
        // A missing trace reads as empty text and gives no writes, which the caller's size check
        // catches.
        std::istringstream lines(ReadWholeFile(trace).value_or(""));
        std::vector<int> writes;
        int frame = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("control out") == std::string::npos) {
                continue;
            }
            std::istringstream words(line);
            std::string word;
            // The empty body is intended: the loop leaves the seventh word in word, or the last
            // one of a shorter line.
            for (int i = 0; i < 7 && words >> word; ++i) {
            }
            if (word == "0a" || word == "08") {
                writes.push_back(frame);
            }
            // Other control frames advance the count too, since a fault is placed by its position
            // among them: seventh words 05, 0a, 08 give {1, 2}.
            ++frame;
        }
        return writes;
    }

    static constexpr const char* kNewMacros = "macro \"New\"\n press C\n release C\nend\n";
    std::pair<Bytes, Bytes> before_;
};

// An import that adds a macro writes the macro area: first under an empty header, then its
// first piece again with the real one (the key maps hold what they held, so none is sent).
// Cut at its first frame (unplugged or refused) and at its last, the command says what arrived; the
// next command says that the write did not finish and how to finish it; finish then leaves what an
// uncut import leaves.
TEST_F(CtlFinishTest, ACutImportIsToldAndFinishedByTheNamedCommand) {
    const auto trace = dir_ / "clean.trace";
    RunOk({"--trace", trace.string(), "macros", "import", "-"}, kNewMacros);
    const std::vector<int> writes = WriteFrames(trace);
    // Two writes at least, so that the first and the last are different frames to cut.
    ASSERT_GE(writes.size(), 2u);
    const auto intended = Keyboard();
    // If the import changed nothing, a finish that did nothing would pass the later comparison.
    ASSERT_NE(intended, before_);

    const EmulatorControls emulator = LookUpEmulatorControls();
    ASSERT_NE(emulator.injectFault, nullptr);
    struct Case {
        int frame; // the frame cut
        int fault;
        int exitCode;
        std::string told;
    };
    const Case cases[] = {
        {writes.front(), DEVPIPE_EMU_FAULT_UNPLUG, kExitNoKeyboard,
         "keyboard partly written: it holds none of it; it lacks the macro area (the keyboard "
         "was disconnected at WriteMacroArea"},
        {writes.front(), DEVPIPE_EMU_FAULT_STATUS_255, kExitFailure,
         "it lacks the macro area (the keyboard failed at WriteMacroArea: the keyboard refused "
         "it (status 255)"},
        {writes.back(), DEVPIPE_EMU_FAULT_UNPLUG, kExitNoKeyboard,
         "it holds none of it; it lacks the macro area"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.told);
        PutBack(before_);
        const int count = c.fault == DEVPIPE_EMU_FAULT_UNPLUG ? 1 : 3;
        // The lambda refers to c and count of this iteration, so the hook must be cleared before
        // they go away. Clearing it right after the cut also keeps the fault from being injected
        // into the commands that follow.
        environment_.onKeyboardReady = [&] { emulator.injectFault(c.fault, c.frame, count, 0); };
        const RunResult cut = Run({"macros", "import", "-"}, kNewMacros);
        environment_.onKeyboardReady = nullptr;
        EXPECT_EQ(cut.exitCode, c.exitCode);
        EXPECT_THAT(cut.err, HasSubstr(c.told));
        EXPECT_THAT(cut.err, HasSubstr("run 'tesselixctl finish' to finish the write"));
        EXPECT_EQ(std::count(cut.err.begin(), cut.err.end(), '\n'), 1) << cut.err;

        // Run and not RunOk: the command succeeds but warns, and RunOk demands an empty error
        // stream.
        const RunResult next = Run({"macros", "list"});
        EXPECT_EQ(next.exitCode, kExitSuccess);
        EXPECT_THAT(next.err, HasSubstr("an earlier write to the keyboard did not finish"));
        EXPECT_THAT(next.err, HasSubstr("run 'tesselixctl finish' to finish it"));
        EXPECT_EQ(std::count(next.err.begin(), next.err.end(), '\n'), 1) << next.err;
        EXPECT_THAT(next.out, ::testing::Not(HasSubstr("New"))) << "no macros until finished";

        const RunResult finished = RunOk({"finish"});
        EXPECT_THAT(finished.out, HasSubstr("finished the write"));
        EXPECT_EQ(Keyboard(), intended);
        EXPECT_EQ(RunOk({"macros", "list"}).err, "");
        // A second finish is harmless: with nothing pending it still exits with success.
        EXPECT_THAT(RunOk({"finish"}).out, HasSubstr("no write to the keyboard is unfinished"));
    }
}

TEST_F(CtlFinishTest, ADamagedRecordIsToldAndFinishRemovesIt) {
    ASSERT_TRUE(WriteFileAtomically(UserFolder() / kWriteRecordFileName, std::string("TXWR")));
    const RunResult next = Run({"macros", "list"});
    EXPECT_EQ(next.exitCode, kExitSuccess);
    EXPECT_THAT(next.err, HasSubstr("cannot be read; run 'tesselixctl finish' to remove it"));
    const RunResult finish = Run({"finish"});
    EXPECT_EQ(finish.exitCode, kExitFailure);
    EXPECT_THAT(finish.err, HasSubstr("could not be read and was removed"));
    EXPECT_FALSE(std::filesystem::exists(UserFolder() / kWriteRecordFileName));
    // No import ran since SetUp, so before_ is still the expected memory.
    EXPECT_EQ(Keyboard(), before_);
}

} // namespace
} // namespace tesselix::ctl::test
