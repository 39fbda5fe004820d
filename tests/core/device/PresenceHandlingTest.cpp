/*
 * Feeds keyboard counts to the presence handling and compares the resulting events with literal,
 * ordered lists. A count goes in through StartPresenceHandling. The handling then reads through
 * the stub commands, updates the shared state, tells the recorder and asks the prompt when the
 * default key map can't be read. Most tests call WaitUntilIdle before they look at the results,
 * because the work runs on another thread. To catch an attach halfway, a test either blocks the
 * prompt's callback or leaves the recorder uninitialised.
 */
#include "core/device/PresenceHandling.h"

#include "core/text/Text.h"
#include "tests/support/PresenceRecorder.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

// Answers the two reads of an attach; any other command fails the test.
class CStubCommands final : public CDeviceCommands {
public:
    // Both results are atomic because the test's thread sets them and the handling's thread reads
    // them.
    std::atomic<int> defaultKeyMapResult{kResultSuccess};
    std::atomic<int> settingsResult{kResultSuccess};
    // Goes into byte 11 of the settings block; the first test expects a macro capacity of 20 * 128
    // = 2560 from it.
    static constexpr std::uint8_t kMacroUnits = 20;

    // The buffer is filled even when the result is a failure, so a caller has to go by the result
    // and not by the contents.
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) override {
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0xD0});
        return defaultKeyMapResult;
    }
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override {
        block[11] = kMacroUnits;
        return settingsResult;
    }

    int BeginAccess() override { return Unexpected(); }
    int EndAccess() override { return Unexpected(); }
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize>) override {
        return Unexpected();
    }
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize>, int, int) override {
        return Unexpected();
    }
    int WriteProfileParams(std::span<const std::uint8_t>, int) override { return Unexpected(); }
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize>, int) override { return Unexpected(); }
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>, int) override {
        return Unexpected();
    }
    int ReadMacroArea(std::span<std::uint8_t>) override { return Unexpected(); }
    int WriteMacroArea(std::span<const std::uint8_t>) override { return Unexpected(); }
    int WriteKeyColours(std::span<const std::uint8_t>, int, int) override { return Unexpected(); }
    int GetActiveProfile() override { return Unexpected(); }
    int SetActiveProfile(int) override { return Unexpected(); }

private:
    // ADD_FAILURE marks the test as failed without leaving the function, so an error code can
    // still be returned and the caller's thread runs on.
    static int Unexpected() {
        ADD_FAILURE() << "the presence handling only reads the default key map and settings";
        return kResultNoKeyboard;
    }
};

using Events = std::vector<std::string>;

