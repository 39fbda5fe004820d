/*
 * Plays a scripted keyboard for tests: a written frame is recorded, matched against the next
 * script step or handed to a responder, and the resulting answers are queued for a delivery
 * thread. That thread takes one answer at a time and passes it to the callbacks registered by
 * asynchronous reads under the control tag. Tests can also deliver reports and device counts
 * directly, on their own thread. One mutex guards the shared state and one condition variable
 * signals queued answers, finished deliveries and shutdown. Callbacks run without the mutex, so
 * they may write frames or cancel reads.
 */
#include "tests/core/device/ScriptedDevPipe.h"

#include "tests/support/HostRequestFrame.h"

#include <algorithm>
#include <cstdio>

namespace tesselix::test {
namespace {

// The expected id is recomputed from the same selector, callback, tag and data that the caller
// passed. A mismatch is a non-fatal failure, so the request still goes on.
void CheckRequestId(const DevPipeSelector& selector, DevPipeCallback callback, std::uint32_t tag,
                    std::span<const std::uint8_t> data, std::uint32_t requestId) {
    const auto expected = DevPipeRequestIdOf(&selector, callback, tag, data.data(), data.size());
    EXPECT_EQ(requestId, expected)
        << "request id of tag " << std::hex << tag << " over " << Hex(data);
}

void CheckChannel(const DevPipeSelector& selector, std::uint16_t usagePage, std::uint16_t usage) {
    EXPECT_EQ(selector.fieldMask, DEVPIPE_SELECT_ALL);
    EXPECT_EQ(selector.vendorId, DEVPIPE_VENDOR_ID);
    EXPECT_EQ(selector.productId, DEVPIPE_PRODUCT_ID);
    EXPECT_EQ(selector.usagePage, usagePage);
    EXPECT_EQ(selector.usage, usage);
    EXPECT_EQ(selector.reserved, 0u);
}

} // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Two hex digits and the terminating zero need three of these four bytes.
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        // The separator goes before a byte, so the text never ends in one: 17 bytes give a line of
        // 16 and a second line holding the last byte.
        text += (i == 0 ? "" : (i % 16 == 0 ? "\n" : " "));
        text += digits;
    }
    return text;
}

Frame RequestFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                   std::span<const std::uint8_t> payload) {
    return HostRequestFrame(command, length, offset, payload);
}

// The payload must fit in the 56 bytes after the 8-byte header, because the copy does not check
// its length. Bytes that are not set stay zero.
Bytes AnswerReport(std::uint8_t command, std::uint8_t status,
                   std::span<const std::uint8_t> payload) {
    Bytes answer(64, 0);
    answer[0] = 4;
    answer[3] = command;
    answer[7] = status;
    std::copy(payload.begin(), payload.end(), answer.begin() + 8);
    return answer;
}

// The thread starts using the mutex and the queue at once, so deliveryThread_ must stay the last
// member declared: the others are then initialised before it runs.
CScriptedDevPipe::CScriptedDevPipe() : deliveryThread_(&CScriptedDevPipe::DeliveryLoop, this) {}

CScriptedDevPipe::~CScriptedDevPipe() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that the loop cannot miss the wake-up between testing its
        // condition and going to sleep. Answers still queued are dropped.
        stopping_ = true;
    }
    changed_.notify_all();
    deliveryThread_.join();
}

void CScriptedDevPipe::Expect(const Frame& request, std::vector<Bytes> answers) {
    std::lock_guard lock(mutex_);
    script_.push_back({request, std::move(answers)});
}

void CScriptedDevPipe::RespondWith(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
}

void CScriptedDevPipe::SetKeyboardCount(int count) {
    // Changes only what the count query returns. Callbacks hear of a new count through
    // DeliverKeyboardCount.
    std::lock_guard lock(mutex_);
    keyboardCount_ = count;
}

void CScriptedDevPipe::SetWriteResult(int result) {
    std::lock_guard lock(mutex_);
    writeResult_ = result;
}

