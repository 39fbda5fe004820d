// Through tesselixctl and the real device library: a command never writes back
// what it read wrongly from a flaky keyboard, another program's hold on the keyboard makes a
// command fail without changing anything, and two programs at once never lose an update.

#include "core/base/FileIo.h"
#include "tests/support/RecordingDevice.h"
#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesselix::ctl::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

class CtlConversationTest : public CtlTest {
protected:
    ~CtlConversationTest() override { ::unsetenv("DEVPIPE_EMULATE_FAULTS"); }

    Bytes KeyMaps() {
        CEmulatorProbe probe(StateFile());
        return probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, 3 * static_cast<int>(kKeyMapSize));
    }
};

// The slots (profile × 126 + slot) whose entries differ.
std::vector<int> ChangedSlots(const Bytes& before, const Bytes& after) {
    std::vector<int> changed;
    for (std::size_t entry = 0; entry * 3 < before.size(); ++entry) {
        if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(entry * 3),
                        before.begin() + static_cast<std::ptrdiff_t>(entry * 3 + 3),
                        after.begin() + static_cast<std::ptrdiff_t>(entry * 3))) {
            changed.push_back(static_cast<int>(entry));
        }
    }
    return changed;
}

// The changed slots, but for entries that two 56-byte pieces of a key map share and that
// now do nothing: a write cut off leaves them so until it is finished.
std::vector<int> ChangedBeyondACut(const Bytes& before, const Bytes& after) {
    std::vector<int> changed = ChangedSlots(before, after);
    std::erase_if(changed, [&](int entry) {
        const int slot = entry % 126;
        return (slot == 18 || slot == 37 || slot == 74 || slot == 93) &&
               after[static_cast<std::size_t>(entry) * 3] == 0;
    });
    return changed;
}

// The faults that made "keys assign A Z" report success while 14 to 21 other
// keys changed: damaged answers (a read wrongly, written back), and late answers after
// lost frames. Now A alone changes, and the command succeeds only when it did.
// The device's GetActiveProfile gives -1 for a read that failed and for a block naming no
// profile alike; the checked device reads again to tell them apart, and takes the profile
// when that read succeeds.
TEST(CheckedDeviceTest, AnActiveProfileThatCouldNotBeReadIsReadAgainBeforeItFails) {
    struct Case {
        const char* what;
        int secondRead;
        std::uint8_t named;
        int profile;
        std::optional<int> failure;
    };
    const Case cases[] = {
        {"the second read names profile 2", kResultSuccess, 1, 1, std::nullopt},
        {"the second read names profile 1", kResultSuccess, 0, 0, std::nullopt},
        {"the block names no profile", kResultSuccess, 3, -1, kResultBadProfile},
        {"the second read fails too", kResultNoValidAnswer, 1, -1, kResultNoValidAnswer},
    };
    for (const Case& c : cases) {
        tesselix::test::CRecordingDevice device;
        device.activeProfile = -1;
        device.settings[kSettingsActiveProfileAt] = c.named;
        device.results["ReadSettings"] = c.secondRead;
        CCheckedDevice checked(device);
        EXPECT_EQ(checked.GetActiveProfile(), c.profile) << c.what;
        ASSERT_EQ(checked.FirstFailure().has_value(), c.failure.has_value()) << c.what;
        if (c.failure) {
            EXPECT_EQ(checked.FirstFailure()->result, *c.failure) << c.what;
            EXPECT_EQ(checked.FirstFailure()->reason.empty(), *c.failure != kResultBadProfile)
                << c.what;
        }
    }
}

TEST_F(CtlConversationTest, AnAssignmentUnderFaultsChangesItsKeyOrFailsChangingNothing) {
    int slotOfA = 0;
    {
        CEmulatorProbe probe(StateFile());
        slotOfA = probe.SlotOf(30);
    }
    const Bytes factory = KeyMaps();
    const char* const plans[] = {
        "rate=10,seed=7,kinds=corrupt",
        "rate=10,seed=8,kinds=corrupt",
        "rate=10,seed=10,kinds=corrupt",
        "rate=10,seed=16,kinds=drop+delay,delay=300",
        "rate=20,seed=3,kinds=drop+delay,delay=300",
        "rate=20,seed=5,kinds=corrupt+delay,delay=300",
    };
    for (const char* plan : plans) {
        SCOPED_TRACE(plan);
        std::filesystem::remove(StateFile());
        ASSERT_EQ(KeyMaps(), factory);
        ::setenv("DEVPIPE_EMULATE_FAULTS", plan, 1);
        const RunResult result = Run({"keys", "assign", "A", "Z"});
        ::unsetenv("DEVPIPE_EMULATE_FAULTS");
        if (result.exitCode == 0) {
            EXPECT_EQ(ChangedSlots(factory, KeyMaps()), std::vector<int>{slotOfA})
                << "success only with A changed";
        } else {
            // A failure may leave A written, and keys of the cut write doing nothing, never
            // anything else.
            EXPECT_THAT(ChangedBeyondACut(factory, KeyMaps()), ::testing::IsSubsetOf({slotOfA}))
                << result.err;
        }
    }
}

