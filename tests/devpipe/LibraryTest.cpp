// The built libDevPipe, loaded with dlopen and called through its exports by name, as the
// program does, with the keyboard emulator behind it.

#include "tests/devpipe/LibraryClient.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tesselix::devpipe {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Loaded once for all tests of this file. A library that could not be loaded shows in SetUp() as a
// missing init.
const Exports& Library() {
    static const Exports exports = LoadExports(DEVPIPE_LIBRARY_PATH);
    return exports;
}

// A consumer callback that stays inside until released.
struct Gate {
    // Guards both flags below. The callback sets `entered` and the test sets `released`, each on
    // its own thread.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

Gate& ConsumerGate() {
    // The gate outlives a test, so each test that uses it has to put both flags back to false
    // first.
    static Gate gate;
    return gate;
}

int BlockingNotice(const DevPipeNotification* notification) {
    // Recorded before blocking, so that a test can see the notice while the callback is still
    // inside.
    Notices().Add(*notification);
    // News of a plug or unplug passes straight through; reports alone are held at the gate.
    if (notification->kind != DEVPIPE_NOTIFY_REPORT) {
        return 1;
    }
    Gate& gate = ConsumerGate();
    std::unique_lock lock(gate.mutex);
    gate.entered = true;
    gate.changed.notify_all();
    // Waiting gives up the mutex, so the test can get at `released`. Once that is true, later
    // reports find it set and pass without stopping.
    gate.changed.wait(lock, [&] { return gate.released; });
    return 1;
}

int Send(const Bytes& frame) {
    return test::Send(Library(), frame);
}

DevPipeUnitId Subscribe(const DevPipeSelector& selector, std::uint32_t tag,
                        DevPipeCallback callback = &RecordNotice) {
    return test::Subscribe(Library(), selector, tag, callback);
}

int CountKeyboards() {
    return test::CountKeyboards(Library());
}

// Reads one piece of an area and returns its answer.
std::optional<Notice> Read(std::uint8_t command, std::uint8_t length, std::uint16_t offset) {
    // Clears first, so that an older answer to the same command is not taken for this one.
    // Everything recorded before is lost, so callers must look at earlier notices beforehand. A
    // standing read on the control channel has to exist.
    Notices().Clear();
    EXPECT_EQ(Send(Frame(command, length, offset)), 64);
    return Notices().WaitFor(Answer(command));
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    // A file that is missing or cannot be read gives an empty text and no error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Every test runs the library over an emulated keyboard whose state file lies in a temporary
// folder of its own, so no memory carries over between tests. Tests that end the library
// themselves start it again, so that TearDown() finds it running.
class DevPipeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Library().init, nullptr);
        Notices().Clear();
        ::unsetenv("DEVPIPE_TRACE");
        ::setenv("DEVPIPE_EMULATE", StateFile().c_str(), 1);
        ASSERT_EQ(Library().init(0), 1);
    }
    void TearDown() override {
        Library().end();
        ::unsetenv("DEVPIPE_EMULATE");
        ::unsetenv("DEVPIPE_TRACE");
        ::unsetenv("DEVPIPE_EMULATE_FAULTS");
    }
    std::string StateFile() const { return (dir_ / "keyboard.state").string(); }
    // Stops and starts on the same state file, and with whatever the environment holds by now, as
    // the variables take effect at init. Standing reads do not survive this, so callers subscribe
    // again.
    void Restart() {
        ASSERT_EQ(Library().end(), 1);
        Notices().Clear();
        ASSERT_EQ(Library().init(0), 1);
    }

    // As a member it is destroyed after TearDown() has run, so the folder still exists while the
    // library ends and saves.
    tesselix::test::TempDir dir_;
};

TEST_F(DevPipeLibrary, AnswersAFrameThroughTheControlCallbackOnItsOwnThread) {
    char backend[128] = "";
    EXPECT_EQ(Library().debug(DEVPIPE_DEBUG_BACKEND, backend, sizeof backend),
              DEVPIPE_BACKEND_EMULATOR);
    EXPECT_EQ(std::string(backend), "emulator:" + StateFile());
    EXPECT_EQ(CountKeyboards(), 1);
    Subscribe(kControl, DEVPIPE_TAG_CTRL);

    const auto settings = Read(3, 44, 0);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->report[0], 4);
    EXPECT_EQ(settings->report[7], 0) << "accepted";
    // The payload of an answer begins at byte 8, after the header, so this is byte 11 of the
    // settings.
    EXPECT_EQ(settings->report[8 + 11], 32) << "macro capacity";
    EXPECT_NE(settings->thread, std::this_thread::get_id());

    const auto again = Read(15, 56, 0);
    ASSERT_TRUE(again);
    // Another command, but the same channel: the thread belongs to the channel and not to the
    // request.
    EXPECT_EQ(again->thread, settings->thread) << "one thread per channel";
}