::testing::AssertionResult CScriptedDevPipe::ScriptUsedUp() const {
    std::lock_guard lock(mutex_);
    if (script_.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << script_.size() << " expected frames never came; next:\n"
                                         << Hex(script_.front().request);
}

std::vector<Frame> CScriptedDevPipe::SentFrames() const {
    std::lock_guard lock(mutex_);
    // A copy, in order of arrival. It includes frames refused for differing from the script, but
    // not those of the wrong size.
    return sent_;
}

std::vector<Bytes> CScriptedDevPipe::LedStatusWrites() const {
    std::lock_guard lock(mutex_);
    return ledWrites_;
}

std::vector<DevPipeUnitId> CScriptedDevPipe::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

void CScriptedDevPipe::WaitForDeliveries() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the last answer may still be in its callback. Calling
    // this from a callback on the delivery thread would wait forever, as delivering_ stays true
    // until that callback returns.
    changed_.wait(lock, [this] { return pendingAnswers_.empty() && !delivering_; });
}

int CScriptedDevPipe::RequestGetDeviceCount(const DevPipeSelector& selector,
                                            std::uint32_t requestId) {
    CheckChannel(selector, DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL);
    CheckRequestId(selector, nullptr, 0, {}, requestId);
    std::lock_guard lock(mutex_);
    return keyboardCount_;
}