TEST_F(CtlConversationTest, AKeyboardHeldByAnotherProgramIsBusyAndNothingChanges) {
    RunOk({"status"});
    const std::string before = ReadWholeFile(StateFile()).value_or("");
    // Another program's hold: the lock on the file beside the state file.
    const std::string lockPath = StateFile().string() + ".lock";
    const int other = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    environment_.timing.keyboardLockWait = 300ms;
    const auto started = std::chrono::steady_clock::now();
    const RunResult busy = Run({"keys", "assign", "A", "Z"});
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_THAT(busy.err, HasSubstr("the keyboard is busy with another program"));
    EXPECT_GE(waited, 300ms);
    EXPECT_EQ(ReadWholeFile(StateFile()).value_or(""), before);

    ::flock(other, LOCK_UN);
    ::close(other);
    RunOk({"keys", "assign", "A", "Z"});
    EXPECT_NE(ReadWholeFile(StateFile()).value_or(""), before);
}

// Two programs on one emulated keyboard, each assigning its own keys one command at a time:
// every assignment of both is in the keyboard at the end.
TEST(CtlTwoProgramsTest, TwoProgramsAtOnceLoseNoUpdate) {
    tesselix::test::TempDir dir;
    const std::string folder = dir.Path().string();
    const std::string ctl = std::string("env -u DEVPIPE_EMULATE -u DEVPIPE_TRACE XDG_DATA_HOME='") +
                            folder + "/data' XDG_CONFIG_HOME='" + folder + "/config' '" +
                            TESSELIX_CTL_BINARY + "' --emulate='" + folder + "/kb.state' ";
    const std::string first = "for k in F1 F2 F3 F4 F5 F6 F7 F8; do " + ctl +
                              "keys assign $k Z >/dev/null || echo failed $k; done";
    const std::string second = "for k in 1 2 3 4 5 6 7 8; do " + ctl +
                               "keys assign $k Q >/dev/null || echo failed $k; done";
    ASSERT_EQ(std::system((ctl + "status >/dev/null").c_str()), 0);
    const std::string both = "cd '" + folder + "' && { (" + first + ") > first.log 2>&1 & (" +
                             second + ") > second.log 2>&1; wait; }";
    ASSERT_EQ(std::system(both.c_str()), 0);
    EXPECT_EQ(ReadWholeFile(dir / "first.log").value_or("?"), "");
    EXPECT_EQ(ReadWholeFile(dir / "second.log").value_or("?"), "");
    const std::string shown = "cd '" + folder + "' && " + ctl + "keys show > keys.txt";
    ASSERT_EQ(std::system(shown.c_str()), 0);
    const std::string keys = ReadWholeFile(dir / "keys.txt").value_or("");
    for (const char* key : {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8"}) {
        EXPECT_THAT(keys, ::testing::ContainsRegex(std::string("\n") + key + " +Z\n")) << keys;
    }
    for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8"}) {
        EXPECT_THAT(keys, ::testing::ContainsRegex(std::string("\n") + key + " +Q\n")) << keys;
    }
}

} // namespace
} // namespace tesselix::ctl::test