TEST_F(DevPipeLibrary, AConsumerNoticeBeingHandledNeverDelaysAControlAnswer) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    Subscribe(kConsumer, DEVPIPE_TAG_CONS, &BlockingNotice);
    Gate& gate = ConsumerGate();
    {
        const std::lock_guard lock(gate.mutex);
        // The gate is shared by the tests, and a `released` left true would let the callback
        // through without blocking.
        gate.entered = gate.released = false;
    }

    ASSERT_EQ(Library().sendNotice(DEVPIPE_NOTICE_BANK_SWITCH), 1);
    const auto notice = Notices().WaitFor([](const Notice& n) {
        return n.kind == DEVPIPE_NOTIFY_REPORT && n.tag == DEVPIPE_TAG_CONS;
    });
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->consumerUsage, DEVPIPE_NOTICE_BANK_SWITCH);
    EXPECT_EQ(notice->report, (Bytes{DEVPIPE_CONSUMER_REPORT_ID, 0xFF, 0x02}));
    {
        // The callback records the notice just before it blocks.
        std::unique_lock lock(gate.mutex);
        // The recorded notice alone does not prove that the callback is inside the gate yet, so
        // the test waits for the flag too.
        ASSERT_TRUE(
            gate.changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
    }

    // The consumer callback is still inside; the control answer comes all the same.
    ASSERT_EQ(Send(Frame(3, 44, 0)), 64);
    // The result is kept and checked after the gate has been opened. An assertion that left the
    // test here would leave the callback blocked for good, and the library's thread with it.
    const auto answer = Notices().WaitFor(Answer(3));
    {
        const std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(answer);
    // The two callbacks ran on different threads, which is why the blocked one could not hold up
    // the other.
    EXPECT_NE(answer->thread, notice->thread);
}

TEST_F(DevPipeLibrary, ReportsWaitingForABusyCallbackAreBounded) {
    Subscribe(kConsumer, DEVPIPE_TAG_CONS, &BlockingNotice);
    Gate& gate = ConsumerGate();
    {
        const std::lock_guard lock(gate.mutex);
        gate.entered = gate.released = false;
    }
    const auto consumerReport = [](const Notice& n) {
        return n.kind == DEVPIPE_NOTIFY_REPORT && n.tag == DEVPIPE_TAG_CONS;
    };
    ASSERT_EQ(Library().sendNotice(DEVPIPE_NOTICE_BANK_SWITCH), 1);
    // Once this first notice is recorded it is out of the queue and with the callback. All notices
    // sent after it have to wait.
    ASSERT_TRUE(Notices().WaitFor(consumerReport));
    // Three times what the queue holds, so that a missing bound would show clearly in the final
    // count.
    constexpr int kSent = 3 * DEVPIPE_MAX_WAITING_REPORTS;
    for (int i = 0; i < kSent; ++i) {
        // The sender gets 1 even when the queue is already full: a report that is dropped is not
        // told to whoever sent it.
        ASSERT_EQ(Library().sendNotice(DEVPIPE_NOTICE_BANK_SWITCH), 1);
    }
    {
        const std::lock_guard lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    std::size_t received = 0;
    // Runs until two looks 100 ms apart give the same count. `previous` starts at 1 while
    // `received` is 0, so the first look is taken in any case; a count that goes 0, n, n ends the
    // loop after the second look.
    for (std::size_t previous = 1; received != previous;) {
        previous = received;
        std::this_thread::sleep_for(100ms);
        received = Notices().Count(consumerReport);
    }
    // The one report that was inside the callback plus a full queue; the rest of the notices sent
    // were dropped.
    EXPECT_EQ(received, 1u + DEVPIPE_MAX_WAITING_REPORTS);
}

TEST_F(DevPipeLibrary, RefusesARequestWhoseIdDoesNotMatch) {
    const Bytes frame = Frame(3, 44, 0);
    const std::uint32_t id = DevPipeRequestIdOf(&kControl, nullptr, 0, frame.data(), 64);
    // The frame is a good one and its id is off by one, so the id alone is the reason for the
    // refusal.
    EXPECT_EQ(Library().requestWriteOne(&kControl, nullptr, 0, frame.data(), 64, id + 1, nullptr),
              DEVPIPE_ERROR_REQUEST_ID);
    Bytes other = frame;
    // One payload byte changed after the id was computed: the id covers the content of the frame
    // and not just its size.
    other[20] = 1;
    EXPECT_EQ(Library().requestWriteOne(&kControl, nullptr, 0, other.data(), 64, id, nullptr),
              DEVPIPE_ERROR_REQUEST_ID);
    EXPECT_EQ(Library().requestGetDeviceCount(&kControl, nullptr, 0, 12345, nullptr),
              DEVPIPE_ERROR_REQUEST_ID);
    DevPipeUnitId unitId = 0;
    // Computed with the consumer tag, while the request below passes the control tag.
    const std::uint32_t readId =
        DevPipeRequestIdOf(&kControl, &RecordNotice, DEVPIPE_TAG_CONS, nullptr, 0);
    EXPECT_EQ(
        Library().requestAsyncRead(&kControl, &RecordNotice, DEVPIPE_TAG_CTRL, readId, &unitId),
        DEVPIPE_ERROR_REQUEST_ID)
        << "the tag is part of the id";
    // A refused read must leave the caller's unit id untouched, so that nothing is later cancelled
    // by mistake.
    EXPECT_EQ(unitId, 0u);
    EXPECT_EQ(Library().framesReceived(), 0) << "nothing reached the keyboard";

    DevPipeSelector foreign = kControl;
    foreign.productId = 0x1234;
    // The id is computed over the foreign selector and is right, so the refusal here comes from
    // the product id.
    EXPECT_EQ(Library().requestWriteOne(&foreign, nullptr, 0, frame.data(), 64,
                                        DevPipeRequestIdOf(&foreign, nullptr, 0, frame.data(), 64),
                                        nullptr),
              DEVPIPE_ERROR_BAD_ARGUMENT);
}

TEST_F(DevPipeLibrary, ReportsUnplugAndPlugWithTheNewCount) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    Subscribe(kConsumer, DEVPIPE_TAG_CONS);

    ASSERT_EQ(Library().setAttached(0), 1);
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    EXPECT_TRUE(Notices().WaitFor([](const Notice& n) {
        return n.kind == DEVPIPE_NOTIFY_DEVICES_CHANGED && n.tag == DEVPIPE_TAG_CONS;
    })) << "every standing read hears of it";
    EXPECT_EQ(CountKeyboards(), 0);
    // With no keyboard the write fails at once, so the program is not left waiting for an answer.
    EXPECT_EQ(Send(Frame(3, 44, 0)), DEVPIPE_ERROR_NO_DEVICE);
    EXPECT_EQ(Library().sendNotice(DEVPIPE_NOTICE_LIGHTING_CHANGED), DEVPIPE_ERROR_NO_DEVICE);

    ASSERT_EQ(Library().setAttached(1), 1);
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    EXPECT_EQ(CountKeyboards(), 1);
    // The reads made before the unplug still stand: this answer is heard without subscribing
    // again.
    EXPECT_TRUE(Read(3, 44, 0));
}

TEST_F(DevPipeLibrary, AnUnplugInMidTransferEndsInNoAnswerAndCountZero) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    // The first 1 lets one frame pass before the fault strikes. With 0 in that place, as in the
    // next test, the very next frame is hit.
    ASSERT_EQ(Library().injectFault(DEVPIPE_EMU_FAULT_UNPLUG, 1, 1, 0), 1);
    EXPECT_TRUE(Read(7, 56, 0)) << "the first piece is answered";
    // Drops the answer to the first piece, which has the same command and would spoil the count of
    // zero below.
    Notices().Clear();
    EXPECT_EQ(Send(Frame(7, 56, 56)), 64) << "the write itself went out";
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    EXPECT_EQ(Notices().Count(Answer(7)), 0u);
    EXPECT_EQ(Send(Frame(7, 56, 112)), DEVPIPE_ERROR_NO_DEVICE);
}

