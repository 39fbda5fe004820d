// The library's hidapi backend, the one every real keyboard runs, through the twelve exports
// as the program calls them, over a scripted hidapi (ScriptedHidApi.h) that plays the
// keyboard's hidraw nodes.

#include "tests/devpipe/LibraryClient.h"
#include "tests/devpipe/ScriptedHidApi.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tesselix::devpipe {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The library is loaded on the first call and the same loaded copy serves all tests here, so
// whatever a test leaves running inside it would meet the next test. TearDown() therefore ends it
// each time.
const Exports& Library() {
    static const Exports exports = LoadExports(DEVPIPE_SCRIPTED_HID_LIBRARY_PATH);
    return exports;
}

CScriptedHid& Hid() {
    return CScriptedHid::Get();
}

constexpr ScriptedCollection kControlCollection{DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL};
constexpr ScriptedCollection kConsumerCollection{DEVPIPE_USAGE_PAGE_CONSUMER,
                                                 DEVPIPE_USAGE_CONSUMER};
constexpr ScriptedCollection kLedCollection{DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED};
constexpr ScriptedCollection kBootKeyboardCollection{0x0001, 0x0006};

// The keyboard takes every frame: its answer is the frame with status 0.
std::optional<Bytes> AcceptFrame(const Bytes& frame) {
    // A frame of another size or with another report id yields no answer at all, so a test that
    // waits for one would time out.
    if (frame.size() != DEVPIPE_FRAME_SIZE || frame[0] != DEVPIPE_FRAME_REPORT_ID) {
        return std::nullopt;
    }
    Bytes answer = frame;
    // Byte 7 is the one byte that changes. The command in byte 3 and the size stay as sent, and
    // Answer() matches on exactly those two.
    answer[7] = 0;
    return answer;
}

// A keyboard as it shows on Linux: the control collection on one node, the consumer and
// LED collections together on the node of the next interface.
struct Keyboard {
    ScriptedNode control;
    ScriptedNode notices;
};

// `port`: the USB port it is plugged into; nodes are numbered as the system happens to.
Keyboard MakeKeyboard(int firstNode, int port) {
    // Both nodes carry this same path, which is what ties them to one keyboard. The port is in it
    // and the node number is not: MakeKeyboard(1, 4) and MakeKeyboard(5, 4) are one device,
    // usb1/1-4, first on hidraw1 and hidraw2 and later on hidraw5 and hidraw6.
    const std::string usbDevice = "/sys/devices/pci0000:00/usb1/1-" + std::to_string(port);
    Keyboard keyboard;
    keyboard.control.path = "/dev/hidraw" + std::to_string(firstNode);
    keyboard.control.physicalDevice = usbDevice;
    keyboard.control.interfaceNumber = 1;
    keyboard.control.collections = {kControlCollection};
    keyboard.control.answer = AcceptFrame;
    // Each keyboard takes two node numbers, so first nodes must lie at least two apart. The tests
    // use 1 and 3, which gives nodes 1, 2 and 3, 4.
    keyboard.notices.path = "/dev/hidraw" + std::to_string(firstNode + 1);
    keyboard.notices.physicalDevice = usbDevice;
    keyboard.notices.interfaceNumber = 2;
    keyboard.notices.collections = {kConsumerCollection, kLedCollection};
    return keyboard;
}

// Using the node number as the port puts keyboards with different first nodes on different ports,
// so they count as different devices.
Keyboard MakeKeyboard(int firstNode) {
    return MakeKeyboard(firstNode, firstNode);
}

void Plug(const Keyboard& keyboard) {
    Hid().Plug(keyboard.control);
    Hid().Plug(keyboard.notices);
}

void Unplug(const Keyboard& keyboard) {
    Hid().Unplug(keyboard.control.path);
    Hid().Unplug(keyboard.notices.path);
}

// Makes the single buffer of several frames that SendAll() hands over; the frames go out in the
// order given here.
Bytes Concatenated(const Bytes& first, const Bytes& second) {
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    return both;
}

// The keyboard counts the control read heard, in order.
std::vector<std::uint32_t> CountsHeard() {
    std::vector<std::uint32_t> counts;
    // A change in the number of keyboards is told to the standing reads of the other channels too,
    // each with its own tag. Without the tag in the filter one change would appear several times
    // after Start().
    for (const Notice& notice : Notices().All([](const Notice& notice) {
             return notice.kind == DEVPIPE_NOTIFY_DEVICES_CHANGED && notice.tag == DEVPIPE_TAG_CTRL;
         })) {
        counts.push_back(notice.value);
    }
    return counts;
}

