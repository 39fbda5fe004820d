#pragma once

#include "core/device/DevPipeApi.h"
#include "core/device/Frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tesselix::test {

using Bytes = std::vector<std::uint8_t>;

std::string Hex(std::span<const std::uint8_t> bytes);

// A request frame as the keyboard expects it, built byte by byte here rather than with
// the code under test: report id 4, fields, payload, checksum of bytes 3..63.
Frame RequestFrame(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                   std::span<const std::uint8_t> payload = {});
// A 64-byte answer: echoes `command`, carries `status` and the payload from byte 8.
Bytes AnswerReport(std::uint8_t command, std::uint8_t status = 0,
                   std::span<const std::uint8_t> payload = {});

// Stands in for the device library. It lists the frames it expects and the 'CTRL'
// reports it answers each with; answers are delivered on its own thread, as the library
// does, through the callback of the standing 'CTRL' read. A frame that differs from the
// script, or that comes after the script ended, fails the test with both frames in hex
// and is refused. Every request id is checked the way the library checks it.
class CScriptedDevPipe final : public CDevPipeApi {
public:
    using Responder = std::function<std::vector<Bytes>(const Frame&)>;

    CScriptedDevPipe();
    ~CScriptedDevPipe() override;

    // The next frame must be `request`; each of `answers` then arrives, in order. With no
    // answers the keyboard stays silent and the attempt times out.
    void Expect(const Frame& request, std::vector<Bytes> answers = {});
    // Answers every frame with what `responder` returns, in place of a script.
    void RespondWith(Responder responder);
    void SetKeyboardCount(int count);
    void SetWriteResult(int result);

    ::testing::AssertionResult ScriptUsedUp() const;
    std::vector<Frame> SentFrames() const;
    std::vector<Bytes> LedStatusWrites() const;
    std::vector<DevPipeUnitId> Cancelled() const;
    // Waits until every answer handed to the delivery thread has been delivered.
    void WaitForDeliveries();

    // What the library would deliver, on the calling thread.
    void DeliverReport(std::uint32_t tag, const Bytes& report);
    void DeliverConsumerUsage(std::uint16_t usage);
    void DeliverKeyboardCount(std::uint32_t tag, std::uint32_t count);

    int RequestGetDeviceCount(const DevPipeSelector& selector, std::uint32_t requestId) override;
    int RequestWriteOne(const DevPipeSelector& selector, std::span<const std::uint8_t> report,
                        std::uint32_t requestId) override;
    int RequestAsyncRead(const DevPipeSelector& selector, DevPipeCallback callback,
                         std::uint32_t tag, std::uint32_t requestId,
                         DevPipeUnitId& unitId) override;
    int RequestStatusWrite(const DevPipeSelector& selector, DevPipeCallback callback,
                           std::uint32_t tag, std::span<const std::uint8_t> data,
                           std::uint32_t requestId, DevPipeUnitId& unitId) override;
    int DeleteRequestFromUnitId(DevPipeUnitId unitId) override;
    // The keyboard lock: the next results of AcquireKeyboard (1 once they run out), and how
    // often it was held and let go.
    int AcquireKeyboard(int timeoutMs) override {
        static_cast<void>(timeoutMs);
        const std::lock_guard lock(mutex_);
        const int result = acquireResults.empty() ? 1 : acquireResults.front();
        if (!acquireResults.empty()) {
            acquireResults.pop_front();
        }
        acquired += result == 1 ? 1 : 0;
        return result;
    }
    int ReleaseKeyboard() override {
        const std::lock_guard lock(mutex_);
        ++released;
        return 1;
    }
    std::deque<int> acquireResults;
    int acquired = 0;
    int released = 0;

private:
    struct Step {
        Frame request;
        std::vector<Bytes> answers;
    };
    struct Registration {
        DevPipeUnitId unitId;
        std::uint32_t tag;
        DevPipeCallback callback;
    };

    void Deliver(const DevPipeNotification& notification, std::uint32_t tag);
    void DeliveryLoop();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> script_;
    Responder responder_;
    int keyboardCount_ = 1;
    int writeResult_ = 64;
    std::vector<Frame> sent_;
    std::vector<Bytes> ledWrites_;
    std::vector<DevPipeUnitId> cancelled_;
    std::vector<Registration> registrations_;
    DevPipeUnitId nextUnitId_ = 1;
    std::deque<Bytes> pendingAnswers_;
    bool delivering_ = false;
    bool stopping_ = false;
    std::thread deliveryThread_;
};

} // namespace tesselix::test