int CScriptedDevPipe::RequestWriteOne(const DevPipeSelector& selector,
                                      std::span<const std::uint8_t> report,
                                      std::uint32_t requestId) {
    CheckChannel(selector, DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL);
    CheckRequestId(selector, nullptr, 0, report, requestId);
    if (report.size() != kFrameSize) {
        ADD_FAILURE() << "a frame of " << report.size() << " bytes: " << Hex(report);
        return DEVPIPE_ERROR_BAD_ARGUMENT;
    }
    Frame frame;
    std::copy(report.begin(), report.end(), frame.begin());

    std::lock_guard lock(mutex_);
    // Recorded before the comparison, so the size in the failure messages is this frame's number,
    // counting from 1.
    sent_.push_back(frame);
    std::vector<Bytes> answers;
    if (!script_.empty()) {
        // The step is used up even when the frame differs, so the next frame is compared with the
        // following step.
        const Step step = script_.front();
        script_.pop_front();
        if (step.request != frame) {
            ADD_FAILURE() << "frame " << sent_.size() << " differs from the script\nexpected:\n"
                          << Hex(step.request) << "\nactual:\n"
                          << Hex(frame);
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        answers = step.answers;
    } else if (responder_) {
        // Reached only when no script steps are left. The responder runs with mutex_ held, so it
        // must not call methods of this object that lock it.
        answers = responder_(frame);
    } else {
        ADD_FAILURE() << "frame " << sent_.size() << " after the script ended:\n" << Hex(frame);
        return DEVPIPE_ERROR_BAD_ARGUMENT;
    }
    // A failing write still uses up its step and is recorded, but its answers are discarded.
    if (writeResult_ <= 0) {
        return writeResult_;
    }
    pendingAnswers_.insert(pendingAnswers_.end(), answers.begin(), answers.end());
    changed_.notify_all();
    return writeResult_;
}

int CScriptedDevPipe::RequestAsyncRead(const DevPipeSelector& selector, DevPipeCallback callback,
                                       std::uint32_t tag, std::uint32_t requestId,
                                       DevPipeUnitId& unitId) {
    if (tag == DEVPIPE_TAG_CONS) {
        CheckChannel(selector, DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER);
    } else {
        CheckChannel(selector, DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL);
    }
    CheckRequestId(selector, callback, tag, {}, requestId);
    std::lock_guard lock(mutex_);
    // Reads and status writes share one counter that starts at 1, which leaves 0 free to mean no
    // request.
    unitId = nextUnitId_++;
    registrations_.push_back({unitId, tag, callback});
    return 1;
}

int CScriptedDevPipe::RequestStatusWrite(const DevPipeSelector& selector, DevPipeCallback callback,
                                         std::uint32_t tag, std::span<const std::uint8_t> data,
                                         std::uint32_t requestId, DevPipeUnitId& unitId) {
    CheckChannel(selector, DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED);
    EXPECT_EQ(tag, DEVPIPE_TAG_LED);
    CheckRequestId(selector, callback, tag, data, requestId);
    std::lock_guard lock(mutex_);
    // Only the data is kept. The callback is not registered, so it is never called for a status
    // write.
    ledWrites_.emplace_back(data.begin(), data.end());
    unitId = nextUnitId_++;
    return 1;
}

int CScriptedDevPipe::DeleteRequestFromUnitId(DevPipeUnitId unitId) {
    std::unique_lock lock(mutex_);
    if (unitId == 0) {
        return 0;
    }
    cancelled_.push_back(unitId);
    // Removed before the wait below, so answers taken up later no longer find this callback. An
    // unknown id removes nothing and still returns 1.
    std::erase_if(registrations_, [unitId](const Registration& r) { return r.unitId == unitId; });
    // As the library: once cancelled, the callback is not running any more, unless this is
    // called from the callback itself.
    if (std::this_thread::get_id() != deliveryThread_.get_id()) {
        // The wait releases mutex_, which the delivery thread needs to clear delivering_. On the
        // delivery thread itself this would wait for its own callback to return.
        changed_.wait(lock, [this] { return !delivering_; });
    }
    return 1;
}

void CScriptedDevPipe::Deliver(const DevPipeNotification& notification, std::uint32_t tag) {
    // Callbacks are copied under the lock and called after it is released, so one that cancels a
    // read neither deadlocks nor disturbs this loop. With no registration for the tag, the
    // notification is dropped silently.
    std::vector<DevPipeCallback> callbacks;
    {
        std::lock_guard lock(mutex_);
        for (const auto& registration : registrations_) {
            if (registration.tag == tag) {
                callbacks.push_back(registration.callback);
            }
        }
    }
    for (DevPipeCallback callback : callbacks) {
        EXPECT_EQ(callback(&notification), 1);
    }
}

void CScriptedDevPipe::DeliverReport(std::uint32_t tag, const Bytes& report) {
    // The request points into the caller's report and lives on this stack, so a callback must copy
    // whatever it needs after returning.
    const DevPipeRequest request{tag, static_cast<std::uint32_t>(report.size()), report.data(),
                                 nullptr};
    Deliver({DEVPIPE_NOTIFY_REPORT, 0, &request}, tag);
}

void CScriptedDevPipe::DeliverConsumerUsage(std::uint16_t usage) {
    // The usage follows the report id low byte first: 0x0123 becomes 23 01.
    const std::uint8_t report[] = {DEVPIPE_CONSUMER_REPORT_ID,
                                   static_cast<std::uint8_t>(usage & 0xFF),
                                   static_cast<std::uint8_t>(usage >> 8)};
    DevPipeReportDescription description{};
    description.reportLength = sizeof report;
    description.reportId = DEVPIPE_CONSUMER_REPORT_ID;
    description.consumerUsage = &usage;
    const DevPipeRequest request{DEVPIPE_TAG_CONS, sizeof report, report, &description};
    Deliver({DEVPIPE_NOTIFY_REPORT, 0, &request}, DEVPIPE_TAG_CONS);
}

void CScriptedDevPipe::DeliverKeyboardCount(std::uint32_t tag, std::uint32_t count) {
    // The count travels in the field that holds the data length for reports, and there is no data
    // pointer.
    const DevPipeRequest request{tag, count, nullptr, nullptr};
    Deliver({DEVPIPE_NOTIFY_DEVICES_CHANGED, 0, &request}, tag);
}

void CScriptedDevPipe::DeliveryLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !pendingAnswers_.empty(); });
        if (stopping_) {
            return;
        }
        const Bytes answer = pendingAnswers_.front();
        pendingAnswers_.pop_front();
        // Set in the same locked section as the pop, so a waiter never sees an empty queue while
        // this answer is still undelivered.
        delivering_ = true;
        lock.unlock();
        DeliverReport(DEVPIPE_TAG_CTRL, answer);
        lock.lock();
        delivering_ = false;
        // Wakes all waiters, because WaitForDeliveries and a cancelling thread may both be waiting
        // on this variable.
        changed_.notify_all();
    }
}

} // namespace tesselix::test