// An answer still due when the keyboard leaves never comes, whether a frame unplugs it or
// it is pulled.
TEST_F(DevPipeLibrary, AnAnswerStillDueWhenTheKeyboardLeavesNeverComes) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    // The latency is in microseconds, so this is 50 ms: long enough to unplug the keyboard while
    // an answer is still due.
    ASSERT_EQ(Library().setLatency(50'000), 1);
    for (const bool byFrame : {true, false}) {
        SCOPED_TRACE(byFrame ? "a frame unplugs it" : "it is pulled");
        Notices().Clear();
        ASSERT_EQ(Send(Frame(7, 56, 0)), 64);
        if (byFrame) {
            // Set after the first frame was sent, so the fault strikes the second one while the
            // answer to the first is still on its way.
            ASSERT_EQ(Library().injectFault(DEVPIPE_EMU_FAULT_UNPLUG, 0, 1, 0), 1);
            ASSERT_EQ(Send(Frame(3, 44, 0)), 64);
        } else {
            ASSERT_EQ(Library().setAttached(0), 1);
        }
        ASSERT_TRUE(Notices().WaitFor(Count(0)));
        // Twice the latency, so an answer that was merely late would have come by now.
        std::this_thread::sleep_for(100ms);
        // Counts reports of any command: in the first round neither of the two frames may be
        // answered.
        EXPECT_EQ(Notices().Count(ReportOn(DEVPIPE_TAG_CTRL)), 0u);
        // Plugged in again for the next round, and the count is awaited so that its frame does not
        // come too early.
        ASSERT_EQ(Library().setAttached(1), 1);
        ASSERT_TRUE(Notices().WaitFor(Count(1)));
    }
}

TEST_F(DevPipeLibrary, RandomFaultsFromTheEnvironmentAndAKeyboardThatComesBack) {
    ::setenv("DEVPIPE_EMULATE_FAULTS", "rate=100,seed=3,kinds=busy", 1);
    // The faults are read from the environment at init, so a new value needs a restart to count.
    Restart();
    char backend[256] = "";
    Library().debug(DEVPIPE_DEBUG_BACKEND, backend, sizeof backend);
    EXPECT_NE(std::string(backend).find("random faults on 100%"), std::string::npos) << backend;
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    // At a rate of 100 every frame is hit, so three in a row must all come back with the busy
    // status, 254.
    for (int frame = 0; frame < 3; ++frame) {
        const auto answer = Read(3, 44, 0);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->report[7], 254);
    }

    ::setenv("DEVPIPE_EMULATE_FAULTS", "rate=100,seed=3,kinds=unplug,replug=100", 1);
    // The keyboard now leaves on the first frame and returns by itself after the replug time;
    // nothing here calls setAttached.
    Restart();
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    Notices().Clear();
    EXPECT_EQ(Send(Frame(3, 44, 0)), 64);
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    ASSERT_TRUE(Notices().WaitFor(Count(1))) << "back after the replug time";
    EXPECT_EQ(CountKeyboards(), 1);

    ::setenv("DEVPIPE_EMULATE_FAULTS", "rate=ten", 1);
    // Restart() asserts that init succeeds, so a value that cannot be read must not keep the
    // library from starting either.
    Restart();
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    const auto answer = Read(3, 44, 0);
    ASSERT_TRUE(answer) << "a malformed value leaves the keyboard well";
    EXPECT_EQ(answer->report[7], 0);
}

