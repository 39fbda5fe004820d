#pragma once

#include "core/device/DevPipeApi.h"
#include "core/device/DeviceCommands.h"
#include "core/device/Frame.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    // How long a conversation (or a transaction outside one) waits while another program
    // holds the keyboard before it gives up with kResultKeyboardInUse.
    std::chrono::milliseconds keyboardLockWait{5000};
};

// What the keyboard does with the answer bytes that the protocol leaves unexamined, learnt
// from the first answers of a session (see CDeviceLink).
enum class AnswerTrait { Unknown, Yes, No };
struct AnswerTraits {
    AnswerTrait echoesLengthAndOffset = AnswerTrait::Unknown; // bytes 4-6 of the request
    AnswerTrait fillsChecksum = AnswerTrait::Unknown;         // bytes 1-2 sum bytes 3..63
};

// A transaction's details beyond its result: in, whether its frame may change the
// keyboard's memory; out, how many frames it sent and whether the answer it took can
// only be its own.
struct TransactExchange {
    bool changesKeyboard = true;
    int attempts = 0;
    // False when the answer could as well be a late answer to an earlier frame: the
    // keyboard does not echo length and offset, or an earlier identical frame is still
    // unanswered and the keyboard was changed since it was sent. Such an answer is
    // confirmed once: after the late answers' time the frame is sent again (a frame beyond
    // the three attempts), and only when that answer too may be another's is this false.
    bool certain = true;
};

// The request/answer link with the keyboard's control channel, the standing reads and the
// LED status, over the device-service library.
//
// One transaction is in flight at a time, whatever thread calls: a caller waits for its
// turn, sends the frame, and waits up to `answerTimeout` for its answer. A thread holding a
// conversation (Converse) has the keyboard to itself: the transactions of other threads wait
// until the conversation ends, and so do other programs (the library's keyboard lock, held
// from the conversation's start to its end; a transaction outside any conversation holds it
// for itself). The answer is copied into the caller's buffer by the library callback only
// while that caller waits, so a late answer never writes into a buffer whose owner has left.
//
// Which answer is the frame's own: one with its command byte, and, once the keyboard has
// shown that it does so, with its length and offset echoed and a checksum that matches.
// The first answers of a session teach that: an answer that echoes a request's length and
// offset (when they are not both 0) shows an echoing keyboard, one whose checksum matches
// shows a checksumming one. A keyboard that leaves those bytes at 0 is taken not to do it at
// once; one whose first three answers fail a check otherwise is taken not to do it then
// (those answers cost attempts), so a keyboard that does neither keeps working.
// Frames whose attempt timed out are remembered for four answer time-outs (at least a
// second): an answer that
// belongs to one of them (same command, and same length and offset where they are echoed)
// is a late answer, dropped while the caller waits on for its own. Any other answer that
// is not the frame's (another command, a checksum that does not match) costs the attempt.
// An answer that may still be such a late one (see TransactExchange::certain) is confirmed
// by sending the frame once more when their time is over. The learnt traits are forgotten
// when the keyboard leaves.
class CDeviceLink final : public CConversationOwner {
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
    //  -105 another program held the keyboard beyond `keyboardLockWait`; nothing sent
    int Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                 std::size_t& received);
    int Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                 std::size_t& received, TransactExchange& exchange);

    // Holds the keyboard for the calling thread until the guard ends; re-entrant. The
    // outermost conversation also takes the library's keyboard lock; when another program
    // keeps it beyond `keyboardLockWait`, every transaction of the conversation returns
    // kResultKeyboardInUse and sends nothing (ConversationRefused tells it at once).
    [[nodiscard]] DeviceConversation Converse();
    void EndConversation() override;
    // For the thread that holds a conversation: another program kept the keyboard.
    bool ConversationRefused();

    AnswerTraits Traits() const;

    // Attached keyboards; 0 when none (or the library failed).
    int CountKeyboards();

    // Each replaces the previous registration of its tag.
    void SubscribeConsumer();
    void SubscribeControl();
    // Sends the LED status bytes (5, flags).
    void WriteLedStatus();
    // Switches the macro keys to the other bank as the keyboard's bank key does: flips the
    // bank flag, writes the LED status and tells the sink. The window's bank switch uses it.
    void SwitchBank();
    std::array<std::uint8_t, 2> LedStatus() const;

    // The callback given to the library for every registration; returns 1. It reaches the
    // link that subscribed last.
    static int OnDeviceNotify(const DevPipeNotification* notification);

private:
    struct StandingRequest {
        std::mutex mutex; // serialises cancel-and-replace of this tag
        DevPipeUnitId unitId = 0;
    };

    using Clock = std::chrono::steady_clock;

    // A frame sent, as its answer may show it.
    struct SentFrame {
        Frame frame{};
        std::uint64_t transaction = 0;
        bool changes = false;            // it may change the keyboard's memory
        std::uint64_t changesBefore = 0; // changing frames sent before it
        Clock::time_point sentAt{};
    };

    struct TransactionSlot {
        bool waiting = false;  // a caller waits for an answer
        bool answered = false; // a report has been taken as the answer (or as no valid one)
        bool valid = false;    // it is the frame's own answer
        bool certain = true;
        std::span<std::uint8_t> answer;
        std::size_t received = 0; // bytes copied into the answer
        SentFrame sent;
    };

    enum class AttemptOutcome { NotSent, Accepted, Refused, NoValidAnswer };
    enum class Verdict { Own, NotOwn, Late };

    // One frame and the wait for its answer; `received` is set when Accepted or Refused.
    AttemptOutcome Attempt(const SentFrame& sent, std::uint32_t requestId,
                           std::span<std::uint8_t> answer, std::size_t& received, bool& certain);
    // Under slotMutex_: whose answer a whole report is, learning the traits on the way.
    Verdict JudgeLocked(std::span<const std::uint8_t, kFrameSize> report);
    // Under slotMutex_: drops the newest remembered frame that the report may answer.
    bool ForgetUnansweredLocked(std::span<const std::uint8_t, kFrameSize> report,
                                bool byLengthAndOffset);
    bool MayAnswerForLocked(const SentFrame& earlier, const SentFrame& sent) const;
    bool CertainLocked() const;
    std::chrono::milliseconds LateAnswerWindow() const;
    void PruneUnansweredLocked(Clock::time_point now);
    // Until the late answers that could pass for `sent`'s have had their time.
    void WaitOutLateAnswers(const SentFrame& sent);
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
    int conversationDepth_ = 0;              // under conversationMutex_
    bool keyboardHeld_ = false;              // the library's keyboard lock; likewise
    bool conversationRefused_ = false;       // likewise
    bool lockAwaitsKeyboard_ = false;        // begun with no keyboard to lock; likewise
    std::mutex turnMutex_;                   // held by the one transaction in flight
    mutable std::mutex slotMutex_;
    std::condition_variable answerArrived_;
    TransactionSlot slot_;
    // Under slotMutex_: frames whose attempt timed out, oldest first; the traits learnt.
    std::deque<SentFrame> unanswered_;
    AnswerTraits traits_;
    int echoMisses_ = 0;
    int checksumMisses_ = 0;
    std::uint64_t transactions_ = 0;       // under turnMutex_
    std::uint64_t changingFrames_ = 0;     // under turnMutex_
    std::atomic<bool> answerReady_{false}; // slot_.answered, for a look without the lock
    bool answersComeQuickly_ = true;       // the last answer did; under turnMutex_

    StandingRequest consumerRead_;
    StandingRequest controlRead_;
    StandingRequest ledStatus_;
    std::atomic<std::uint8_t> ledFlags_;
};

} // namespace tesselix
