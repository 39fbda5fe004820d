#pragma once

#include "core/device/DevPipeApi.h"
#include "core/device/Frame.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace tesselix {

// What the keyboard reports by itself through the library's callback. Every call comes on
// one of the library's threads.
class CDeviceEventSink {
public:
    virtual ~CDeviceEventSink() = default;
    // The number of attached keyboards changed: hand it to StartPresenceHandling.
    virtual void OnKeyboardCount(int count) = 0;
    // The macro keys switched bank (the LED status was already written). Returns once the
    // main window shows the new bank, so the next switch finds it up to date.
    virtual void OnMacroBankSwitched(bool bankB) = 0;
    // The lighting was changed on the keyboard itself: re-read it soon (timer 1051).
    virtual void OnKeyboardLightingChanged() = 0;
    // The keyboard entered (true: notification-area icon 142) or left (false: the icon the
    // presence handling set last) its special state. Must return promptly.
    virtual void OnSpecialState(bool active) = 0;
};

struct DeviceLinkTiming {
    std::chrono::milliseconds answerTimeout{1000};
    std::chrono::milliseconds retryPause{10};
};

// The request/answer link with the keyboard's control channel, the standing reads and the
// LED status, over the device-service library.
//
// One transaction is in flight at a time, whatever thread calls: a caller waits for its
// turn, sends the frame, and waits up to `answerTimeout` for an answer with its command
// byte. A thread holding a conversation (Converse) has the keyboard to itself: the
// transactions of other threads wait until the conversation ends. The answer is copied into the
// caller's buffer by the library callback only while that caller waits, so a late answer never
// writes into a buffer whose owner has left.
class CDeviceLink {
public:
    CDeviceLink(CDevPipeApi& api, CDeviceEventSink& sink, DeviceLinkTiming timing = {});
    // Cancels the standing reads and the LED status registration; afterwards the library
    // callback no longer reaches this link.
    ~CDeviceLink();
    CDeviceLink(const CDeviceLink&) = delete;
    CDeviceLink& operator=(const CDeviceLink&) = delete;

    // Start-up: the standing 'CONS' read, then the standing 'CTRL' read. The LED status
    // bytes start as 5, 2 (bank A) and are written only on a bank switch.
    void Start();

    // One request/answer exchange. The request's first 64 bytes are sent (a shorter
    // request is zero-filled); the answer, cut to the buffer's size, goes to `answer`.
    // `received` is 0 unless the result is 1. Results:
    //   1   answered; also after three answers with status 255 or 254 (the command maps
    //       the status byte left in `answer`)
    //   0   no keyboard attached, nothing sent
    //  -1   the library refused the frame
    //  -2   three attempts without a valid answer (time-out, another command's answer, or
    //       an answer too short to carry a status byte)
    int Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                 std::size_t& received);

    // Holds the keyboard for the calling thread until the guard ends; re-entrant.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> Converse();

    // Attached keyboards; 0 when none (or the library failed).
    int CountKeyboards();

    // Each replaces the previous registration of its tag.
    void SubscribeConsumer();
    void SubscribeControl();
    // Sends the LED status bytes (5, flags).
    void WriteLedStatus();
    std::array<std::uint8_t, 2> LedStatus() const;

    // The callback given to the library for every registration; returns 1. It reaches the
    // link that subscribed last.
    static int OnDeviceNotify(const DevPipeNotification* notification);

private:
    struct StandingRequest {
        std::mutex mutex; // serialises cancel-and-replace of this tag
        DevPipeUnitId unitId = 0;
    };

    struct TransactionSlot {
        bool waiting = false;  // a caller waits for an answer
        bool answered = false; // the first report since then has been taken
        std::span<std::uint8_t> answer;
        std::size_t received = 0;     // bytes copied into the answer
        std::size_t reportLength = 0; // bytes the report had
    };

    enum class AttemptOutcome { NotSent, Accepted, Refused, NoValidAnswer };

    // One frame and the wait for its answer; `received` is set when Accepted or Refused.
    AttemptOutcome Attempt(const Frame& frame, std::uint32_t requestId,
                           std::span<std::uint8_t> answer, std::size_t& received);
    // Returns once the answer is in or a quick answer's time is over.
    void AwaitQuickAnswer(std::chrono::steady_clock::time_point sentAt);
    void HandleNotification(const DevPipeNotification& notification);
    void TakeControlReport(const std::uint8_t* report, std::size_t length);
    void HandleConsumerUsage(std::uint16_t usage);
    void Register(StandingRequest& standing, const DevPipeSelector& selector, std::uint32_t tag);
    void RouteHere();

    CDevPipeApi& api_;
    CDeviceEventSink& sink_;
    const DeviceLinkTiming timing_;

    std::recursive_mutex conversationMutex_; // held by a conversation and by each transaction
    std::mutex turnMutex_;                   // held by the one transaction in flight
    std::mutex slotMutex_;
    std::condition_variable answerArrived_;
    TransactionSlot slot_;
    std::atomic<bool> answerReady_{false}; // slot_.answered, for a look without the lock
    bool answersComeQuickly_ = true;       // the last answer did; under turnMutex_

    StandingRequest consumerRead_;
    StandingRequest controlRead_;
    StandingRequest ledStatus_;
    std::atomic<std::uint8_t> ledFlags_;
};

} // namespace tesselix
