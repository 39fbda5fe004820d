// The window beside another program on one keyboard: another program's change survives
// the window's Apply and shows in the window; a failed profile switch, a failed Apply and
// a layout that was never read reach the person. The other program writes the emulated
// keyboard's memory and leaves its change mark, as tesselixctl does.

#include "core/base/Locks.h"
#include "core/lighting/LightingController.h"
#include "core/profiles/ChangeMark.h"
#include "core/text/Text.h"
#include "gui/main/ProfileBar.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/FrameLog.h"

#include <QTest>
#include <algorithm>
#include <mutex>

namespace tesselix::test {
namespace {

// Each test drives the main window over an emulated keyboard and compares up to three places: the
// bytes in the keyboard's memory, the window's own configuration, and the questions recorded by
// the prompt. The second writer is played by OtherProgramAssigns, which bypasses the window's
// device traffic. Two of the fault tests first perform the action once with tracing on, to learn
// at which frame the interesting write goes out, then repeat it with a fault placed there. That
// works as long as both runs send the same frames up to that point.
constexpr KeyCode kKeyA = 30;
constexpr KeyCode kKeyB = 48;
constexpr KeyCode kKeyC = 46;
constexpr KeyCode kKeyD = 32;
constexpr int kUsageZ = 0x1D;
constexpr int kUsageD = 0x07;
constexpr int kOtherProgram = 999999;
constexpr int kWriteSettings = 4;

class ManyProgramsTest : public MainWindowFixture {
protected:
    // Compares the first 30 characters of the text, so what a question fills in later, such as a
    // key name, does not matter. The whole list of questions is searched, so one asked earlier in
    // the test also counts.
    bool Asked(std::string_view textKey) {
        const auto& questions = prompt_.Questions();
        return std::any_of(questions.begin(), questions.end(), [&](const auto& q) {
            return q.text.find(Text(textKey).substr(0, 30)) != std::string::npos;
        });
    }
    // Reads the keyboard's memory, not the window's copy. An entry takes three bytes, so slot 5 of
    // profile 1 starts at kKeyMapSize + 15.
    std::vector<std::uint8_t> EntryOf(int profile, KeyCode key) {
        return ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS,
                          profile * static_cast<int>(kKeyMapSize) + SlotOf(key) * 3, 3);
    }
    // Another program gives `key` the keyboard usage `usage` and says so.
    void OtherProgramAssigns(KeyCode key, int usage) {
        const int active = KeyboardActiveProfile();
        // The entry is written before the mark is left, so whoever reacts to the mark finds the
        // new bytes.
        WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS,
                    active * static_cast<int>(kKeyMapSize) + SlotOf(key) * 3,
                    {0x02, 0x02, static_cast<std::uint8_t>(usage)});
        // A failed ASSERT here returns from this helper alone; the calling test runs on with the
        // failure recorded.
        ASSERT_TRUE(LeaveChangeMark(ChangeMarkPath(dir_ / "user"), kOtherProgram));
    }
    // The record is copied out under the configuration lock, so the caller can compare it after
    // the lock is released.
    KeyRecord Shown(KeyCode key) {
        std::lock_guard lock(ConfigurationLock());
        return ActiveArea()[static_cast<std::size_t>(KeyIndexOf(key))];
    }
};

TEST_F(ManyProgramsTest, AnotherProgramsKeySurvivesTheWindowsApplyAndShowsInTheWindow) {
    StartWindow();
    const int active = KeyboardActiveProfile();
    OtherProgramAssigns(kKeyA, kUsageZ);
    ASSERT_TRUE(WaitFor([&] { return Shown(kKeyA).kind == kKeyKindKey; }))
        << "the shown window reads the keyboard again at the other program's mark";
    EXPECT_FALSE(window_->ConfigurationChanged()) << "nothing of the person's is unapplied";

    // The edit and the other program's change are on different keys, so both can be kept and
    // nothing has to be overwritten.
    AssignUnapplied(kKeyC, kKeyD);
    OtherProgramAssigns(kKeyB, kUsageZ);
    ASSERT_TRUE(WaitFor([&] { return Asked("KEYBOARD_CHANGED_ELSEWHERE"); }));
    EXPECT_EQ(Shown(kKeyC).value, kKeyD) << "the unapplied edit stays on top";
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(EntryOf(active, kKeyA), (std::vector<std::uint8_t>{2, 2, kUsageZ}));
    EXPECT_EQ(EntryOf(active, kKeyB), (std::vector<std::uint8_t>{2, 2, kUsageZ}));
    EXPECT_EQ(EntryOf(active, kKeyC), (std::vector<std::uint8_t>{2, 2, kUsageD}));
}