// When the control answers reached their callback, in the order they came.
struct AnswerTimes {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
};

AnswerTimes& Answered() {
    static AnswerTimes answered;
    return answered;
}

int RecordAnswerTime(const DevPipeNotification* notification) {
    // Counts and other news are left out, so that entry n of the times belongs to the nth answer.
    if (notification->kind == DEVPIPE_NOTIFY_REPORT) {
        const std::lock_guard lock(Answered().mutex);
        Answered().times.push_back(std::chrono::steady_clock::now());
    }
    // Added after the time is stored: a test woken by the notice can rely on the time being there.
    Notices().Add(*notification);
    return 1;
}

// A frame sent while an earlier one's answer is still due wakes nothing early: each answer
// comes its latency after its own frame, in the order they were sent.
TEST_F(DevPipeLibrary, AnswersComeNoSoonerThanTheLatency) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL, &RecordAnswerTime);
    // 100 ms, well above the 30 ms between the two frames, so the first answer is still due when
    // the second frame goes out.
    ASSERT_EQ(Library().setLatency(100'000), 1);
    Notices().Clear();
    Answered().times.clear();
    // Taken before the send, so the measured span contains the whole latency and delays of the
    // machine can only lengthen it.
    const auto first = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(Frame(3, 44, 0)), 64);
    // The answers are due about 100 and 130 ms after the first frame. If the second frame woke the
    // first answer early, that one would come after some 30 ms and fail the check on times[0].
    std::this_thread::sleep_for(30ms);
    const auto second = std::chrono::steady_clock::now();
    ASSERT_EQ(Send(Frame(15, 56, 0)), 64);

    ASSERT_TRUE(Notices().WaitFor(Answer(3)));
    ASSERT_TRUE(Notices().WaitFor(Answer(15)));
    const auto answers = Notices().All(ReportOn(DEVPIPE_TAG_CTRL));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].report[3], 3);
    const std::lock_guard lock(Answered().mutex);
    ASSERT_EQ(Answered().times.size(), 2u);
    EXPECT_GE(Answered().times[0] - first, 100ms);
    EXPECT_GE(Answered().times[1] - second, 100ms);
}

// What a control callback got back when it tried to end the library and to cancel its own
// read from inside.
struct InsideResults {
    // These are atomic because the callback uses them on a thread of the library while the test
    // writes and reads them on its own.
    std::atomic<DevPipeUnitId> own{0};
    std::atomic<int> ended{0};
    std::atomic<int> cancelled{0};
};

InsideResults& Inside() {
    static InsideResults results;
    return results;
}

int CancelOwnReadFromInside(const DevPipeNotification* notification) {
    if (notification->kind == DEVPIPE_NOTIFY_REPORT) {
        // Refused, because ending has to wait for the callbacks and this one would be waiting for
        // itself. The library keeps running, and so the next call still works.
        Inside().ended = Library().end();
        Inside().cancelled = Library().deleteRequestFromUnitId(Inside().own);
    }
    // Recorded last, so both results are stored by the time the notice wakes the test.
    Notices().Add(*notification);
    return 1;
}

// Answers that come after a latency are handed over on another thread of the library than
// immediate ones; from either, a callback is inside the library's own thread.
TEST_F(DevPipeLibrary, ACallbackOfADelayedAnswerIsOnTheLibrarysThread) {
    // One millisecond is enough: with any latency above zero the answer is handed over as a
    // delayed one and not on the immediate path.
    ASSERT_EQ(Library().setLatency(1000), 1);
    // The id is stored before the first frame is sent, so the callback finds it when it cancels.
    Inside().own = Subscribe(kControl, DEVPIPE_TAG_CTRL, &CancelOwnReadFromInside);
    ASSERT_TRUE(Read(3, 44, 0)) << "a callback cancelling its own read does not wait for itself";
    EXPECT_EQ(Inside().ended, DEVPIPE_ERROR_BAD_ARGUMENT) << "End is refused from a callback";
    EXPECT_EQ(Inside().cancelled, 1);

    const DevPipeUnitId witness = Subscribe(kControl, DEVPIPE_TAG_CTRL);
    ASSERT_TRUE(Read(3, 44, 0));
    // Two reads would have left two notices of this answer. The single one is the witness's, and
    // it also shows that the channel still works after the cancelling.
    EXPECT_EQ(Notices().Count(Answer(3)), 1u) << "the cancelled read heard nothing more";
    EXPECT_EQ(Library().deleteRequestFromUnitId(witness), 1);
}

int PullTheKeyboardFromInside(const DevPipeNotification* notification) {
    if (notification->kind == DEVPIPE_NOTIFY_REPORT) {
        // This raises a count for the same channel while the callback for the report is still
        // running.
        Library().setAttached(0);
    }
    // Added after the keyboard was pulled. A count handed over from inside this callback would
    // therefore be recorded before the report, and the order check in the test would fail.
    Notices().Add(*notification);
    return 1;
}

// What comes for the channel while a callback runs on the thread that handed over a
// delayed answer follows once it returns.
TEST_F(DevPipeLibrary, ACountThatComesWhileADelayedAnswersCallbackRunsFollowsIt) {
    ASSERT_EQ(Library().setLatency(1000), 1);
    Subscribe(kControl, DEVPIPE_TAG_CTRL, &PullTheKeyboardFromInside);
    ASSERT_TRUE(Read(3, 44, 0));
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    const auto heard = Notices().All([](const Notice& n) { return n.tag == DEVPIPE_TAG_CTRL; });
    // Exactly the report and the count: nothing was lost while the callback ran, and nothing came
    // twice.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, DEVPIPE_NOTIFY_REPORT);
}

