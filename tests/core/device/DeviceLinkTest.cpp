/*
 * Drives CDeviceLink over a scripted pipe and judges it by result codes, by the frames it sent and
 * by the events that reach a recording sink. A test first queues, with Expect, the frame the link
 * must send and the reports that come back for it, then transacts; one Expect covers one attempt,
 * and one without reports lets that attempt time out. What the link learns about a keyboard's
 * answers lasts from one transaction to the next, so tests about learning build a pipe, sink and
 * link of their own for each case.
 */
#include "core/device/DeviceCommands.h"
#include "tests/core/device/LinkFixture.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <numeric>
#include <thread>

namespace tesselix {
namespace {

using test::AnswerReport;
using test::Bytes;
using test::Hex;
using test::RequestFrame;

using DeviceLinkTest = test::ScriptedLinkTest;

struct Exchange {
    int result;
    std::size_t received;
    Bytes answer;
};

// Starts from a buffer full of 0xEE and a count of 0, so that bytes the link left alone cannot
// pass for an answer.
Exchange Transact(CDeviceLink& link, std::span<const std::uint8_t> request) {
    Exchange exchange{0, 0, Bytes(64, 0xEE)};
    exchange.result = link.Transact(request, exchange.answer, exchange.received);
    return exchange;
}

TEST_F(DeviceLinkTest, RequestsAreCutOrZeroFilledToSixtyFourBytes) {
    // Holds 1 to 70: the last six bytes must not be sent, and byte 3, the command that the answer
    // has to repeat, is 4.
    Bytes longRequest(70);
    std::iota(longRequest.begin(), longRequest.end(), std::uint8_t{1});
    Frame firstSixtyFour;
    std::copy_n(longRequest.begin(), 64, firstSixtyFour.begin());
    // Twelve bytes with command 9 at byte 3; the link has to add 52 zeros.
    const Bytes shortRequest{4, 0, 0, 9, 1, 2, 3, 0, 5, 6, 7, 8};
    Frame zeroFilled{};
    std::copy(shortRequest.begin(), shortRequest.end(), zeroFilled.begin());

    const std::uint8_t payload[] = {0x5A, 0xA5};
    pipe_.Expect(firstSixtyFour, {AnswerReport(4, 0, payload)});
    pipe_.Expect(zeroFilled, {AnswerReport(9, 0, payload)});

    // The same order as the two expectations above, since the script is used up front to back.
    for (const Bytes& request : {longRequest, shortRequest}) {
        const auto exchange = Transact(link_, request);
        EXPECT_EQ(exchange.result, kResultSuccess);
        EXPECT_EQ(exchange.received, 64u);
        EXPECT_EQ(exchange.answer, AnswerReport(request[3], 0, payload)) << Hex(exchange.answer);
    }
}

// What the keyboard does on each attempt, and what the transaction makes of it.
// A conversation begun while no keyboard was open has no lock to hold; the keyboard that
// comes back meanwhile is locked at its first frame, against another program that holds
// it, and let go once at the end.
TEST_F(DeviceLinkTest, AConversationBegunWithoutAKeyboardLocksTheOneThatComesBack) {
    const Frame request = RequestFrame(3, 44, 0);
    const std::uint8_t data[] = {0x42};
    // Used in order: Converse asks for the lock first and finds no keyboard, then the first frame
    // asks again and gets it.
    pipe_.acquireResults = {DEVPIPE_ERROR_NO_DEVICE, 1};
    {
        const DeviceConversation conversation = link_.Converse();
        EXPECT_EQ(pipe_.acquired, 0);
        pipe_.Expect(request, {AnswerReport(3, 0, data)});
        EXPECT_EQ(Transact(link_, request).result, kResultSuccess);
        pipe_.Expect(request, {AnswerReport(3, 0, data)});
        EXPECT_EQ(Transact(link_, request).result, kResultSuccess);
        EXPECT_EQ(pipe_.acquired, 1) << "locked once, at the first frame";
    }
    // The conversation gives the lock back when it goes out of scope, which is why the block above
    // ends before this check.
    EXPECT_EQ(pipe_.released, 1);

    // The same start, but now the second request for the lock, made at the first frame, is turned
    // down.
    pipe_.acquireResults = {DEVPIPE_ERROR_NO_DEVICE, DEVPIPE_ERROR_KEYBOARD_IN_USE};
    const DeviceConversation conversation = link_.Converse();
    EXPECT_EQ(Transact(link_, request).result, kResultKeyboardInUse) << "another program has it";
    // The two frames are those of the first conversation: without the lock the link fails before
    // it sends anything.
    EXPECT_TRUE(pipe_.SentFrames().size() == 2u) << "nothing more was sent";
}

TEST_F(DeviceLinkTest, AttemptsEndInAValidAnswerOrAfterTheThird) {
    const Frame request = RequestFrame(3, 44, 0);
    const std::uint8_t data[] = {0x42};
    const Bytes good = AnswerReport(3, 0, data);
    const Bytes refused = AnswerReport(3, 255);
    const Bytes busy = AnswerReport(3, 254);
    const Bytes foreign = AnswerReport(8, 0, data);
    // Ends before byte 7, where the status stands.
    const Bytes tooShort{4, 0, 0, 3, 44};
    // Command and status are in place, yet 32 bytes are no whole frame, so the link must not
    // accept it on its header alone.
    const Bytes cutShort(good.begin(), good.begin() + 32);
    const std::vector<Bytes> silent;
    // The outer vector has one entry for each frame sent, the inner one the reports that frame
    // brings.
    struct Case {
        const char* name;
        std::vector<std::vector<Bytes>> attempts;
        int result;
        std::uint8_t status;
    };
    // Refused and busy answers are valid frames, so the link tries again but hands over the one
    // that the third attempt brings, status included. The last attempt decides: two refusals
    // followed by silence end as no valid answer, not as a refusal.
    const Case cases[] = {
        {"three time-outs", {silent, silent, silent}, kResultNoValidAnswer, 0},
        {"refused three times: the command maps it",
         {{refused}, {refused}, {refused}},
         kResultSuccess,
         255},
        {"busy, then accepted", {{busy}, {good}}, kResultSuccess, 0},
        {"refused twice, then silent", {{refused}, {refused}, silent}, kResultNoValidAnswer, 0},
        {"another command's answer three times",
         {{foreign}, {foreign}, {foreign}},
         kResultNoValidAnswer,
         0},
        {"another command's answer, then its own", {{foreign}, {good}}, kResultSuccess, 0},
        {"too short for a status byte, then good", {{tooShort}, {good}}, kResultSuccess, 0},
        {"its own command but half a frame, three times",
         {{cutShort}, {cutShort}, {cutShort}},
         kResultNoValidAnswer,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& answers : c.attempts) {
            pipe_.Expect(request, answers);
        }
        // The cases share one pipe whose list of sent frames keeps growing, so only the difference
        // belongs to this case.
        const auto framesBefore = pipe_.SentFrames().size();
        const auto started = std::chrono::steady_clock::now();
        const auto exchange = Transact(link_, request);
        EXPECT_EQ(exchange.result, c.result);
        EXPECT_EQ(pipe_.SentFrames().size() - framesBefore, c.attempts.size());
        EXPECT_TRUE(pipe_.ScriptUsedUp());
        if (c.result == kResultSuccess) {
            EXPECT_EQ(exchange.received, 64u);
            EXPECT_EQ(exchange.answer[3], 3);
            EXPECT_EQ(exchange.answer[7], c.status);
        } else {
            // A failed transaction must report 0 bytes, or a caller could read an answer that was
            // turned down.
            EXPECT_EQ(exchange.received, 0u);
        }
        // Silence has to be waited out in full each time, so three silent attempts take at least
        // three answer time-outs.
        if (c.attempts == std::vector{silent, silent, silent}) {
            EXPECT_GE(std::chrono::steady_clock::now() - started,
                      3 * test::kQuickTiming.answerTimeout);
        }
        // Reports of this case must be through before the next one writes its script, or they
        // could be taken for answers there.
        pipe_.WaitForDeliveries();
    }
}

TEST_F(DeviceLinkTest, ALateAnswerToAnEarlierFrameIsDroppedWhileTheCallerWaitsForItsOwn) {
    const Frame first = RequestFrame(1, 0, 0);
    const Frame second = RequestFrame(3, 44, 0);
    const std::uint8_t settings[] = {7, 7, 7};
    pipe_.Expect(first); // its answer comes late...
    pipe_.Expect(first, {AnswerReport(1)});
    // Both reports come within one wait. The link drops the first by its command, 1 instead of 3,
    // and goes on waiting, so the stray answer costs no attempt.
    pipe_.Expect(second, {AnswerReport(1), AnswerReport(3, 0, settings)}); // ...here

    EXPECT_EQ(Transact(link_, first).result, kResultSuccess);
    const auto exchange = Transact(link_, second);
    EXPECT_EQ(exchange.result, kResultSuccess);
    EXPECT_EQ(exchange.answer, AnswerReport(3, 0, settings));
    // Two frames for the first request and one for the second.
    EXPECT_EQ(pipe_.SentFrames().size(), 3u);
}

// An answer as the emulated keyboard gives it: length and offset echoed, checksum filled.
Bytes EchoedAnswer(const Frame& request, std::span<const std::uint8_t> payload = {},
                   std::uint8_t status = 0) {
    Bytes answer = AnswerReport(request[3], status, payload);
    // Bytes 4 to 6 are the length and the offset of the request.
    std::copy_n(request.begin() + 4, 3, answer.begin() + 4);
    unsigned sum = 0;
    // The sum starts at the command, so the checksum bytes 1 and 2 are not part of it. It fits 16
    // bits with room to spare: 61 bytes of 255 make 15555.
    for (std::size_t i = 3; i < 64; ++i) {
        sum += answer[i];
    }
    // Low byte first. For command 7, length 56, offset 224 and the payload 4, 4, 4 the sum is 7 +
    // 56 + 224 + 12 = 299, or 0x12B, so byte 1 becomes 0x2B and byte 2 becomes 0x01.
    answer[1] = static_cast<std::uint8_t>(sum & 0xFF);
    answer[2] = static_cast<std::uint8_t>(sum >> 8);
    return answer;
}

TEST_F(DeviceLinkTest, AnEchoingKeyboardNeverHasAnEarlierPiecesLateAnswerTakenForALaterOnes) {
    // The fault: piece 3's first answer comes after its wait, piece 4's frame is
    // lost; the late answer must not pass for piece 4's.
    const std::uint8_t data3[] = {3, 3, 3};
    const std::uint8_t data4[] = {4, 4, 4};
    // Pieces are 56 bytes long, so piece 3 starts at 168 and piece 4 at 224. Command and length
    // are the same in both, and only the echoed offset tells their answers apart.
    const Frame piece3 = RequestFrame(7, 56, 168);
    const Frame piece4 = RequestFrame(7, 56, 224);
    pipe_.Expect(piece3);                                // answered late, below
    pipe_.Expect(piece3, {EchoedAnswer(piece3, data3)}); // the retry's own
    // The echo says 168 where 224 was asked for, so the link lets this attempt run out and sends
    // the piece again.
    pipe_.Expect(piece4, {EchoedAnswer(piece3, data3)}); // lost: only the late one comes
    pipe_.Expect(piece4, {EchoedAnswer(piece4, data4)}); // the retry's own

    EXPECT_EQ(Transact(link_, piece3).result, kResultSuccess);
    const auto exchange = Transact(link_, piece4);
    EXPECT_EQ(exchange.result, kResultSuccess);
    EXPECT_EQ(exchange.answer, EchoedAnswer(piece4, data4)) << Hex(exchange.answer);
    const AnswerTraits traits = link_.Traits();
    EXPECT_EQ(traits.echoesLengthAndOffset, AnswerTrait::Yes);
    EXPECT_EQ(traits.fillsChecksum, AnswerTrait::Yes);
}

TEST_F(DeviceLinkTest, OnceTheKeyboardFillsTheChecksumADamagedAnswerCostsTheAttempt) {
    const std::uint8_t data[] = {0x11, 0x22, 0x33};
    const Frame request = RequestFrame(3, 44, 0);
    Bytes damaged = EchoedAnswer(request, data);
    // Turns the payload byte 0x22 into 0x78, which raises the sum by 86 while bytes 1 and 2 still
    // hold the old one. Command, length and offset stay right, so nothing but the checksum gives
    // the damage away.
    damaged[9] ^= 0x5A;
    pipe_.Expect(request, {EchoedAnswer(request, data)}); // teaches the checksum
    pipe_.Expect(request, {damaged});
    pipe_.Expect(request, {EchoedAnswer(request, data)});

    EXPECT_EQ(Transact(link_, request).result, kResultSuccess);
    const auto exchange = Transact(link_, request);
    EXPECT_EQ(exchange.result, kResultSuccess);
    EXPECT_EQ(exchange.answer, EchoedAnswer(request, data));
    // One frame for the first transaction, two for the second.
    EXPECT_EQ(pipe_.SentFrames().size(), 3u);
}

// What the first answers of a session teach, and what learning costs in frames.
TEST_F(DeviceLinkTest, TheFirstAnswersTeachWhatTheKeyboardEchoesAndFills) {
    const Frame request = RequestFrame(5, 56, 42);
    const std::uint8_t data[] = {1, 2};
    Bytes garbledChecksum = EchoedAnswer(request, data);
    // XOR with 0xFF changes the byte whatever it held, so the checksum can be neither right nor
    // zero by chance.
    garbledChecksum[1] ^= 0xFF; // the keyboard puts something else there
    Bytes otherHeader = AnswerReport(5, 0, data);
    // The request's length is 56, or 0x38, so 0x99 cannot pass for an echo.
    otherHeader[4] = 0x99; // not an echo, and not zero
    struct Case {
        const char* name;
        Bytes answer;
        std::size_t frames; // of the first transaction
        AnswerTrait echoes;
        AnswerTrait fills;
    };
    // An answer that matches what was asked, or leaves the fields at zero, settles the question
    // with one frame. Anything else might be damage or a stray answer, so the link asks again and
    // concludes that the keyboard does not fill the field only after three such answers in one
    // transaction.
    const Case cases[] = {
        {"echoes and fills", EchoedAnswer(request, data), 1, AnswerTrait::Yes, AnswerTrait::Yes},
        {"leaves both at zero", AnswerReport(5, 0, data), 1, AnswerTrait::No, AnswerTrait::No},
        {"echoes, checksum bytes hold something else", garbledChecksum, 3, AnswerTrait::Yes,
         AnswerTrait::No},
        {"fills neither, bytes 4-6 hold something else", otherHeader, 3, AnswerTrait::No,
         AnswerTrait::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CScriptedDevPipe pipe;
        test::CRecordingSink sink;
        // Declared after the pipe and the sink, so it is destroyed before them and can still use
        // both while it shuts down.
        CDeviceLink link(pipe, sink, test::kQuickTiming);
        link.Start();
        // One answer more than the first transaction needs, for the second transaction, which has
        // to manage with a single frame.
        for (std::size_t i = 0; i < c.frames + 1; ++i) {
            pipe.Expect(request, {c.answer});
        }
        const auto first = Transact(link, request);
        EXPECT_EQ(first.result, kResultSuccess);
        EXPECT_EQ(pipe.SentFrames().size(), c.frames);
        EXPECT_EQ(Transact(link, request).result, kResultSuccess);
        EXPECT_EQ(pipe.SentFrames().size(), c.frames + 1) << "learnt: one frame from then on";
        EXPECT_EQ(link.Traits().echoesLengthAndOffset, c.echoes);
        EXPECT_EQ(link.Traits().fillsChecksum, c.fills);
        EXPECT_TRUE(pipe.ScriptUsedUp());
    }
}

// The keyboard plugged in after an unplug may answer in other ways than the one before it:
// what the first keyboard's answers taught, and the misses counted on the way, are forgotten.
TEST_F(DeviceLinkTest, WhatTheAnswersTaughtIsForgottenWhenTheKeyboardLeaves) {
    const Frame request = RequestFrame(5, 56, 42);
    const std::uint8_t data[] = {1, 2};
    const Bytes echoed = EchoedAnswer(request, data);
    const Bytes plain = AnswerReport(5, 0, data);
    Bytes otherHeader = plain;
    otherHeader[4] = 0x99; // not an echo, and not zero
    struct Case {
        const char* name;
        std::vector<Bytes> before; // the first keyboard's answers, one per frame
        Bytes after;               // the next keyboard's answer to every frame
        std::size_t framesAfter;   // of its first transaction
        AnswerTrait echoes;
        AnswerTrait fills;
    };
    // In the last case the first keyboard leaves two misses behind. Had they been carried over,
    // the next keyboard would be judged before its third answer, and the count of three frames
    // would not come out.
    const Case cases[] = {
        {"echoing and filling, then neither", {echoed}, plain, 1, AnswerTrait::No, AnswerTrait::No},
        {"neither, then echoing and filling",
         {plain},
         echoed,
         1,
         AnswerTrait::Yes,
         AnswerTrait::Yes},
        {"echoing after two misses, then never",
         {otherHeader, otherHeader, echoed},
         otherHeader,
         3,
         AnswerTrait::No,
         AnswerTrait::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CScriptedDevPipe pipe;
        test::CRecordingSink sink;
        CDeviceLink link(pipe, sink, test::kQuickTiming);
        link.Start();
        for (const Bytes& answer : c.before) {
            pipe.Expect(request, {answer});
        }
        ASSERT_EQ(Transact(link, request).result, kResultSuccess);
        // A count of 0 followed by 1 is how the link sees one keyboard leave and another arrive;
        // the link itself is not restarted.
        pipe.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 0);
        pipe.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 1);
        for (std::size_t i = 0; i < c.framesAfter; ++i) {
            pipe.Expect(request, {c.after});
        }
        const auto framesBefore = pipe.SentFrames().size();
        const auto exchange = Transact(link, request);
        EXPECT_EQ(exchange.result, kResultSuccess);
        EXPECT_EQ(exchange.answer, c.after) << Hex(exchange.answer);
        EXPECT_EQ(pipe.SentFrames().size() - framesBefore, c.framesAfter);
        EXPECT_EQ(link.Traits().echoesLengthAndOffset, c.echoes);
        EXPECT_EQ(link.Traits().fillsChecksum, c.fills);
        EXPECT_TRUE(pipe.ScriptUsedUp());
    }
}

// A late answer that comes while no caller waits answers the frame it belongs to: that
// frame is no longer remembered, so the next frame's answer is taken without a second frame.
TEST_F(DeviceLinkTest, ALateAnswerThatNobodyWaitsForIsForgottenWithItsFrame) {
    const Frame piece0 = RequestFrame(7, 56, 0);
    const Frame piece1 = RequestFrame(7, 56, 56);
    const std::uint8_t data0[] = {7};
    const std::uint8_t data1[] = {8};
    pipe_.Expect(piece1); // its answer comes after the transaction, below
    pipe_.Expect(piece1, {AnswerReport(7, 0, data1)});
    pipe_.Expect(piece0, {AnswerReport(7, 0, data0)});

    ASSERT_EQ(Transact(link_, piece1).result, kResultSuccess);
    // By now the transaction is over and its frame was sent twice but answered once. This report
    // settles the open one, so piece 0 starts with nothing outstanding.
    pipe_.DeliverReport(DEVPIPE_TAG_CTRL, AnswerReport(7, 0, data1));
    Bytes answer(64);
    std::size_t received = 0;
    TransactExchange exchange;
    // Set by the caller and says that the request is only a read; attempts and certain are filled
    // in by the transaction.
    exchange.changesKeyboard = false;
    EXPECT_EQ(link_.Transact(piece0, answer, received, exchange), kResultSuccess);
    EXPECT_EQ(exchange.attempts, 1) << "sent again to confirm an answer nobody could doubt";
    EXPECT_TRUE(exchange.certain);
    EXPECT_EQ(answer, AnswerReport(7, 0, data0));
}

TEST_F(DeviceLinkTest, WithoutEchoesAnAnswerThatMayBeAnEarlierFramesIsConfirmedByAnotherFrame) {
    // A keyboard that leaves length and offset at zero: after a read of one piece timed
    // out, the answer to a read of another piece may be the late one. The link sends that
    // frame again once the late answer's time is over, and takes the answer to that.
    const Frame piece0 = RequestFrame(7, 56, 0);
    const Frame piece1 = RequestFrame(7, 56, 56);
    const std::uint8_t data0[] = {7};
    const std::uint8_t data1[] = {8};
    pipe_.Expect(piece0, {AnswerReport(7, 0, data0)});
    pipe_.Expect(piece1);
    pipe_.Expect(piece1, {AnswerReport(7, 0, data1)});
    // Command 7 with length and offset at zero fits either piece, so the report itself cannot show
    // whose it is. The link has to know that an answer to piece 1 is still open.
    pipe_.Expect(piece0, {AnswerReport(7, 0, data1)}); // piece 1's late answer
    pipe_.Expect(piece0, {AnswerReport(7, 0, data0)});

    Bytes answer(64);
    std::size_t received = 0;
    TransactExchange exchange;
    exchange.changesKeyboard = false;
    EXPECT_EQ(link_.Transact(piece0, answer, received, exchange), kResultSuccess);
    EXPECT_TRUE(exchange.certain);
    EXPECT_EQ(link_.Transact(piece1, answer, received, exchange), kResultSuccess);
    EXPECT_EQ(exchange.attempts, 2);
    // Both attempts asked for the same piece, so whichever of them was answered, the data are the
    // right ones.
    EXPECT_TRUE(exchange.certain) << "its own earlier attempt was the same frame";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(link_.Transact(piece0, answer, received, exchange), kResultSuccess);
    // Before it repeats the frame the link waits until the late answer can no longer come, so the
    // read takes at least two answer time-outs although a report was there at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, test::kQuickTiming.answerTimeout * 2);
    EXPECT_EQ(exchange.attempts, 2);
    EXPECT_TRUE(exchange.certain);
    EXPECT_EQ(answer, AnswerReport(7, 0, data0));
}

// A plain transaction of another thread never lands inside a conversation.
TEST_F(DeviceLinkTest, APlainTransactionOfAnotherThreadWaitsUntilTheConversationEnds) {
    pipe_.RespondWith(
        [](const Frame& request) { return std::vector<Bytes>{AnswerReport(request[3])}; });
    const Frame begin = RequestFrame(1, 0, 0);
    const Frame end = RequestFrame(2, 0, 0);
    const Frame read = RequestFrame(3, 44, 0);
    // Holds the other thread back until the begin frame has been answered, so the conversation is
    // sure to be first.
    std::atomic<bool> begun{false};
    std::thread other([&] {
        while (!begun) {
            std::this_thread::yield();
        }
        EXPECT_EQ(Transact(link_, read).result, kResultSuccess);
    });
    {
        const DeviceConversation conversation = link_.Converse();
        EXPECT_EQ(Transact(link_, begin).result, kResultSuccess);
        begun = true;
        // Time enough for the other thread's frame to go out, were it let through.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Transact(link_, end).result, kResultSuccess);
    }
    // Joined after the block: inside it the other thread would be waiting for the conversation and
    // the conversation for the thread.
    other.join();
    const auto sent = pipe_.SentFrames();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], begin);
    EXPECT_EQ(sent[1], end) << "the other thread's frame landed inside the conversation";
    EXPECT_EQ(sent[2], read);
}