TEST_F(ManyProgramsTest, AKeyBothChangedTakesThePersonsEditAndTheWindowSaysSo) {
    StartWindow();
    // Hidden, the window does not react to the mark, which leaves the conflict on this key for
    // Apply to discover.
    window_->hide();
    AssignUnapplied(kKeyA, kKeyD);
    ResetCounters();
    OtherProgramAssigns(kKeyA, kUsageZ);
    // That nothing happens cannot be waited for as a condition, so the events run for a fixed time
    // before the count is checked.
    ProcessEventsFor(200);
    EXPECT_EQ(FramesReceived(), 0) << "a hidden window reads nothing";
    window_->Apply();
    EXPECT_TRUE(Asked("APPLY_OVERWROTE"));
    EXPECT_EQ(EntryOf(KeyboardActiveProfile(), kKeyA), (std::vector<std::uint8_t>{2, 2, kUsageD}));
}

// Shown, the window reads the other program's change at once; a key both changed is named
// then, since the Apply after it finds nothing left to report.
TEST_F(ManyProgramsTest, AShownWindowNamesAKeyBothChangedWhenItReadsTheChange) {
    StartWindow();
    AssignUnapplied(kKeyA, kKeyD);
    OtherProgramAssigns(kKeyA, kUsageZ);
    ASSERT_TRUE(WaitFor([&] { return Asked("KEYBOARD_CHANGED_YOUR_KEYS"); }));
    // Asked has just found a match, so the list is not empty and back() is valid.
    const auto& questions = prompt_.Questions();
    EXPECT_NE(questions.back().text.find(KeyIndexName(KeyIndexOf(kKeyA))), std::string::npos)
        << questions.back().text;
    EXPECT_EQ(Shown(kKeyA).value, kKeyD) << "the person's edit stays";
    window_->Apply();
    EXPECT_EQ(EntryOf(KeyboardActiveProfile(), kKeyA), (std::vector<std::uint8_t>{2, 2, kUsageD}));
}

TEST_F(ManyProgramsTest, AFailedSwitchStaysOnTheProfileTheKeyboardRunsAndSaysWhy) {
    const auto trace = dir_ / "frames.trace";
    ::setenv("DEVPIPE_TRACE", trace.c_str(), 1);
    StartWindow();
    ASSERT_EQ(KeyboardActiveProfile(), 0);
    CPngButton* second = window_->Button(CProfileBar::kFirstProfileButtonId + 1);
    CPngButton* first = window_->Button(CProfileBar::kFirstProfileButtonId);
    // Which frame of a click on Profile 2 writes the settings.
    const std::size_t before = ControlCommandsSent(trace).size();
    // First run, without a fault: it shows where the settings write falls among the frames of this
    // click.
    QTest::mouseClick(second, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return KeyboardActiveProfile() == 1; }));
    const std::vector<int> commands = ControlCommandsSent(trace);
    const auto write = std::find(commands.begin() + static_cast<std::ptrdiff_t>(before),
                                 commands.end(), kWriteSettings);
    ASSERT_NE(write, commands.end());
    // Counted from the click, not from the start of the trace: with 40 commands before it and the
    // write at index 43, the result is 3.
    const int writeFrame =
        static_cast<int>(write - commands.begin() - static_cast<std::ptrdiff_t>(before));
    // Back to the first profile, so that the second click starts from the same state. The pause
    // after it lets late frames pass before the fault starts counting.
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return KeyboardActiveProfile() == 0; }));
    ProcessEventsFor(100);

    ResetCounters();
    // Lets writeFrame frames through, then refuses three in a row. With fewer refusals a repeated
    // try could still succeed and the switch would not fail.
    emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_255, writeFrame, 3, 0);
    QTest::mouseClick(second, Qt::LeftButton);
    ProcessEventsFor(200);
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    EXPECT_TRUE(Asked("PROFILE_SWITCH_FAILED"));
    EXPECT_TRUE(first->IsMarked());
    EXPECT_FALSE(second->IsMarked());
    EXPECT_EQ(window_->Lighting()->Controller().State().currentProfile, 0)
        << "the lighting panel shows the profile the keyboard runs";
}