TEST_F(DevPipeLibrary, ACancelledReadHearsNothingMore) {
    const DevPipeUnitId cancelled = Subscribe(kConsumer, DEVPIPE_TAG_CONS);
    // A second read on the same channel under a tag of its own. The cancelled read was registered
    // earlier, so silence from it means something once this one has heard the notice.
    const DevPipeUnitId witness = Subscribe(kConsumer, 0x57495431);
    EXPECT_EQ(Library().deleteRequestFromUnitId(cancelled), 1);
    // Cancelling what is already gone, or the id 0 that no read has, is no error; the result 0
    // says that nothing was removed.
    EXPECT_EQ(Library().deleteRequestFromUnitId(cancelled), 0);
    EXPECT_EQ(Library().deleteRequestFromUnitId(0), 0);

    ASSERT_EQ(Library().sendNotice(DEVPIPE_NOTICE_LIGHTING_CHANGED), 1);
    const auto seen = Notices().WaitFor([](const Notice& n) { return n.tag == 0x57495431; });
    ASSERT_TRUE(seen) << "callbacks of one channel run in order, so the other one is done";
    EXPECT_EQ(Notices().Count([](const Notice& n) { return n.tag == DEVPIPE_TAG_CONS; }), 0u);

    // The record a callback was given serves as a handle to its read. It names the same
    // registration as the unit id, so cancelling by one leaves nothing for the other.
    EXPECT_EQ(Library().deleteRequestFromHandle(seen->record), 1);
    EXPECT_EQ(Library().deleteRequestFromUnitId(witness), 0) << "already gone by its record";
}

TEST_F(DevPipeLibrary, TheLedStatusIsKeptAndReadBack) {
    const Bytes status = {DEVPIPE_LED_REPORT_ID, 0x01};
    DevPipeUnitId unitId = 0;
    // Writing the status also registers it under a unit id, and it is kept for as long as that
    // registration lives.
    EXPECT_EQ(Library().requestStatusWrite(
                  &kLed, &RecordNotice, DEVPIPE_TAG_LED, status.data(), 2,
                  DevPipeRequestIdOf(&kLed, &RecordNotice, DEVPIPE_TAG_LED, status.data(), 2),
                  &unitId),
              1);
    EXPECT_NE(unitId, 0u);
    std::uint8_t readBack[8] = {};
    // Gives the number of bytes stored, 2, although the buffer has room for 8. The buffer is
    // output, so the id is computed without any data.
    EXPECT_EQ(Library().requestStatusGet(&kLed, nullptr, 0, readBack, sizeof readBack,
                                         DevPipeRequestIdOf(&kLed, nullptr, 0, nullptr, 0),
                                         nullptr),
              2);
    EXPECT_EQ(Bytes(readBack, readBack + 2), status);
    // Removing the registration drops the status with it, and so the read after it gives 0 bytes.
    EXPECT_EQ(Library().deleteRequestFromUnitId(unitId), 1);
    EXPECT_EQ(Library().requestStatusGet(&kLed, nullptr, 0, readBack, sizeof readBack,
                                         DevPipeRequestIdOf(&kLed, nullptr, 0, nullptr, 0),
                                         nullptr),
              0);
}

TEST_F(DevPipeLibrary, KeepsTheKeyboardsMemoryAcrossRuns) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    const Bytes entry = {0x03, 0xE2, 0x00};
    ASSERT_TRUE(Read(1, 0, 0));
    Notices().Clear();
    // Writes one key map entry of 3 bytes at offset 378 + 57 = 435.
    ASSERT_EQ(Send(Frame(8, 3, 378 + 19 * 3, entry)), 64);
    ASSERT_TRUE(Notices().WaitFor(Answer(8)));
    ASSERT_TRUE(Read(2, 0, 0));

    Restart();
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    const auto piece = Read(7, 56, 378 + 56);
    ASSERT_TRUE(piece);
    // The piece read starts at offset 378 + 56 = 434 and the entry lies at 435, so it is byte 1 of
    // the payload and byte 8 + 1 = 9 of the report.
    const std::size_t at = 8 + 19 * 3 - 56;
    EXPECT_EQ(Bytes(piece->report.begin() + at, piece->report.begin() + at + 3), entry);
}