TEST_F(DeviceLinkTest, BankSwitchesToggleTheLedFlagsAndTellTheWindow) {
    EXPECT_EQ(link_.LedStatus(), (std::array<std::uint8_t, 2>{5, 2}));
    EXPECT_TRUE(pipe_.LedStatusWrites().empty()) << "written only on a bank switch";

    pipe_.DeliverConsumerUsage(DEVPIPE_NOTICE_BANK_SWITCH);
    pipe_.DeliverConsumerUsage(DEVPIPE_NOTICE_BANK_SWITCH);
    // Each notice flips the lowest bit of the second byte, 2 to 3 and back to 2, and leaves the
    // first byte alone.
    EXPECT_EQ(pipe_.LedStatusWrites(), (std::vector<Bytes>{{5, 3}, {5, 2}}));
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"bank B", "bank A"}));
}

// The window's switch and the keyboard's bank key turn the same flag.
TEST_F(DeviceLinkTest, TheWindowsBankSwitchAndTheBankKeyShareOneBank) {
    link_.SwitchBank();
    pipe_.DeliverConsumerUsage(DEVPIPE_NOTICE_BANK_SWITCH);
    link_.SwitchBank();
    // Three switches from two sources make one row, 3, 2, 3. With a flag for each source the key's
    // switch would have written 3 a second time.
    EXPECT_EQ(pipe_.LedStatusWrites(), (std::vector<Bytes>{{5, 3}, {5, 2}, {5, 3}}));
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"bank B", "bank A", "bank B"}));
    EXPECT_EQ(link_.LedStatus(), (std::array<std::uint8_t, 2>{5, 3}));
}