class PresenceHandlingTest : public ::testing::Test {
protected:
    // Polls copies of the event list for up to 5 s. It serves where WaitUntilIdle can't, namely
    // while the handling is held up; it returns false on a time-out, so the caller must assert the
    // result.
    bool WaitForEvent(const std::string& event) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto events = listener_.Events();
            if (std::find(events.begin(), events.end(), event) != events.end()) {
                return true;
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // The order matters: presence_ takes the four members above it by reference, so it is declared
    // last, built last and destroyed first.
    CStubCommands commands_;
    AppShared shared_;
    test::CPresenceRecorder listener_;
    CScriptedPrompt prompt_;
    CPresenceHandling presence_{commands_, shared_, listener_, prompt_};
};

TEST_F(PresenceHandlingTest, CountsAreHandledOneAfterAnotherInTheOrderReported) {
    // Any value but -1 would do: it makes the reset visible at the end.
    shared_.activeProfileCache = 1;
    for (const int count : {1, 0, 1, 2, 2}) {
        presence_.StartPresenceHandling(count);
        // Going idle after each count keeps the counts from being merged, so all five are handled
        // singly.
        presence_.WaitUntilIdle();
    }

    // "OPEN" comes with the first attach alone, since that sets firstConnectionHandled. Going from
    // 1 to 2 attaches again, while the second 2 equals lastDeviceCount and adds nothing.
    EXPECT_EQ(listener_.Events(), (Events{
                                      "default map", "PROF", "icon 141", "OPEN", // 1
                                      "gone", "hide", "icon 128",                // 0
                                      "default map", "PROF", "icon 141",         // 1
                                      "default map", "PROF", "icon 141",         // 2, once
                                  }));
    EXPECT_FALSE(listener_.Overlapped());
    EXPECT_EQ(listener_.DefaultKeyMap(), std::vector<std::uint8_t>(kKeyMapSize, 0xD0))
        << "the window gets the map as read";
    EXPECT_EQ(shared_.lastDeviceCount.load(), 2);
    EXPECT_EQ(shared_.macroCapacity.load(), CStubCommands::kMacroUnits * 128);
    EXPECT_EQ(shared_.activeProfileCache.load(), -1) << "reset when the keyboard left";
    EXPECT_TRUE(shared_.firstConnectionHandled.load());
    EXPECT_TRUE(prompt_.Questions().empty());
}

// Counts that arrived while a message box held the presence thread used to
// queue up unmerged, and each stale one replayed a full attach with another box.
TEST_F(PresenceHandlingTest, CountsThatWaitBehindAMessageBoxAreMerged) {
    commands_.defaultKeyMapResult = kResultNoValidAnswer; // every attach shows a box
    std::promise<void> answered;
    std::promise<void> asking;
    prompt_.WhileAsking([&] {
        asking.set_value();
        answered.get_future().wait();
    });
    presence_.StartPresenceHandling(1);
    // Once the box is open, the first count is surely being handled; counts sent earlier might be
    // merged with it.
    asking.get_future().wait();
    // The keyboard flaps while the first box is open, and a second one comes.
    for (const int count : {0, 1, 0, 1, 2}) {
        presence_.StartPresenceHandling(count);
    }
    answered.set_value();
    presence_.WaitUntilIdle();

    // Of the waiting 0, 1, 0, 1, 2, one leaving and the last count remain: the attaches for the
    // two 1s in between never run.
    EXPECT_EQ(listener_.Events(), (Events{
                                      "default map unreadable", "PROF", "icon 141", "OPEN", // 1
                                      "gone", "hide", "icon 128", // it went meanwhile
                                      "default map unreadable", "PROF", "icon 141", // 2, the last
                                  }));
    EXPECT_EQ(prompt_.Questions().size(), 2u) << "one box per attach handled";
    EXPECT_EQ(shared_.lastDeviceCount.load(), 2);
}

// Without a 0 among the waiting 2, 1, 1, just the last one counts. It equals the 1 being handled,
// so the passing 2 causes no second attach or box.
TEST_F(PresenceHandlingTest, CountsThatWaitWithoutALeavingAreOne) {
    std::promise<void> answered;
    std::promise<void> asking;
    commands_.defaultKeyMapResult = kResultNoValidAnswer;
    prompt_.WhileAsking([&] {
        asking.set_value();
        answered.get_future().wait();
    });
    presence_.StartPresenceHandling(1);
    asking.get_future().wait();
    for (const int count : {2, 1, 1}) {
        presence_.StartPresenceHandling(count);
    }
    answered.set_value();
    presence_.WaitUntilIdle();
    EXPECT_EQ(listener_.Events(), (Events{"default map unreadable", "PROF", "icon 141", "OPEN"}))
        << "1 after 1: nothing changed";
    EXPECT_EQ(prompt_.Questions().size(), 1u);
}

TEST_F(PresenceHandlingTest, FailedReadsKeepWhatWasHeldAndTheAttachStillRuns) {
    commands_.defaultKeyMapResult = kResultNoValidAnswer;
    commands_.settingsResult = kResultKeyboardRefused;
    // Differs from the 2560 that the stub's block would give, so a capacity taken from the failed
    // read would show.
    shared_.macroCapacity = 512;
    presence_.StartPresenceHandling(1);
    presence_.WaitUntilIdle();

    EXPECT_EQ(listener_.Events(), (Events{"default map unreadable", "PROF", "icon 141", "OPEN"}))
        << "the window learns that the held map may be another keyboard's";
    EXPECT_EQ(shared_.macroCapacity.load(), 512);
    // Must be an ASSERT, as the next lines index the first question. Both reads fail, yet one box
    // is expected, the one about the default key map.
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].text, Text("MAIN_DEFAULT_MATRIX_PROMPT"));
    EXPECT_EQ(prompt_.Questions()[0].buttons, PromptButtons::Ok);
}

TEST_F(PresenceHandlingTest, AKeyboardFoundAfterAStartWithoutOneDoesNotOpenTheWindow) {
    presence_.StartPresenceHandling(0);
    presence_.WaitUntilIdle();
    EXPECT_TRUE(listener_.Events().empty()) << "0 after 0 changes nothing";

    shared_.firstConnectionHandled = true; // as the initialisation sets it without a keyboard
    presence_.StartPresenceHandling(1);
    presence_.WaitUntilIdle();
    EXPECT_EQ(listener_.Events(), (Events{"default map", "PROF", "icon 141"}));
}

TEST_F(PresenceHandlingTest, TheIconWaitsForTheMainWindowsInitialisation) {
    // Set before the count is sent, so that the attach can't get past its wait for the window.
    listener_.initialised = false;
    presence_.StartPresenceHandling(1);
    ASSERT_TRUE(WaitForEvent("PROF"));
    std::this_thread::sleep_for(150ms); // three polls
    EXPECT_EQ(listener_.Events(), (Events{"default map", "PROF"}));
    // The count is stored after the wait for the window, not when the attach begins.
    EXPECT_EQ(shared_.lastDeviceCount.load(), 0);

    listener_.initialised = true;
    presence_.WaitUntilIdle();
    EXPECT_EQ(listener_.Events(), (Events{"default map", "PROF", "icon 141", "OPEN"}));
    EXPECT_EQ(shared_.lastDeviceCount.load(), 1);
}

TEST(PresenceHandlingShutdown, EndsAThreadStillWaitingForTheMainWindow) {
    CStubCommands commands;
    AppShared shared;
    test::CPresenceRecorder listener;
    CScriptedPrompt prompt;
    listener.initialised = false;
    {
        // The inner scope destroys the handling while the recorder and shared state still exist to
        // be checked. The recorder is never initialised here, so the destructor has to break off
        // the wait itself or the test would hang.
        CPresenceHandling presence(commands, shared, listener, prompt);
        presence.StartPresenceHandling(1);
        presence.StartPresenceHandling(0);
    }
    // Looks for single events instead of comparing the whole list, as the shutdown may come before
    // or after the attach's first events.
    const auto events = listener.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "gone"), 0) << "queued counts are dropped";
    EXPECT_EQ(std::count(events.begin(), events.end(), "icon 141"), 0);
    // An attach that was broken off doesn't count as handled, so the last count stays 0.
    EXPECT_EQ(shared.lastDeviceCount.load(), 0);
}

} // namespace
} // namespace tesselix