// The keyboard lock: one thread at a time in this process, and across programs the flock of
// "<state file>.lock", which another program (here: another open of the file) may hold.
TEST_F(DevPipeLibrary, TheKeyboardLockIsOneThreadsAndOneProgramsAtATime) {
    EXPECT_EQ(Library().releaseKeyboard(), DEVPIPE_ERROR_BAD_ARGUMENT) << "nothing held";
    EXPECT_EQ(Library().acquireKeyboard(-1), DEVPIPE_ERROR_BAD_ARGUMENT);
    ASSERT_EQ(Library().acquireKeyboard(1000), 1);
    // The holds of one thread are counted: the release that follows undoes this one, and the first
    // hold stays until the release after the other thread has been refused.
    EXPECT_EQ(Library().acquireKeyboard(0), 1) << "again on its own thread";
    EXPECT_EQ(Library().releaseKeyboard(), 1);

    std::atomic<int> other{0};
    std::thread waiting([&] {
        // Runs out after 50 ms while the main thread still holds the lock. The second try has five
        // seconds and gets it when the main thread lets go.
        EXPECT_EQ(Library().acquireKeyboard(50), DEVPIPE_ERROR_KEYBOARD_IN_USE);
        other = Library().acquireKeyboard(5000);
        EXPECT_EQ(Library().releaseKeyboard(), 1);
    });
    // Well past the 50 ms of the first try, so the other thread is by now waiting in its second
    // one.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(other.load(), 0) << "held by this thread still";
    EXPECT_EQ(Library().releaseKeyboard(), 1);
    waiting.join();
    EXPECT_EQ(other.load(), 1);

    const std::string lockFile = StateFile() + ".lock";
    // Opened without O_CREAT, so success shows that the library made the file and left it in place
    // after the release.
    const int program = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(program, 0) << "made beside the state file";
    ASSERT_EQ(::flock(program, LOCK_EX | LOCK_NB), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Library().acquireKeyboard(100), DEVPIPE_ERROR_KEYBOARD_IN_USE);
    // The whole time allowed was spent trying; a lock held by another program is not refused at
    // the first look.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    ::flock(program, LOCK_UN);
    EXPECT_EQ(Library().acquireKeyboard(100), 1);
    EXPECT_NE(::flock(program, LOCK_EX | LOCK_NB), 0) << "the library holds it now";
    EXPECT_EQ(Library().releaseKeyboard(), 1);
    // The release gives up the flock as well, so another program can take the keyboard straight
    // away.
    EXPECT_EQ(::flock(program, LOCK_EX | LOCK_NB), 0);
    ::close(program);
}

// A lock file that cannot be opened is the library's own failure and is told as such, not
// as another program's hold; nothing stays held.
TEST_F(DevPipeLibrary, ALockFileThatCannotBeOpenedIsNotAnotherProgramsHold) {
    const std::filesystem::path lockFile = StateFile() + ".lock";
    std::filesystem::remove(lockFile);
    // A folder under the lock file's name cannot be opened for writing, even by root, so this
    // failure works for any user.
    ASSERT_TRUE(std::filesystem::create_directory(lockFile));
    EXPECT_EQ(Library().acquireKeyboard(100), DEVPIPE_ERROR_IO);
    EXPECT_EQ(Library().releaseKeyboard(), DEVPIPE_ERROR_BAD_ARGUMENT) << "nothing is held";
    std::filesystem::remove(lockFile);
    // Works as soon as the obstacle is gone: the failed try has left neither the thread's hold nor
    // an open file behind.
    EXPECT_EQ(Library().acquireKeyboard(100), 1);
    EXPECT_EQ(Library().releaseKeyboard(), 1);
}

// Another program's change of the state file is in the keyboard once the lock is taken, and
// this program's change is in the file before the lock is let go.
TEST_F(DevPipeLibrary, UnderTheKeyboardLockTheStateFileIsReadAndWrittenWhole) {
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    const Bytes entry = {0x02, 0x02, 0x1D};
    ASSERT_EQ(Library().acquireKeyboard(1000), 1);
    Notices().Clear();
    ASSERT_EQ(Send(Frame(8, 3, 19 * 3, entry)), 64);
    ASSERT_TRUE(Notices().WaitFor(Answer(8)));
    // The file is read right after this, so the change must be on disk by the time the release
    // returns.
    ASSERT_EQ(Library().releaseKeyboard(), 1);

    // Written on release, without EndAccess: another program reading it finds the entry,
    // changes another one and writes the file.
    const Bytes otherEntry = {0x02, 0x02, 0x1B};
    Bytes held;
    // Entries are 3 bytes long: the one at 19 * 3 = 57 is read into `held`, and its neighbour at
    // 60 is the one that gets changed.
    const std::string changed =
        ChangeKeyMapsOfState(ReadFileBytes(StateFile()), 20 * 3, otherEntry, 19 * 3, held);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(held, entry);
    {
        std::ofstream file(StateFile() + ".new", std::ios::binary);
        file << changed;
    }
    // The rename puts a new file in place of the old one in a single step. A library that went on
    // using the old file would miss the change.
    std::filesystem::rename(StateFile() + ".new", StateFile());

    ASSERT_EQ(Library().acquireKeyboard(1000), 1);
    const auto piece = Read(7, 56, 56);
    // Released before the answer is checked, so a failed assertion does not leave the keyboard
    // held.
    ASSERT_EQ(Library().releaseKeyboard(), 1);
    ASSERT_TRUE(piece);
    // The piece starts at offset 56, so the entry at 57 is at byte 8 + 1 = 9 of the report. The
    // six bytes from there are this program's entry followed by the other program's.
    const std::size_t at = 8 + 19 * 3 - 56;
    EXPECT_EQ(Bytes(piece->report.begin() + at, piece->report.begin() + at + 6),
              (Bytes{0x02, 0x02, 0x1D, 0x02, 0x02, 0x1B}));
}

