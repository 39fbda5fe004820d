#include "core/device/DeviceCommands.h"
#include "tests/core/device/LinkFixture.h"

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

Exchange Transact(CDeviceLink& link, std::span<const std::uint8_t> request) {
    Exchange exchange{0, 0, Bytes(64, 0xEE)};
    exchange.result = link.Transact(request, exchange.answer, exchange.received);
    return exchange;
}

TEST_F(DeviceLinkTest, RequestsAreCutOrZeroFilledToSixtyFourBytes) {
    Bytes longRequest(70);
    std::iota(longRequest.begin(), longRequest.end(), std::uint8_t{1});
    Frame firstSixtyFour;
    std::copy_n(longRequest.begin(), 64, firstSixtyFour.begin());
    const Bytes shortRequest{4, 0, 0, 9, 1, 2, 3, 0, 5, 6, 7, 8};
    Frame zeroFilled{};
    std::copy(shortRequest.begin(), shortRequest.end(), zeroFilled.begin());

    const std::uint8_t payload[] = {0x5A, 0xA5};
    pipe_.Expect(firstSixtyFour, {AnswerReport(4, 0, payload)});
    pipe_.Expect(zeroFilled, {AnswerReport(9, 0, payload)});

    for (const Bytes& request : {longRequest, shortRequest}) {
        const auto exchange = Transact(link_, request);
        EXPECT_EQ(exchange.result, kResultSuccess);
        EXPECT_EQ(exchange.received, 64u);
        EXPECT_EQ(exchange.answer, AnswerReport(request[3], 0, payload)) << Hex(exchange.answer);
    }
}

// What the keyboard does on each attempt, and what the transaction makes of it.
TEST_F(DeviceLinkTest, AttemptsEndInAValidAnswerOrAfterTheThird) {
    const Frame request = RequestFrame(3, 44, 0);
    const std::uint8_t data[] = {0x42};
    const Bytes good = AnswerReport(3, 0, data);
    const Bytes refused = AnswerReport(3, 255);
    const Bytes busy = AnswerReport(3, 254);
    const Bytes foreign = AnswerReport(8, 0, data);
    const Bytes tooShort{4, 0, 0, 3, 44};
    const Bytes cutShort(good.begin(), good.begin() + 32);
    const std::vector<Bytes> silent;
    struct Case {
        const char* name;
        std::vector<std::vector<Bytes>> attempts;
        int result;
        std::uint8_t status;
    };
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
            EXPECT_EQ(exchange.received, 0u);
        }
        if (c.attempts == std::vector{silent, silent, silent}) {
            EXPECT_GE(std::chrono::steady_clock::now() - started,
                      3 * test::kQuickTiming.answerTimeout);
        }
        pipe_.WaitForDeliveries();
    }
}

TEST_F(DeviceLinkTest, ALateAnswerCostsTheAttemptItArrivesIn) {
    const Frame first = RequestFrame(1, 0, 0);
    const Frame second = RequestFrame(3, 44, 0);
    const std::uint8_t settings[] = {7, 7, 7};
    pipe_.Expect(first); // its answer comes late...
    pipe_.Expect(first, {AnswerReport(1)});
    pipe_.Expect(second, {AnswerReport(1), AnswerReport(3, 0, settings)}); // ...here
    pipe_.Expect(second, {AnswerReport(3, 0, settings)});

    EXPECT_EQ(Transact(link_, first).result, kResultSuccess);
    const auto exchange = Transact(link_, second);
    EXPECT_EQ(exchange.result, kResultSuccess);
    EXPECT_EQ(exchange.answer, AnswerReport(3, 0, settings));
    EXPECT_EQ(pipe_.SentFrames().size(), 4u);
}

TEST_F(DeviceLinkTest, AControlReportWithNobodyWaitingChangesNothing) {
    const Frame request = RequestFrame(5, 56, 0);
    const std::uint8_t mine[] = {1, 2, 3};
    const std::uint8_t stray[] = {9, 9, 9};
    pipe_.Expect(request, {AnswerReport(5, 0, mine)});
    pipe_.Expect(request, {AnswerReport(5, 0, mine)});

    auto exchange = Transact(link_, request);
    ASSERT_EQ(exchange.result, kResultSuccess);
    pipe_.WaitForDeliveries();
    pipe_.DeliverReport(DEVPIPE_TAG_CTRL, AnswerReport(5, 0, stray));
    EXPECT_EQ(exchange.answer, AnswerReport(5, 0, mine)) << "the buffer of a finished caller";

    exchange = Transact(link_, request); // the stray report was not kept for it
    EXPECT_EQ(exchange.result, kResultSuccess);
    EXPECT_EQ(exchange.answer, AnswerReport(5, 0, mine));
}