// Sets (or with nullptr unsets) an environment variable for its lifetime.
class ScopedVariable {
public:
    // The name is kept as a pointer, so it has to outlive this object; the tests pass string
    // literals.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        const char* before = std::getenv(name);
        // The old value is copied before the variable is changed, because the pointer from getenv
        // may not survive a setenv or unsetenv of the same name.
        if (before != nullptr) {
            before_ = before;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that did not exist before is removed again rather than set to an empty text,
    // since the two are different states for whoever reads it.
    ~ScopedVariable() {
        if (before_) {
            ::setenv(name_, before_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Every test begins with a stopped library, an empty script and no recorded notices. Starting is
// left to Start() so that a test can plug keyboards before init and thereby choose what the first
// scan finds.
class HidBackend : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Library().init, nullptr);
        ::unsetenv("DEVPIPE_EMULATE");
        ::unsetenv("DEVPIPE_TRACE");
        Hid().Reset();
        Notices().Clear();
    }
    void TearDown() override {
        // The library ends before the script is reset, so it is not running over nodes that are
        // being taken away. The result goes unchecked because several tests have already ended it
        // themselves.
        Library().end();
        Hid().Reset();
    }
    // Init, and the standing reads of the three channels, as the program starts.
    void Start() {
        // The reads are registered after init and have to be made anew after each start. Frames
        // sent with Send() carry no callback, so without the control read their answers would be
        // heard by nobody.
        ASSERT_EQ(Library().init(0), 1);
        Subscribe(Library(), kControl, DEVPIPE_TAG_CTRL);
        Subscribe(Library(), kConsumer, DEVPIPE_TAG_CONS);
        Subscribe(Library(), kLed, DEVPIPE_TAG_LED);
    }
    // Sends a frame and waits for the keyboard's answer; every report that the control
    // channel's callbacks were to hear before it has been heard then.
    void RoundTrip(std::uint8_t command) {
        ASSERT_EQ(Send(Library(), Frame(command, 0, 0)), DEVPIPE_FRAME_SIZE);
        // An answer recorded earlier for the same command satisfies this wait at once. A test that
        // repeats a command has to clear the notices in between.
        ASSERT_TRUE(Notices().WaitFor(Answer(command)));
    }
};

// Follows one keyboard through the whole path: found, counted, a frame answered, a LED status
// written, a consumer notice heard, and both nodes closed at the end.
TEST_F(HidBackend, ServesAKeyboardWhoseCollectionsLieOnTwoNodes) {
    const Keyboard keyboard = MakeKeyboard(1);
    Plug(keyboard);
    Start();
    EXPECT_EQ(DebugQuery(Library(), DEVPIPE_DEBUG_BACKEND),
              std::make_pair(DEVPIPE_BACKEND_HID, std::string("hidapi")));
    EXPECT_EQ(CountKeyboards(Library()), 1);
    EXPECT_EQ(DebugQuery(Library(), DEVPIPE_DEBUG_OPEN_PROBLEM).first, DEVPIPE_PROBLEM_NONE);

    const Bytes frame = Frame(3, 44, 0);
    ASSERT_EQ(Send(Library(), frame), DEVPIPE_FRAME_SIZE);
    ASSERT_TRUE(Notices().WaitFor(Answer(3)));

    const Bytes status = {DEVPIPE_LED_REPORT_ID, 0x01};
    EXPECT_EQ(WriteLedStatus(Library(), status), 1);
    Hid().QueueReport(keyboard.notices.path, {DEVPIPE_CONSUMER_REPORT_ID, 0xFF, 0x02}, 0ms);
    const auto notice = Notices().WaitFor(ReportOn(DEVPIPE_TAG_CONS));
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->consumerUsage, DEVPIPE_NOTICE_BANK_SWITCH);

    // Each node got its own kind of write and nothing else: the frame went to the control
    // collection's node and the status to the LED collection's node.
    EXPECT_EQ(Hid().Writes(keyboard.control.path), std::vector<Bytes>{frame});
    EXPECT_EQ(Hid().Writes(keyboard.notices.path), std::vector<Bytes>{status});
    EXPECT_EQ(Hid().Opens(keyboard.control.path), 1);
    // The consumer and LED channels share this node, and it is still opened a single time for
    // both.
    EXPECT_EQ(Hid().Opens(keyboard.notices.path), 1);
    EXPECT_EQ(Library().end(), 1);
    // Ending the library must close what it opened; a count above zero here would be a leaked
    // handle.
    EXPECT_EQ(Hid().OpenHandles(keyboard.control.path), 0);
    EXPECT_EQ(Hid().OpenHandles(keyboard.notices.path), 0);
}

TEST_F(HidBackend, RoutesTheReportsOfANodeThatServesTwoCollectionsByTheirId) {
    const Keyboard keyboard = MakeKeyboard(1);
    Plug(keyboard);
    Start();
    Hid().QueueReport(keyboard.notices.path, {DEVPIPE_CONSUMER_REPORT_ID, 0x01, 0x04}, 0ms);
    // The delays of 0, 20 and 40 ms fix the order consumer, LED, consumer, so the routing has to
    // switch channels on the same node and back. The first byte, the report id, is what tells the
    // reports apart.
    Hid().QueueReport(keyboard.notices.path, {DEVPIPE_LED_REPORT_ID, 0x01}, 20ms);
    Hid().QueueReport(keyboard.notices.path, {DEVPIPE_CONSUMER_REPORT_ID, 0xFF, 0x02}, 40ms);

    // The wait is for the usage of the last report. ReportOn(DEVPIPE_TAG_CONS) would already be
    // met by the first consumer report, and the checks below could then run too early.
    ASSERT_TRUE(Notices().WaitFor([](const Notice& notice) {
        return notice.tag == DEVPIPE_TAG_CONS && notice.consumerUsage == DEVPIPE_NOTICE_BANK_SWITCH;
    }));
    ASSERT_TRUE(Notices().WaitFor(ReportOn(DEVPIPE_TAG_LED)));
    // A report wrongly sent to the control channel would have been heard before this answer. That
    // makes the count of one control report at the end a real proof and not a matter of timing.
    RoundTrip(1);

    const std::vector<Notice> consumer = Notices().All(ReportOn(DEVPIPE_TAG_CONS));
    ASSERT_EQ(consumer.size(), 2u);
    EXPECT_EQ(consumer[0].consumerUsage, DEVPIPE_NOTICE_LIGHTING_CHANGED);
    EXPECT_EQ(consumer[1].consumerUsage, DEVPIPE_NOTICE_BANK_SWITCH);
    const std::vector<Notice> led = Notices().All(ReportOn(DEVPIPE_TAG_LED));
    ASSERT_EQ(led.size(), 1u);
    EXPECT_EQ(led[0].report, (Bytes{DEVPIPE_LED_REPORT_ID, 0x01}));
    EXPECT_EQ(Notices().All(ReportOn(DEVPIPE_TAG_CTRL)).size(), 1u) << "only the answer";
}

TEST_F(HidBackend, CountsTwoKeyboardsAndServesTheFirstUntilItLeaves) {
    const Keyboard first = MakeKeyboard(1);
    const Keyboard second = MakeKeyboard(3);
    Plug(first);
    Plug(second);
    Start();
    EXPECT_EQ(CountKeyboards(Library()), 2);
    RoundTrip(3);
    EXPECT_EQ(Hid().Writes(first.control.path).size(), 1u);
    // Two keyboards are counted, yet the second one's nodes stay unopened: counting does not need
    // to open a keyboard, and the one not in use is left to other programs.
    EXPECT_EQ(Hid().Opens(second.control.path), 0);
    EXPECT_EQ(Hid().Opens(second.notices.path), 0);

    Unplug(first);
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    // The 0 tells the program that the keyboard it was using is gone, although another is still
    // plugged in. No 2 comes before it, because keyboards found at init are not announced, just
    // counted on request.
    EXPECT_EQ(CountsHeard(), (std::vector<std::uint32_t>{0, 1}))
        << "the keyboard the program talked to left";
    EXPECT_EQ(CountKeyboards(Library()), 1);
    // The answer to the first RoundTrip(3) is still recorded and would satisfy the second one
    // without any frame reaching the second keyboard.
    Notices().Clear();
    RoundTrip(3);
    EXPECT_EQ(Hid().Writes(second.control.path).size(), 1u);
}

TEST_F(HidBackend, DoesNotCountADeviceWithTheSameIdsButNoControlCollection) {
    ScriptedNode foreign;
    foreign.path = "/dev/hidraw7";
    foreign.physicalDevice = "/sys/devices/pci0000:00/usb1/1-7";
    // The consumer collection is one that a real keyboard has as well, so this device is told
    // apart by the lack of a control collection and by nothing simpler.
    foreign.collections = {kBootKeyboardCollection, kConsumerCollection};
    Hid().Plug(foreign);
    Start();
    EXPECT_EQ(CountKeyboards(Library()), 0);
    EXPECT_EQ(Send(Library(), Frame(3, 44, 0)), DEVPIPE_ERROR_NO_DEVICE);

    Plug(MakeKeyboard(1));
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    EXPECT_EQ(CountKeyboards(Library()), 1);
    // Even with a real keyboard present, the consumer collection of the foreign device must not be
    // taken for the keyboard's own.
    EXPECT_EQ(Hid().Opens(foreign.path), 0);
}

TEST_F(HidBackend, AWriteFailingMidTransferFailsItAndTheKeyboardIsOpenedAgain) {
    Keyboard keyboard = MakeKeyboard(1);
    // Writes are counted from 1: the first frame goes through and the second fails with EIO. The
    // write in RoundTrip() at the end is the third and succeeds.
    keyboard.control.failingWrites = {{2, EIO}};
    Plug(keyboard);
    Start();
    ASSERT_EQ(CountKeyboards(Library()), 1);

    const Bytes first = Frame(8, 56, 0);
    // The caller gets the error for the whole transfer, although the first of its two frames did
    // reach the keyboard, as the next check shows.
    EXPECT_EQ(SendAll(Library(), Concatenated(first, Frame(8, 56, 56))), DEVPIPE_ERROR_IO);
    EXPECT_EQ(Hid().Writes(keyboard.control.path), std::vector<Bytes>{first});

    // Waiting for 1 is enough to know that the reopening is over, as the count goes to 0 when the
    // failed handle is given up and back to 1 afterwards.
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    EXPECT_EQ(CountsHeard(), (std::vector<std::uint32_t>{0, 1}))
        << "the keyboard the program talked to was closed";
    EXPECT_EQ(Hid().Opens(keyboard.control.path), 2);
    // Two opens and one open handle mean that the failed handle was closed before or after the new
    // open, and not leaked.
    EXPECT_EQ(Hid().OpenHandles(keyboard.control.path), 1);
    RoundTrip(3);
}

// One row: which node refuses to open and with which errno, and what the library should then
// report. The expected count is 0 for a refused control node but 1 for a refused notice node,
// because a keyboard still counts when just its notices are out of reach.
struct RefusedNodeCase {
    const char* name;
    bool controlNode; // else the node of the consumer and LED collections
    int openError;
    int count;
    int problem;
    std::uint32_t tag;
    // A part of the text that the problem query has to contain besides the node's path: the rules
    // file for a lack of access, the system's own error text otherwise.
    const char* textHas;
};

// The last row expects the consumer tag, although its node serves the LED collection too.
const RefusedNodeCase kRefusedNodes[] = {
    {"control node, access", true, EACCES, 0, DEVPIPE_PROBLEM_ACCESS_DENIED, DEVPIPE_TAG_CTRL,
     "70-tesselix.rules"},
    {"control node, gone", true, ENOENT, 0, DEVPIPE_PROBLEM_OPEN_FAILED, DEVPIPE_TAG_CTRL,
     "No such file or directory"},
    {"notice node, access", false, EACCES, 1, DEVPIPE_PROBLEM_ACCESS_DENIED, DEVPIPE_TAG_CONS,
     "70-tesselix.rules"},
};

TEST_F(HidBackend, NamesARefusedNodeThroughDebugUntilItOpens) {
    for (const RefusedNodeCase& refused : kRefusedNodes) {
        SCOPED_TRACE(refused.name);
        // The rows share one test, so each has to restore by hand what SetUp() gives a test of its
        // own.
        Hid().Reset();
        Notices().Clear();
        Keyboard keyboard = MakeKeyboard(1);
        // A reference into `keyboard`, so that clearing openError further down changes the
        // keyboard that is plugged in again, and not a copy.
        ScriptedNode& node = refused.controlNode ? keyboard.control : keyboard.notices;
        node.openError = refused.openError;
        Plug(keyboard);
        Start();

        EXPECT_EQ(CountKeyboards(Library()), refused.count);
        // What the window and tesselixctl read to name the node.
        EXPECT_EQ(DebugQuery(Library(), DEVPIPE_DEBUG_OPEN_PROBLEM),
                  std::make_pair(refused.problem, node.path));
        EXPECT_EQ(DebugQuery(Library(), DEVPIPE_DEBUG_OPEN_PROBLEM_TAG).first,
                  static_cast<int>(refused.tag));
        const std::string text = DebugQuery(Library(), DEVPIPE_DEBUG_OPEN_PROBLEM_TEXT).second;
        EXPECT_NE(text.find(node.path), std::string::npos) << text;
        EXPECT_NE(text.find(refused.textHas), std::string::npos) << text;

        // The user installs the rule and plugs the keyboard in again.
        Unplug(keyboard);
        node.openError = 0;
        Plug(keyboard);
        // Notices were cleared before Start(), and a start announces no count, so the 1 awaited
        // here can come from nothing but the second plug.
        ASSERT_TRUE(Notices().WaitFor(Count(1)));
        EXPECT_EQ(DebugQuery(Library(), DEVPIPE_DEBUG_OPEN_PROBLEM).first, DEVPIPE_PROBLEM_NONE);
        // The library must be stopped before the next row resets the script and calls init again.
        EXPECT_EQ(Library().end(), 1);
    }
}

TEST_F(HidBackend, HandsOnReportsShorterOrLongerThanAFrameAsTheyArrived) {
    const Keyboard keyboard = MakeKeyboard(1);
    // The two sizes lie on either side of the 64 bytes of a frame. Their filler bytes differ, so
    // neither report can pass for the other.
    Bytes shortReport(10, 0xA5);
    shortReport[0] = DEVPIPE_FRAME_REPORT_ID;
    Bytes longReport(100, 0x5A);
    longReport[0] = DEVPIPE_FRAME_REPORT_ID;
    Plug(keyboard);
    Start();
    Hid().QueueReport(keyboard.control.path, shortReport, 0ms);
    Hid().QueueReport(keyboard.control.path, longReport, 10ms);

    // Waits for the second report by its length: it arrives cut to 65 bytes, which is still more
    // than a frame, while the first has 10.
    ASSERT_TRUE(Notices().WaitFor([](const Notice& notice) {
        return notice.tag == DEVPIPE_TAG_CTRL && notice.kind == DEVPIPE_NOTIFY_REPORT &&
               notice.report.size() > DEVPIPE_FRAME_SIZE;
    }));
    const std::vector<Notice> reports = Notices().All(ReportOn(DEVPIPE_TAG_CTRL));
    ASSERT_EQ(reports.size(), 2u);
    // For a report, `value` is the number of bytes that arrived, not the size of a full frame.
    EXPECT_EQ(reports[0].value, 10u);
    EXPECT_EQ(reports[0].report, shortReport);
    // A read takes at most a frame and a report id; the rest of the report is not read.
    EXPECT_EQ(reports[1].report, Bytes(longReport.begin(), longReport.begin() + 65));
}

TEST_F(HidBackend, WritesFramesOfExactly64BytesWithReportId4First) {
    const Keyboard keyboard = MakeKeyboard(1);
    Plug(keyboard);
    Start();

    const Bytes frame = Frame(3, 44, 0);
    const Bytes head(frame.begin(), frame.begin() + 8);
    // Eight bytes are handed in and 64 are reported as written: the library fills a short frame up
    // with zeros, and `padded` below is that expected frame.
    EXPECT_EQ(Send(Library(), head), DEVPIPE_FRAME_SIZE);
    const Bytes second = Frame(7, 56, 56);
    // The result for several frames is the number of frames, 2 here, whereas Send() gives the
    // bytes of its one frame.
    EXPECT_EQ(SendAll(Library(), Concatenated(frame, second)), 2);

    Bytes padded = head;
    padded.resize(DEVPIPE_FRAME_SIZE, 0);
    EXPECT_EQ(Hid().Writes(keyboard.control.path), (std::vector<Bytes>{padded, frame, second}));
    for (const Bytes& written : Hid().Writes(keyboard.control.path)) {
        EXPECT_EQ(written.size(), static_cast<std::size_t>(DEVPIPE_FRAME_SIZE));
        EXPECT_EQ(written[0], DEVPIPE_FRAME_REPORT_ID);
    }
}

TEST_F(HidBackend, HearsNodesArriveAndLeaveBetweenScans) {
    // The standing reads are made with no keyboard present. They must hold all the same and hear
    // of the one that comes later.
    Start();
    EXPECT_EQ(CountKeyboards(Library()), 0);

    const Keyboard keyboard = MakeKeyboard(1);
    Plug(keyboard);
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    Unplug(keyboard);
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    EXPECT_EQ(Send(Library(), Frame(3, 44, 0)), DEVPIPE_ERROR_NO_DEVICE);

    EXPECT_EQ(CountsHeard(), (std::vector<std::uint32_t>{1, 0}));

    // A keyboard that comes and goes before the next scan is never seen.
    Notices().Clear();
    const Keyboard brief = MakeKeyboard(3);
    // Holding back the hot-plug events until the keyboard has come and gone makes sure that no
    // scan can fall between the two calls.
    Hid().HoldHotPlug();
    Plug(brief);
    Unplug(brief);
    Hid().ReleaseHotPlug();
    // Nothing would show that the brief keyboard went unseen, so another one is plugged in as a
    // marker. Once its 1 is heard, a count caused by the brief one would stand before it in the
    // list.
    Plug(MakeKeyboard(5));
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    EXPECT_EQ(CountsHeard(), std::vector<std::uint32_t>{1});
    EXPECT_EQ(Hid().Opens(brief.control.path), 0);
}

TEST_F(HidBackend, AnIdleKeyboardIsNotReadUntilAReportWaits) {
    const Keyboard keyboard = MakeKeyboard(1);
    Plug(keyboard);
    Start();
    // Gives a backend that polls its nodes time to give itself away through a read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Hid().Reads(keyboard.control.path), 0);
    EXPECT_EQ(Hid().Reads(keyboard.notices.path), 0);

    Hid().QueueReport(keyboard.notices.path, {DEVPIPE_CONSUMER_REPORT_ID, 0x01, 0x04}, 0ms);
    ASSERT_TRUE(Notices().WaitFor(ReportOn(DEVPIPE_TAG_CONS)));
    // The read that finds the queue empty comes after the report was handed on, so the test has to
    // wait a moment for it.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(Hid().Reads(keyboard.notices.path), 2) << "the report, then the empty queue";
}

// Without a runtime folder of its own the keyboard's lock goes to a folder of fixed name below
// the temporary folder. Another user who made that folder first could hold the lock in it, so
// it is used only when it is this user's alone; otherwise taking the keyboard fails and
// nothing is put there.
TEST_F(HidBackend, TheFallbackLockFolderIsUsedOnlyWhenItIsTheUsersAlone) {
    namespace fs = std::filesystem;
    // Declared before the two variables and so destroyed after them: TMPDIR has its old value back
    // before the folder goes.
    tesselix::test::TempDir temporary;
    const ScopedVariable noRuntime("XDG_RUNTIME_DIR", nullptr);
    const ScopedVariable temporaryHere("TMPDIR", temporary.Path().c_str());
    // This has to match the name the library builds itself; for user id 1000 it is tesselix-1000.
    const fs::path folder = temporary / ("tesselix-" + std::to_string(::getuid()));
    const fs::path elsewhere = temporary / "elsewhere";
    fs::create_directory(elsewhere);
    // The link's target is private and belongs to the user, so in that case the link itself is the
    // one ground for refusal.
    fs::permissions(elsewhere, fs::perms::owner_all);
    Plug(MakeKeyboard(1));
    Start();

    struct Case {
        const char* name;
        std::function<void()> prepare;
        int acquired;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"not there yet", [] {}, 1},
        {"open to others",
         [&] {
             // The mode is set in a second step because the umask would take bits away from a
             // folder as it is created.
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::all);
         },
         DEVPIPE_ERROR_IO},
        {"writable by others alone",
         [&] {
             fs::create_directory(folder);
             // With 0707 the group has no rights at all, so a check that looks at the group's
             // write bit alone would miss this folder.
             fs::permissions(folder, static_cast<fs::perms>(0707));
         },
         DEVPIPE_ERROR_IO},
        {"a link", [&] { fs::create_directory_symlink(elsewhere, folder); }, DEVPIPE_ERROR_IO},
        {"another user's",
         [&] {
             fs::create_directory(folder);
             // The mode is the one an acceptable folder has, which leaves the owner as the sole
             // difference.
             fs::permissions(folder, fs::perms::owner_all);
             EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         },
         DEVPIPE_ERROR_IO, true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0) {
            continue; // giving a folder to another user needs root
        }
        SCOPED_TRACE(c.name);
        // For a link this removes the link and not the folder it points to, so `elsewhere` stays
        // for the checks that follow.
        fs::remove_all(folder);
        c.prepare();
        const int acquired = Library().acquireKeyboard(200);
        EXPECT_EQ(acquired, c.acquired);
        if (acquired == 1) {
            EXPECT_EQ(Library().releaseKeyboard(), 1);
            // lstat looks at the folder entry itself and would show a link as a link. The mask
            // 07777 includes the set-id and sticky bits, so the mode must be exactly 0700.
            struct stat info {};
            ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_FALSE(fs::is_empty(folder)) << "the lock file is in the folder";
        } else {
            // This check follows a link, so in that case it looks into `elsewhere`.
            EXPECT_TRUE(fs::is_empty(folder)) << "nothing is put into a folder of others";
        }
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove_all(folder);
    // Ended while the variables are still set for it.
    EXPECT_EQ(Library().end(), 1);
}