// The state file is the user's: the library creates it only where nothing is, and starts
// on nothing it cannot read as a state file, leaving such a file exactly as it was.
TEST_F(DevPipeLibrary, StartsOnlyOnAStateFileItCanKeep) {
    ASSERT_EQ(Library().end(), 1);
    ASSERT_EQ(Library().init(0), 1);
    ASSERT_EQ(Library().setAttached(1), 1); // the keyboard's memory is saved on End
    ASSERT_EQ(Library().end(), 1);
    // The file of a fresh keyboard, used both as a file to load and as what each successful start
    // has to leave behind.
    const std::string valid = ReadFileBytes(StateFile());
    ASSERT_FALSE(valid.empty());

    // One row: what lies at the path before init, with which mode, and whether the library may
    // start on it.
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // nothing: no file
        unsigned mode;
        bool starts;
        const char* name = "case.state";
    };
    const Case cases[] = {
        {"missing: created", std::nullopt, 0600, true},
        {"missing with its folders: all created", std::nullopt, 0600, true, "new/sub/case.state"},
        {"valid: loaded", valid, 0600, true},
        {"foreign bytes: refused", std::string("my backup of something else\n"), 0644, false},
        {"a damaged state file: refused", "TSXKBMEM this is not what the keyboard wrote", 0600,
         false},
        {"empty: refused", std::string(), 0600, false},
        {"mode 000: refused", valid, 0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode == 0 && ::geteuid() == 0) {
            continue; // root reads every file
        }
        const std::filesystem::path path = dir_ / c.name;
        std::filesystem::remove(path);
        if (c.bytes) {
            std::ofstream(path, std::ios::binary) << *c.bytes;
            // Set after writing, as a file of mode 000 could not be opened to put the bytes in.
            std::filesystem::permissions(path, static_cast<std::filesystem::perms>(c.mode));
        }
        ::setenv("DEVPIPE_EMULATE", path.c_str(), 1);
        const int started = Library().init(0);
        char problem[512] = "";
        // Asked after an init that may have failed: the reason must be there to read although the
        // library is not running.
        const int problemCode =
            Library().debug(DEVPIPE_DEBUG_START_PROBLEM_TEXT, problem, sizeof problem);
        if (c.starts) {
            EXPECT_EQ(started, 1);
            EXPECT_EQ(problemCode, 0);
            EXPECT_EQ(Library().end(), 1);
            // A file that was missing ends up with the same bytes as `valid`, so a fresh keyboard
            // has to be saved the same way each time.
            EXPECT_EQ(ReadFileBytes(path), valid) << "a fresh keyboard or the loaded one";
            EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(path).permissions()), 0600u);
            // Walks up from the file's folder to the temporary one. For new/sub/case.state this
            // checks new/sub and then new; for a file directly in the temporary folder the loop
            // does not run.
            for (auto folder = path.parent_path(); folder != dir_.Path();
                 folder = folder.parent_path()) {
                EXPECT_EQ(std::filesystem::status(folder).permissions(),
                          std::filesystem::perms::owner_all)
                    << folder;
            }
        } else {
            EXPECT_EQ(started, DEVPIPE_ERROR_STATE_FILE);
            EXPECT_EQ(problemCode, DEVPIPE_ERROR_STATE_FILE);
            EXPECT_NE(std::string(problem).find(path.string()), std::string::npos) << problem;
            // The file of mode 000 has to be made readable before its bytes can be compared; by
            // now the library has already refused it.
            std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                         std::filesystem::perm_options::add);
            EXPECT_EQ(ReadFileBytes(path), *c.bytes) << "left as it was";
        }
    }
    ::setenv("DEVPIPE_EMULATE", StateFile().c_str(), 1);
    ASSERT_EQ(Library().init(0), 1); // so that TearDown has a library to end
}