TEST_F(DeviceLinkTest, NotificationsAreRoutedByKindTagAndUsage) {
    // Six usages go in and three events come out; the rest must pass without a trace.
    for (const std::uint16_t usage : {0x0401, 0x1811, 0x1810, 0x1801, 0x1804, 0x00E9}) {
        pipe_.DeliverConsumerUsage(usage);
    }
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 2);
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CONS, 3); // each read hears of it; one is enough
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 0);
    pipe_.DeliverReport(DEVPIPE_TAG_CONS, {3, 0xFF});

    // Three notices with less and less in them: a request without a report, no request, and no
    // notification at all. Each must be answered with 1 and reach neither the sink nor a null
    // pointer.
    const DevPipeRequest noReport{DEVPIPE_TAG_CTRL, 64, nullptr, nullptr};
    const DevPipeNotification noReportNotice{DEVPIPE_NOTIFY_REPORT, 0, &noReport};
    const DevPipeNotification noRequest{DEVPIPE_NOTIFY_REPORT, 0, nullptr};
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&noReportNotice), 1);
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&noRequest), 1);
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(nullptr), 1);

    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"lighting", "special on", "special off",
                                                        "count 2", "count 0"}));
}

// Built without the fixture, so that no other link is there to take the late notice.
TEST(DeviceLinkLifetime, ALinkSubscribesConsumerThenControlAndCancelsBothWhenGone) {
    test::CScriptedDevPipe pipe;
    test::CRecordingSink sink;
    {
        CDeviceLink link(pipe, sink, test::kQuickTiming);
        link.Start();
    }
    EXPECT_EQ(pipe.Cancelled(), (std::vector<DevPipeUnitId>{1, 2}));
    const DevPipeRequest count{DEVPIPE_TAG_CTRL, 1, nullptr, nullptr};
    const DevPipeNotification late{DEVPIPE_NOTIFY_DEVICES_CHANGED, 0, &count};
    // OnDeviceNotify is static and can be called when no link exists; it must then answer 1 and
    // leave the sink alone.
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&late), 1);
    EXPECT_TRUE(sink.Events().empty());
}

} // namespace
} // namespace tesselix