// The order of the files is whatever the system gives, so callers may rely on the count, or on the
// first entry when there is just one.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    return files;
}

// Another program holds the keyboard through the same lock file (here: another open of it),
// and still does after the keyboard came back on other nodes.
TEST_F(HidBackend, TheKeyboardLockFollowsTheKeyboardAcrossAPlugOntoOtherNodes) {
    const tesselix::test::TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    Plug(MakeKeyboard(1, 4));
    Start();
    // Taken and released at once so that the library makes its lock file. The file stays after the
    // release, which lets the test find it.
    ASSERT_EQ(Library().acquireKeyboard(1000), 1);
    EXPECT_EQ(Library().releaseKeyboard(), 1);
    const std::vector<std::filesystem::path> lockFiles = FilesIn(runtime.Path());
    ASSERT_EQ(lockFiles.size(), 1u);
    // Node numbers change when a keyboard is plugged in again, so a lock named after one would not
    // follow the keyboard.
    EXPECT_EQ(lockFiles[0].filename().string().find("hidraw"), std::string::npos);
    // A flock belongs to the open file and not to the process, so this second open competes with
    // the library just as another program would.
    const int program = ::open(lockFiles[0].c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(program, 0);
    ASSERT_EQ(::flock(program, LOCK_EX | LOCK_NB), 0);

    Notices().Clear();
    // Unplug() uses nothing but the node paths, so a keyboard built again with the same numbers
    // names the nodes that are plugged in.
    Unplug(MakeKeyboard(1, 4));
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    // The other holder still has the file locked, but the missing keyboard is what gets reported.
    EXPECT_EQ(Library().acquireKeyboard(100), DEVPIPE_ERROR_NO_DEVICE) << "no keyboard to hold";
    EXPECT_EQ(Library().releaseKeyboard(), DEVPIPE_ERROR_BAD_ARGUMENT) << "nothing was held";

    Notices().Clear();
    // Other nodes but the same port 4, so the library must come back to the same lock file and
    // find it held.
    Plug(MakeKeyboard(5, 4));
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    EXPECT_EQ(Library().acquireKeyboard(100), DEVPIPE_ERROR_KEYBOARD_IN_USE);
    ::flock(program, LOCK_UN);
    ASSERT_EQ(Library().acquireKeyboard(100), 1);
    EXPECT_NE(::flock(program, LOCK_EX | LOCK_NB), 0) << "the library holds the same file";
    EXPECT_EQ(Library().releaseKeyboard(), 1);
    ::close(program);

    // A keyboard on another port is another keyboard.
    Notices().Clear();
    Unplug(MakeKeyboard(5, 4));
    ASSERT_TRUE(Notices().WaitFor(Count(0)));
    Notices().Clear();
    // The node numbers are those of the very first keyboard and the port is new. The second lock
    // file counted below shows that the port decides.
    Plug(MakeKeyboard(1, 6));
    ASSERT_TRUE(Notices().WaitFor(Count(1)));
    ASSERT_EQ(Library().acquireKeyboard(100), 1);
    EXPECT_EQ(Library().releaseKeyboard(), 1);
    EXPECT_EQ(FilesIn(runtime.Path()).size(), 2u);
    // Ended here and not in TearDown(), so that the library stops while the runtime folder's
    // variable is still set.
    Library().end();
    ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace tesselix::devpipe