// A link at the state path is followed only as a write follows it: the user's own, in a
// folder no one else may write. Any other link (which another user could have planted,
// dangling or not) is refused with the path named, and nothing is made or changed through it.
TEST_F(DevPipeLibrary, AStateFileLinkIsFollowedOnlyWhenTheUserCouldHaveMadeItAlone) {
    namespace fs = std::filesystem;
    // One row: whether the link's target exists, who owns the link and how open its folder is.
    // These together decide whether the library may follow it.
    struct Case {
        const char* what;
        bool dangling;
        unsigned folderMode; // of the folder holding the link
        bool othersLink;
        bool starts;
    };
    const Case cases[] = {
        {"own link, private folder", false, 0700, false, true},
        {"own dangling link, private folder: the target is made", true, 0700, false, true},
        {"dangling link in a shared folder", true, 01777, false, false},
        {"link to a state file in a shared folder", false, 01777, false, false},
        {"another user's dangling link, private folder", true, 0700, true, false},
        {"another user's link, private folder", false, 0700, true, false},
    };
    ASSERT_EQ(Library().end(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path links = dir_ / "links";
        const fs::path target = dir_ / "elsewhere" / "kept.state";
        // The rows use the same paths, so what the one before made or refused to make has to go
        // first.
        fs::remove_all(links);
        fs::remove_all(target.parent_path());
        fs::create_directories(links);
        fs::create_directories(target.parent_path());
        if (!c.dangling) {
            // A real state file, so a refusal in these rows comes from the link and not from what
            // the target holds.
            fs::copy_file(StateFile(), target);
        }
        const std::string before = c.dangling ? std::string() : ReadFileBytes(target.string());
        const fs::path link = links / "keyboard.state";
        fs::create_symlink(target, link);
        // lchown changes the link itself and not its target. Without root it fails and the row is
        // left out.
        if (c.othersLink && ::lchown(link.c_str(), 65534, 65534) != 0) {
            continue; // another user's link needs root to plant
        }
        // The folder's mode is set exactly here, after the link was made, since the umask would
        // narrow the mode of a new folder.
        fs::permissions(links, static_cast<fs::perms>(c.folderMode));
        ::setenv("DEVPIPE_EMULATE", link.c_str(), 1);
        const int started = Library().init(0);
        char problem[512] = "";
        Library().debug(DEVPIPE_DEBUG_START_PROBLEM_TEXT, problem, sizeof problem);
        if (c.starts) {
            EXPECT_EQ(started, 1) << problem;
            ASSERT_EQ(Library().setAttached(1), 1);
            EXPECT_EQ(Library().end(), 1);
            // The state was saved through the link, so for a dangling one the target has come into
            // being.
            EXPECT_TRUE(fs::is_regular_file(target));
        } else {
            EXPECT_EQ(started, DEVPIPE_ERROR_STATE_FILE);
            EXPECT_NE(std::string(problem).find(link.string()), std::string::npos) << problem;
            // A target that was missing must still be missing, and one that was there must still
            // be there.
            EXPECT_EQ(fs::exists(target), !c.dangling) << "nothing made through the link";
            if (!c.dangling) {
                EXPECT_EQ(ReadFileBytes(target.string()), before) << "left as it was";
            }
        }
        // The link must survive the saving too; a file renamed over the state path itself would
        // have replaced it.
        EXPECT_TRUE(fs::is_symlink(link));
    }
    ::setenv("DEVPIPE_EMULATE", StateFile().c_str(), 1);
    ASSERT_EQ(Library().init(0), 1); // so that TearDown has a library to end
}

TEST_F(DevPipeLibrary, TracesEveryFrameBothWays) {
    const std::string tracePath = (dir_ / "trace.txt").string();
    ::setenv("DEVPIPE_TRACE", tracePath.c_str(), 1);
    Restart();
    Subscribe(kControl, DEVPIPE_TAG_CTRL);
    ASSERT_TRUE(Read(3, 44, 0));
    // The library is ended before the trace is read, so that the file is complete.
    ASSERT_EQ(Library().end(), 1);
    ::unsetenv("DEVPIPE_TRACE");
    ASSERT_EQ(Library().init(0), 1); // so that TearDown has a library to end

    std::ifstream file(tracePath);
    std::stringstream text;
    text << file.rdbuf();
    // The 04 is the report id that begins each frame, so both directions must show the frame from
    // its first byte.
    EXPECT_NE(text.str().find(" control out 04 "), std::string::npos) << text.str();
    EXPECT_NE(text.str().find(" control in 04 "), std::string::npos) << text.str();
}

// The trace is a new private file; a link planted at its name is not followed.
TEST_F(DevPipeLibrary, TheTraceFileIsPrivateAndNeverALinksTarget) {
    const std::filesystem::path victim = dir_ / "victim";
    std::ofstream(victim) << "not yours";
    const std::filesystem::path planted = dir_ / "planted.txt";
    std::filesystem::create_symlink(victim, planted);
    const std::filesystem::path fresh = dir_ / "trace.txt";

    const std::filesystem::path existing = dir_ / "existing.txt";
    // Made with a mode others can read, so the check at the end can tell that the library
    // tightened it.
    std::ofstream(existing) << "an older trace";
    std::filesystem::permissions(existing, static_cast<std::filesystem::perms>(0644));

    for (const std::filesystem::path& path : {planted, fresh, existing}) {
        ::setenv("DEVPIPE_TRACE", path.c_str(), 1);
        // Each restart ends the run before it and starts one on the next path. It also asserts
        // that init succeeds, so a trace file that is refused does not keep the library from
        // starting.
        Restart();
    }
    ::unsetenv("DEVPIPE_TRACE");
    // Ends the last run of the loop, so that its trace is finished as well before the files are
    // looked at.
    ASSERT_EQ(Library().end(), 1);
    ASSERT_EQ(Library().init(0), 1);

    EXPECT_EQ(ReadFileBytes(victim), "not yours");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    EXPECT_NE(ReadFileBytes(fresh).find("library started"), std::string::npos);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(fresh).permissions()), 0600u);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(existing).permissions()), 0600u)
        << "an existing trace file ends private too";
}

// Uses no fixture, because the emulator must be off here: the library runs on its hidapi backend.
// The count of 0 expects that no such keyboard is plugged into the machine.
TEST(DevPipeLibraryHid, StartsWithoutAKeyboardAndSaysSo) {
    ASSERT_NE(Library().init, nullptr);
    ::unsetenv("DEVPIPE_EMULATE");
    ASSERT_EQ(Library().init(0), 1);
    char backend[32] = "";
    EXPECT_EQ(Library().debug(DEVPIPE_DEBUG_BACKEND, backend, sizeof backend), DEVPIPE_BACKEND_HID);
    EXPECT_EQ(CountKeyboards(), 0);
    EXPECT_EQ(Send(Frame(3, 44, 0)), DEVPIPE_ERROR_NO_DEVICE);
    // The emulator's controls are still exported, but they refuse to act on a backend that is not
    // emulated.
    EXPECT_EQ(Library().setAttached(1), DEVPIPE_ERROR_NOT_EMULATED);
    // Filled beforehand, so an empty text afterwards proves that the library wrote the terminator
    // itself even with no problem to tell.
    char text[8] = "xxxxxxx";
    EXPECT_EQ(Library().debug(DEVPIPE_DEBUG_OPEN_PROBLEM, text, sizeof text), DEVPIPE_PROBLEM_NONE);
    EXPECT_EQ(std::string(text), "");
    EXPECT_EQ(Library().end(), 1);
}

} // namespace
} // namespace tesselix::devpipe
