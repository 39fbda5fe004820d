/*
 * Checks the keyboard commands frame by frame against a scripted pipe. A test queues the request
 * frames it expects with the answers to give, calls commands_, and then compares the result code,
 * the data copied out and the frames that were sent. The script is ordered, so expectations have
 * to be queued in the order in which the commands send. A command that keeps getting a bad status
 * is scripted three times, once for each attempt. The active profile is cached in an atomic that
 * the fixture and commands_ share, with -1 for unknown.
 */
#include "core/device/CommandSet.h"

#include "tests/core/device/LinkFixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace tesselix {
namespace {

using test::AnswerReport;
using test::Bytes;
using test::Hex;
using test::RequestFrame;

class CommandSetTest : public test::ScriptedLinkTest {
protected:
    // Each of `requests` answered once, echoing its command, with `status`.
    void ExpectAnswered(const std::vector<Frame>& requests, std::uint8_t status = 0) {
        // Byte 3 of a frame is the command number, which the answer has to echo. A test passes the
        // same frame three times to script a command that fails on each attempt.
        for (const auto& request : requests) {
            pipe_.Expect(request, {AnswerReport(request[3], status)});
        }
    }

    // Has to be declared before commands_, which is built with it. Tests read it to see what was
    // cached and set it to -1 to make the cache forget.
    std::atomic<int> activeProfile_{-1};
    CCommandSet commands_{link_, activeProfile_};
};

// Counts up from the seed and wraps from 255 to 0, so neighbouring bytes always differ. The seven
// pieces of a key map each start at another value, so swapped or shifted pieces do not compare
// equal.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

TEST_F(CommandSetTest, SingleFrameCommandsSendTheirBytesAndCopyTheAnswer) {
    const Bytes settings = Pattern(44, 0x30);
    const Bytes params = Pattern(56, 0x80);
    const Bytes colours{0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    std::array<std::uint8_t, kSettingsBlockSize> settingsRead{};
    std::array<std::uint8_t, kFramePayloadSize> paramsRead{};
    struct Case {
        const char* name;
        Frame request;
        Bytes answerData;
        std::function<int()> command;
    };
    // The offsets are written as sums to show where they come from: the arguments 5 and 2 of
    // WriteKeyColours give 5*3 + 2*512 = 1039. Writing no profile parameters still sends a frame,
    // with length 0.
    const Case cases[] = {
        {"BeginAccess", RequestFrame(1, 0, 0), {}, [&] { return commands_.BeginAccess(); }},
        {"EndAccess", RequestFrame(2, 0, 0), {}, [&] { return commands_.EndAccess(); }},
        {"ReadSettings", RequestFrame(3, 44, 0), settings,
         [&] { return commands_.ReadSettings(settingsRead); }},
        {"WriteSettings",
         RequestFrame(4, 44, 0, settings),
         {},
         [&] { return commands_.WriteSettings(std::span<const std::uint8_t, 44>(settings)); }},
        {"ReadProfileParams", RequestFrame(5, 56, 84), params,
         [&] { return commands_.ReadProfileParams(paramsRead, 56, 84); }},
        {"WriteProfileParams of 2 bytes",
         RequestFrame(6, 2, 42 + 15, std::span(colours).first(2)),
         {},
         [&] { return commands_.WriteProfileParams(std::span(colours).first(2), 42 + 15); }},
        {"WriteProfileParams of nothing",
         RequestFrame(6, 0, 7),
         {},
         [&] { return commands_.WriteProfileParams({}, 7); }},
        {"WriteKeyColours",
         RequestFrame(17, 6, 5 * 3 + 2 * 512, colours),
         {},
         [&] { return commands_.WriteKeyColours(colours, 5, 2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pipe_.Expect(c.request, {AnswerReport(c.request[3], 0, c.answerData)});
        EXPECT_EQ(c.command(), kResultSuccess);
        EXPECT_TRUE(pipe_.ScriptUsedUp());
    }
    // The buffers started as zeros and the patterns contain none, so equality proves that the
    // answers' data was copied out in full.
    EXPECT_EQ(Bytes(settingsRead.begin(), settingsRead.end()), settings);
    EXPECT_EQ(Bytes(paramsRead.begin(), paramsRead.end()), params);
}

// A write whose first answer came after its wait: the answer that comes during the second
// attempt, the late one or the retry's, can only be this write's, since no other frame is
// waiting for one. It is taken as done, without a third frame to confirm it.
TEST_F(CommandSetTest, ASingleFrameWriteWhoseAnswerCameLateIsDoneWithoutAThirdFrame) {
    const Bytes settings = Pattern(44, 0x30);
    const Bytes colours{0x10, 0x20, 0x30};
    struct Case {
        const char* name;
        Frame request;
        std::function<int()> command;
    };
    const Case cases[] = {
        {"WriteSettings", RequestFrame(4, 44, 0, settings),
         [&] { return commands_.WriteSettings(std::span<const std::uint8_t, 44>(settings)); }},
        {"WriteKeyColours", RequestFrame(17, 3, 4 * 3, colours),
         [&] { return commands_.WriteKeyColours(colours, 4, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pipe_.Expect(c.request); // answered late: the first answer below
        // Two answers to the second frame stand for the late one and the retry's own. The first of
        // them already completes the command.
        pipe_.Expect(c.request, {AnswerReport(c.request[3]), AnswerReport(c.request[3])});
        // The list of sent frames keeps growing over both cases, so the count before the command
        // is subtracted.
        const auto framesBefore = pipe_.SentFrames().size();
        EXPECT_EQ(c.command(), kResultSuccess);
        EXPECT_EQ(pipe_.SentFrames().size() - framesBefore, 2u);
        // The command may return while the second answer is still on its way. Waiting for it here
        // keeps it out of the next case's exchange.
        pipe_.WaitForDeliveries();
        EXPECT_TRUE(pipe_.ScriptUsedUp());
    }
}

TEST_F(CommandSetTest, StatusBytesAndLinkFailuresBecomeResultCodes) {
    const Frame request = RequestFrame(1, 0, 0);
    for (const auto& [status, result] :
         {std::pair{255, kResultKeyboardRefused}, std::pair{254, kResultKeyboardBusy}}) {
        SCOPED_TRACE(status);
        // Both statuses are tried three times before the command gives up, and the last status
        // decides the result code.
        ExpectAnswered({request, request, request}, static_cast<std::uint8_t>(status));
        EXPECT_EQ(commands_.BeginAccess(), result);
    }
    // One good answer is enough right after the failures, so they leave nothing behind that
    // affects the next command.
    pipe_.Expect(request, {AnswerReport(1)});
    EXPECT_EQ(commands_.BeginAccess(), kResultSuccess);

    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    // The report names command 3 and a length of 44 but is only ten bytes long in total. Trusting
    // the stated length would mean reading past its end.
    const Bytes cutShort{4, 0, 0, 3, 44, 0, 0, 0, 1, 2};
    for (int attempt = 0; attempt < 3; ++attempt) {
        pipe_.Expect(RequestFrame(3, 44, 0), {cutShort});
    }
    EXPECT_EQ(commands_.ReadSettings(settings), kResultNoValidAnswer)
        << "an answer that ends before the settings do";

    pipe_.SetKeyboardCount(0);
    EXPECT_EQ(commands_.ReadSettings(settings), kResultNoKeyboard);
}

TEST_F(CommandSetTest, KeyMapsMoveInSevenPiecesAtTheProfilesBase) {
    const Bytes keyMap = Pattern(kKeyMapSize, 0x01);
    std::vector<Frame> writes;
    // A key map has 378 bytes: six pieces of 56 make 336, and the seventh holds the remaining 42.
    // For profile 2 the offsets start at 2*378 = 756, and the last piece is at 1092.
    for (std::size_t at = 0; at < kKeyMapSize; at += 56) {
        const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(56, kKeyMapSize - at));
        const auto offset = static_cast<std::uint16_t>(2 * kKeyMapSize + at);
        writes.push_back(RequestFrame(8, length, offset, std::span(keyMap).subspan(at, length)));
        // The reads are queued inside the loop and the writes only after it, so the script holds
        // seven reads and then seven writes, as the two calls below send them.
        pipe_.Expect(RequestFrame(7, length, offset),
                     {AnswerReport(7, 0, std::span(keyMap).subspan(at, length))});
    }
    ExpectAnswered(writes);
    ASSERT_EQ(writes.size(), 7u);
    EXPECT_EQ(writes.back()[4], 42);

    std::array<std::uint8_t, kKeyMapSize> read{};
    EXPECT_EQ(commands_.ReadKeyMap(read, 2), kResultSuccess);
    EXPECT_EQ(Bytes(read.begin(), read.end()), keyMap);
    EXPECT_EQ(commands_.WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(keyMap), 2),
              kResultSuccess);
}

TEST_F(CommandSetTest, AProfileAboveTwoSendsNothing) {
    std::array<std::uint8_t, kKeyMapSize> keyMap{};
    // 3 is the first number past the valid ones and -1 is the mark for an unknown profile. For
    // 1000 the offset would be 378000, which does not fit the frame's 16 bits.
    for (const int profile : {3, -1, 1000}) {
        EXPECT_EQ(commands_.ReadKeyMap(keyMap, profile), kResultBadProfile);
        EXPECT_EQ(commands_.WriteKeyMap(keyMap, profile), kResultBadProfile);
    }
    EXPECT_TRUE(pipe_.SentFrames().empty());
}

TEST_F(CommandSetTest, MacroAreasAreReadInPiecesOfUpToFiftySixBytes) {
    const Bytes macros = Pattern(100, 0x40);
    // 100 bytes split into 56 at offset 0 and 44 at offset 56.
    pipe_.Expect(RequestFrame(9, 56, 0), {AnswerReport(9, 0, std::span(macros).first(56))});
    pipe_.Expect(RequestFrame(9, 44, 56), {AnswerReport(9, 0, std::span(macros).subspan(56))});
    Bytes read(100);
    EXPECT_EQ(commands_.ReadMacroArea(read), kResultSuccess);
    EXPECT_EQ(read, macros);

    EXPECT_EQ(commands_.ReadMacroArea({}), kResultSuccess);
    EXPECT_EQ(commands_.WriteMacroArea({}), kResultSuccess);
    EXPECT_EQ(pipe_.SentFrames().size(), 2u) << "nothing sent for an empty area";
}

TEST_F(CommandSetTest, AWriteStopsAtTheFirstRefusedPiece) {
    const Bytes keyMap = Pattern(kKeyMapSize, 0x11);
    ExpectAnswered({RequestFrame(8, 56, 378, std::span(keyMap).first(56)),
                    RequestFrame(8, 56, 378 + 56, std::span(keyMap).subspan(56, 56))});
    // The pieces for profile 1 go to 378, 434 and 490. The third stays busy through its three
    // attempts, and no fourth is scripted because the write must end there and return that piece's
    // result.
    const Frame third = RequestFrame(8, 56, 378 + 112, std::span(keyMap).subspan(112, 56));
    ExpectAnswered({third, third, third}, 254);
    EXPECT_EQ(commands_.WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>(keyMap), 1),
              kResultKeyboardBusy);
}

TEST_F(CommandSetTest, TheActiveProfileIsReadOnceAndThenCached) {
    // Every other byte is 0xC3, which is no valid profile, so 2 can only have come from byte 10.
    Bytes settings(44, 0xC3);
    settings[10] = 2;
    const Frame readSettings = RequestFrame(3, 44, 0);

    // The failure must not be stored as an answer, or the next call would return it without asking
    // the keyboard.
    pipe_.SetKeyboardCount(0);
    EXPECT_EQ(commands_.GetActiveProfile(), -1);
    pipe_.SetKeyboardCount(1);
    pipe_.Expect(readSettings, {AnswerReport(3, 0, settings)});
    EXPECT_EQ(commands_.GetActiveProfile(), 2) << "asked again after a failure";
    EXPECT_EQ(commands_.GetActiveProfile(), 2);
    EXPECT_EQ(activeProfile_.load(), 2);
    // One frame for three calls: the first found no keyboard and sent nothing, the second read the
    // settings, the third used the cache.
    EXPECT_EQ(pipe_.SentFrames().size(), 1u);

    activeProfile_ = -1;
    // A number outside 0 to 2 is reported as -1 and is not cached, so a later call asks again.
    settings[10] = 7; // not a profile
    pipe_.Expect(readSettings, {AnswerReport(3, 0, settings)});
    EXPECT_EQ(commands_.GetActiveProfile(), -1);
    EXPECT_EQ(activeProfile_.load(), -1);
}

TEST_F(CommandSetTest, SettingTheActiveProfileRewritesTheSettingsBlock) {
    Bytes settings = Pattern(44, 0x50);
    const Frame readSettings = RequestFrame(3, 44, 0);
    // Only byte 10 changes, from 0x5A to 1. The other 43 bytes have to go back as they were read,
    // since the write replaces the whole block.
    Bytes written = settings;
    written[10] = 1;
    const Frame writeSettings = RequestFrame(4, 44, 0, written);

    // Starting from a known profile shows that a rejected argument leaves the cache alone.
    activeProfile_ = 0;
    for (const int outside : {-1, 3}) {
        EXPECT_EQ(commands_.SetActiveProfile(outside), kResultBadProfile);
    }
    EXPECT_TRUE(pipe_.SentFrames().empty());
    EXPECT_EQ(activeProfile_.load(), 0);

    pipe_.Expect(readSettings, {AnswerReport(3, 0, settings)});
    pipe_.Expect(writeSettings, {AnswerReport(4)});
    EXPECT_EQ(commands_.SetActiveProfile(1), kResultSuccess);
    EXPECT_EQ(activeProfile_.load(), 1);

    // The cache already says 1, yet the settings are read again: setting the same profile is not
    // cut short.
    pipe_.Expect(readSettings, {AnswerReport(3, 255)});
    pipe_.Expect(readSettings, {AnswerReport(3, 255)});
    pipe_.Expect(readSettings, {AnswerReport(3, 255)});
    EXPECT_EQ(commands_.SetActiveProfile(1), kResultKeyboardRefused);
    EXPECT_EQ(activeProfile_.load(), 1) << "a failed read writes nothing";

    pipe_.Expect(readSettings, {AnswerReport(3, 0, settings)});
    // After a write that failed, the keyboard may or may not have taken the new block, so neither
    // profile can be claimed. With -1 in the cache the next GetActiveProfile reads the settings
    // again.
    ExpectAnswered({writeSettings, writeSettings, writeSettings}, 254);
    EXPECT_EQ(commands_.SetActiveProfile(1), kResultKeyboardBusy);
    EXPECT_EQ(activeProfile_.load(), -1) << "a failed write leaves the profile unknown";
}

} // namespace
} // namespace tesselix