TEST_F(ManyProgramsTest, NothingIsWrittenFromADefaultKeyMapThatWasNeverRead) {
    StartWindow();
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    // The attach's first frame reads the default key map: refused three times.
    emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_255, 0, 3, 0);
    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    ProcessEventsFor(100);
    const int active = KeyboardActiveProfile();
    // The whole map is kept for comparison, so a stray write to another key of this profile would
    // show as well.
    const auto keyMap = KeyMapOf(active);
    AssignUnapplied(kKeyA, kKeyB);
    Answer({PromptAnswer::No});
    window_->Apply();
    EXPECT_TRUE(Asked("APPLY_NOT_READ"));
    EXPECT_EQ(KeyMapOf(active), keyMap) << "no key was written from the built-in map";
    EXPECT_TRUE(window_->ConfigurationChanged()) << "the edit is kept";

    // The three refusals were used up at the attach, so reading can succeed now. The edit has to
    // be on the keyboard after the second Apply, not after the first.
    Answer({PromptAnswer::Yes});
    window_->Apply();
    ProcessEventsFor(50);
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged()) << "read again, the edit is written";
    EXPECT_EQ(EntryOf(active, kKeyA), (std::vector<std::uint8_t>{2, 2, 0x05}));
}

// A write cut by an unplug leaves its record; at the next attach the window offers to finish
// it, and finishing writes what the keyboard lacked.
TEST_F(ManyProgramsTest, AWriteCutByAnUnplugIsOfferedForFinishingAtTheNextAttach) {
    const auto trace = dir_ / "frames.trace";
    ::setenv("DEVPIPE_TRACE", trace.c_str(), 1);
    StartWindow();
    const int active = KeyboardActiveProfile();
    // Where in an Apply of one key the key map's first piece goes.
    AssignUnapplied(kKeyC, kKeyD);
    const std::size_t before = ControlCommandsSent(trace).size();
    window_->Apply();
    const std::vector<int> commands = ControlCommandsSent(trace);
    const auto firstWrite =
        std::find(commands.begin() + static_cast<std::ptrdiff_t>(before), commands.end(), 8);
    ASSERT_NE(firstWrite, commands.end());
    const int writeFrame =
        static_cast<int>(firstWrite - commands.begin() - static_cast<std::ptrdiff_t>(before));

    // A different key gives Apply something new to write, while the frame position measured with
    // the first key is used again.
    AssignUnapplied(kKeyA, kKeyB);
    // One more than writeFrame, so the first piece of the key map still gets through and the
    // unplug hits the next frame: with writeFrame 5, six frames pass and the seventh is cut.
    emulator_.injectFault(DEVPIPE_EMU_FAULT_UNPLUG, writeFrame + 1, 1, 0);
    // Both answers are queued before Apply, which asks while it runs: Ok is for the failure
    // message, Yes for the later offer to finish.
    Answer({PromptAnswer::Ok, PromptAnswer::Yes});
    window_->Apply();
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    EXPECT_TRUE(Asked("APPLY_FAILED"));
    // Shows that the cut came before this key's entry was written; otherwise the last check would
    // pass without any finishing.
    EXPECT_NE(EntryOf(active, kKeyA), (std::vector<std::uint8_t>{2, 2, 0x05}));
    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return Asked("WRITE_UNFINISHED"); }));
    ProcessEventsFor(100);
    EXPECT_EQ(EntryOf(active, kKeyA), (std::vector<std::uint8_t>{2, 2, 0x05}))
        << "finishing wrote the key the cut left out";
}

TEST_F(ManyProgramsTest, AFailedApplySaysWhy) {
    StartWindow();
    AssignUnapplied(kKeyA, kKeyB);
    // A count far above three outlasts the repeated tries, so Apply fails from its first frame on.
    // The fault is cleared afterwards so that later traffic does not meet the rest of it.
    emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_254, 0, 1000, 0);
    window_->Apply();
    emulator_.injectFault(DEVPIPE_EMU_FAULT_NONE, 0, 0, 0);
    EXPECT_TRUE(Asked("APPLY_FAILED"));
    EXPECT_TRUE(window_->ConfigurationChanged());
}

} // namespace
} // namespace tesselix::test