namespace tesselix::ctl::test {
namespace {

unsigned long EnvironmentNumber(const char* name, unsigned long fallback) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::strtoul(text, nullptr, 10) : fallback;
}

// The soak of what users meet: TESSELIX_SOAK_COMMANDS commands of tesselixctl (60 unless
// given; scripts/soak.sh runs 10,000) against an emulated keyboard failing 10 % of its
// frames with every kind of fault but unplugging, delays up to TESSELIX_SOAK_DELAY_MS
// (100, past the 30 ms wait). After every command the three key maps are compared whole
// with what was asked: a command that succeeded changed its key as asked and nothing else,
// and one that failed changed no other key (its own may be left half written, and the
// entries shared by two pieces doing nothing).
TEST_F(CtlConversationTest, SoakEveryCommandChangesOnlyWhatItWasAskedAndSucceedsOnlyWhenHeld) {
    const unsigned long commands = EnvironmentNumber("TESSELIX_SOAK_COMMANDS", 60);
    const unsigned long seed = EnvironmentNumber("TESSELIX_SOAK_SEED", 1);
    const unsigned long delayMs = EnvironmentNumber("TESSELIX_SOAK_DELAY_MS", 100);
    environment_.timing = {30ms, 1ms};
    const char* const keys[] = {"A", "B", "F1", "Space", "Enter", "Tab", "1", "Esc"};
    const char* const actions[] = {"Z", "Q", "mouse:left", "disable", "default", "media:mute"};
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };

    RunOk({"status"});
    Bytes held = KeyMaps();
    std::map<int, int> exits;
    std::map<std::string, int> reasons;
    int unexpected = 0;
    const auto started = std::chrono::steady_clock::now();
    for (unsigned long command = 0; command < commands && unexpected < 5; ++command) {
        const std::string key = keys[pick(std::size(keys))];
        const std::string action = actions[pick(std::size(actions))];
        const int profile = static_cast<int>(pick(3)) + 1;
        const std::string faults = "rate=10,seed=" + std::to_string(seed * 100'000 + command) +
                                   ",delay=" + std::to_string(delayMs);
        // What the command is asked: the key's entry in that profile, from a clean run of
        // the same command on a copy of the keyboard.
        std::filesystem::copy_file(StateFile(), dir_ / "expected.state",
                                   std::filesystem::copy_options::overwrite_existing);
        ::setenv("DEVPIPE_EMULATE_FAULTS", faults.c_str(), 1);
        const RunResult result =
            Run({"keys", "assign", "--profile", std::to_string(profile), key, action});
        ::unsetenv("DEVPIPE_EMULATE_FAULTS");
        ++exits[result.exitCode];
        if (result.exitCode != 0) {
            ++reasons[result.err.substr(0, result.err.find('\n'))];
        }
        const Bytes now = KeyMaps();

        std::filesystem::rename(dir_ / "expected.state", dir_ / "clean.state");
        std::vector<std::string> words{"--emulate=" + (dir_ / "clean.state").string(),
                                       "keys",
                                       "assign",
                                       "--profile",
                                       std::to_string(profile),
                                       key,
                                       action};
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(RunCtl(words, environment_, in, out, err), 0) << err.str();
        Bytes asked;
        {
            CEmulatorProbe probe(dir_ / "clean.state");
            asked = probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, 3 * static_cast<int>(kKeyMapSize));
        }
        // A failed command may leave its key half written (the pieces written before the
        // failure stay) and keys of the cut write doing nothing, never another one changed.
        const std::vector<int> askedSlots = ChangedSlots(held, asked);
        const std::vector<int> changedSlots =
            result.exitCode == 0 ? ChangedSlots(held, now) : ChangedBeyondACut(held, now);
        const bool onlyAsked = std::includes(askedSlots.begin(), askedSlots.end(),
                                             changedSlots.begin(), changedSlots.end());
        if (result.exitCode == 0 ? now != asked : !onlyAsked) {
            ++unexpected;
            ADD_FAILURE() << "command " << command << " (" << faults << ") keys assign --profile "
                          << profile << " " << key << " " << action << " exited " << result.exitCode
                          << " " << result.err << "; slots changed: "
                          << ::testing::PrintToString(ChangedSlots(held, now))
                          << ", asked: " << ::testing::PrintToString(ChangedSlots(held, asked));
        }
        held = now;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string summary = "ctl soak: " + std::to_string(commands) + " commands, " +
                          std::to_string(seconds) + " s; exit codes";
    for (const auto& [code, count] : exits) {
        summary += " " + std::to_string(code) + ":" + std::to_string(count);
    }
    std::printf("%s\n", summary.c_str());
    for (const auto& [reason, count] : reasons) {
        std::printf("  %5d  %s\n", count, reason.c_str());
    }
    RecordProperty("summary", summary);
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(exits[0], 0);
}

} // namespace
} // namespace tesselix::ctl::test