TEST_F(DeviceLinkTest, NothingIsSentWithoutAKeyboardAndARefusedFrameIsNotRetried) {
    const Frame request = RequestFrame(1, 0, 0);
    for (const int count : {0, DEVPIPE_ERROR_NOT_INITIALISED}) {
        pipe_.SetKeyboardCount(count);
        EXPECT_EQ(link_.CountKeyboards(), 0);
        EXPECT_EQ(Transact(link_, request).result, kResultNoKeyboard);
    }
    EXPECT_TRUE(pipe_.SentFrames().empty());

    pipe_.SetKeyboardCount(1);
    pipe_.SetWriteResult(DEVPIPE_ERROR_IO);
    pipe_.Expect(request);
    EXPECT_EQ(Transact(link_, request).result, kResultFrameRefused);
    EXPECT_EQ(pipe_.SentFrames().size(), 1u);
}

TEST_F(DeviceLinkTest, TwoThreadsTransactingAtOnceEachGetTheirOwnAnswers) {
    pipe_.RespondWith([](const Frame& request) {
        const auto payload = std::span(request).subspan(kFramePayloadAt, 2);
        return std::vector<Bytes>{AnswerReport(request[3], 0, payload)};
    });
    constexpr int kRounds = 40;
    auto caller = [this](std::uint8_t id, int& mismatches) {
        for (int round = 0; round < kRounds; ++round) {
            const std::uint8_t payload[] = {id, static_cast<std::uint8_t>(round)};
            // The same command for both threads: only the hand-over keeps answers apart.
            const auto exchange = Transact(link_, RequestFrame(5, 2, 0, payload));
            if (exchange.result != kResultSuccess || exchange.answer[8] != id ||
                exchange.answer[9] != round) {
                ++mismatches;
            }
        }
    };
    int mismatchesA = 0;
    int mismatchesB = 0;
    std::thread a(caller, std::uint8_t{0xA}, std::ref(mismatchesA));
    std::thread b(caller, std::uint8_t{0xB}, std::ref(mismatchesB));
    a.join();
    b.join();
    EXPECT_EQ(mismatchesA, 0);
    EXPECT_EQ(mismatchesB, 0);
    EXPECT_EQ(pipe_.SentFrames().size(), 2u * kRounds);
}

TEST_F(DeviceLinkTest, BankSwitchesToggleTheLedFlagsAndTellTheWindow) {
    EXPECT_EQ(link_.LedStatus(), (std::array<std::uint8_t, 2>{5, 2}));
    EXPECT_TRUE(pipe_.LedStatusWrites().empty()) << "written only on a bank switch";

    pipe_.DeliverConsumerUsage(DEVPIPE_NOTICE_BANK_SWITCH);
    pipe_.DeliverConsumerUsage(DEVPIPE_NOTICE_BANK_SWITCH);
    EXPECT_EQ(pipe_.LedStatusWrites(), (std::vector<Bytes>{{5, 3}, {5, 2}}));
    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"bank B", "bank A"}));
}

TEST_F(DeviceLinkTest, NotificationsAreRoutedByKindTagAndUsage) {
    for (const std::uint16_t usage : {0x0401, 0x1811, 0x1810, 0x1801, 0x1804, 0x00E9}) {
        pipe_.DeliverConsumerUsage(usage);
    }
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 2);
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CONS, 3); // each read hears of it; one is enough
    pipe_.DeliverKeyboardCount(DEVPIPE_TAG_CTRL, 0);
    pipe_.DeliverReport(DEVPIPE_TAG_CONS, {3, 0xFF});

    const DevPipeRequest noReport{DEVPIPE_TAG_CTRL, 64, nullptr, nullptr};
    const DevPipeNotification noReportNotice{DEVPIPE_NOTIFY_REPORT, 0, &noReport};
    const DevPipeNotification noRequest{DEVPIPE_NOTIFY_REPORT, 0, nullptr};
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&noReportNotice), 1);
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&noRequest), 1);
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(nullptr), 1);

    EXPECT_EQ(sink_.Events(), (std::vector<std::string>{"lighting", "special on", "special off",
                                                        "count 2", "count 0"}));
}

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
    EXPECT_EQ(CDeviceLink::OnDeviceNotify(&late), 1);
    EXPECT_TRUE(sink.Events().empty());
}

} // namespace
} // namespace tesselix
