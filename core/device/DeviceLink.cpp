#include "core/device/DeviceLink.h"

#include "core/base/LittleEndian.h"
#include "core/device/DeviceCommands.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace tesselix {
namespace {

constexpr int kAttempts = 3;
// An answer that comes this soon after its request is awaited awake (see AwaitQuickAnswer);
// a keyboard that answered the previous frame later is awaited asleep from the start.
constexpr auto kQuickAnswer = std::chrono::microseconds(50);
constexpr std::uint8_t kLedReportId = DEVPIPE_LED_REPORT_ID;
constexpr std::uint8_t kLedFlagsAtStart = 2;
constexpr std::uint8_t kLedFlagBankB = 0x01;

struct Channel {
    std::uint32_t tag;
    std::uint16_t usagePage;
    std::uint16_t usage;
};

constexpr Channel kControl{DEVPIPE_TAG_CTRL, DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL};
constexpr Channel kConsumer{DEVPIPE_TAG_CONS, DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER};
constexpr Channel kLedStatus{DEVPIPE_TAG_LED, DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED};

DevPipeSelector SelectorOf(const Channel& channel) {
    return {DEVPIPE_SELECT_ALL, DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID,
            channel.usagePage,  channel.usage,     0};
}

std::uint32_t RequestIdOf(const DevPipeSelector& selector, DevPipeCallback callback,
                          std::uint32_t tag, std::span<const std::uint8_t> data = {}) {
    return DevPipeRequestIdOf(&selector, callback, tag, data.data(), data.size());
}

// Frames whose attempt timed out are remembered this many answer time-outs (and at least a
// second, for short waits) for their late answers, at most kMostUnanswered of them.
constexpr int kLateAnswerWindowFactor = 4;
constexpr std::chrono::milliseconds kLeastLateAnswerWindow{1000};
constexpr std::size_t kMostUnanswered = 64;
// Answers failing a check before the keyboard is taken not to do what is checked.
constexpr int kLearningMisses = 3;

bool SameLengthAndOffset(std::span<const std::uint8_t, kFrameSize> a,
                         std::span<const std::uint8_t, kFrameSize> b) {
    return a[kFrameLengthAt] == b[kFrameLengthAt] && a[kFrameOffsetAt] == b[kFrameOffsetAt] &&
           a[kFrameOffsetAt + 1] == b[kFrameOffsetAt + 1];
}

bool ChecksumMatches(std::span<const std::uint8_t, kFrameSize> report) {
    unsigned sum = 0;
    for (std::size_t i = kFrameCommandAt; i < kFrameSize; ++i) {
        sum += report[i];
    }
    return ReadLe16(report, kFrameChecksumAt) == static_cast<std::uint16_t>(sum);
}

// The link whose registrations the library callback serves.
std::atomic<CDeviceLink*> routedLink{nullptr};

} // namespace

CDeviceLink::CDeviceLink(CDevPipeApi& api, CDeviceEventSink& sink, DeviceLinkTiming timing)
    : api_(api), sink_(sink), timing_(timing), ledFlags_(kLedFlagsAtStart) {}

CDeviceLink::~CDeviceLink() {
    // Once a registration is cancelled the library no longer calls back for it.
    for (StandingRequest* standing : {&consumerRead_, &controlRead_, &ledStatus_}) {
        std::lock_guard lock(standing->mutex);
        api_.DeleteRequestFromUnitId(standing->unitId);
        standing->unitId = 0;
    }
    CDeviceLink* self = this;
    routedLink.compare_exchange_strong(self, nullptr);
}

void CDeviceLink::Start() {
    SubscribeConsumer();
    SubscribeControl();
}

DeviceConversation CDeviceLink::Converse() {
    conversationMutex_.lock();
    if (conversationDepth_++ == 0) {
        const int held = api_.AcquireKeyboard(static_cast<int>(timing_.keyboardLockWait.count()));
        keyboardHeld_ = held == 1;
        // A lock file that cannot be used leaves the keyboard unlocked, as a library
        // without the lock does; only another program's hold refuses the conversation.
        conversationRefused_ = held == DEVPIPE_ERROR_KEYBOARD_IN_USE;
        // No keyboard to name the lock after: taken at the first frame, once one is back.
        lockAwaitsKeyboard_ = held == DEVPIPE_ERROR_NO_DEVICE;
    }
    return DeviceConversation(*this);
}

void CDeviceLink::EndConversation() {
    if (--conversationDepth_ == 0) {
        if (keyboardHeld_) {
            api_.ReleaseKeyboard();
        }
        keyboardHeld_ = false;
        conversationRefused_ = false;
        lockAwaitsKeyboard_ = false;
    }
    conversationMutex_.unlock();
}

bool CDeviceLink::ConversationRefused() {
    const std::lock_guard conversation(conversationMutex_);
    return conversationRefused_;
}

AnswerTraits CDeviceLink::Traits() const {
    const std::lock_guard lock(slotMutex_);
    return traits_;
}

int CDeviceLink::CountKeyboards() {
    const auto selector = SelectorOf(kControl);
    const int count = api_.RequestGetDeviceCount(selector, RequestIdOf(selector, nullptr, 0));
    return std::max(count, 0);
}

int CDeviceLink::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                          std::size_t& received) {
    // Without the caller's word, frames are taken not to change the keyboard.
    TransactExchange exchange;
    exchange.changesKeyboard = false;
    return Transact(request, answer, received, exchange);
}

int CDeviceLink::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                          std::size_t& received, TransactExchange& exchange) {
    received = 0;
    exchange.attempts = 0;
    exchange.certain = true;
    if (CountKeyboards() == 0) {
        return kResultNoKeyboard;
    }
    SentFrame sent;
    std::copy_n(request.begin(), std::min(request.size(), kFrameSize), sent.frame.begin());
    const auto selector = SelectorOf(kControl);
    const auto requestId = RequestIdOf(selector, nullptr, 0, sent.frame);

    const std::lock_guard conversation(conversationMutex_);
    // Outside a conversation the transaction holds the keyboard for itself.
    const bool ownLock = conversationDepth_ == 0;
    if (ownLock) {
        const int held = api_.AcquireKeyboard(static_cast<int>(timing_.keyboardLockWait.count()));
        if (held == DEVPIPE_ERROR_KEYBOARD_IN_USE) {
            return kResultKeyboardInUse;
        }
        keyboardHeld_ = held == 1;
    } else if (lockAwaitsKeyboard_) {
        // The conversation began while no keyboard was there; this one came since, and
        // another program may be talking to it.
        const int held = api_.AcquireKeyboard(static_cast<int>(timing_.keyboardLockWait.count()));
        keyboardHeld_ = held == 1;
        lockAwaitsKeyboard_ = held == DEVPIPE_ERROR_NO_DEVICE;
        conversationRefused_ = held == DEVPIPE_ERROR_KEYBOARD_IN_USE;
    }
    if (!ownLock && conversationRefused_) {
        return kResultKeyboardInUse;
    }
    struct OwnLock {
        CDeviceLink& link;
        bool own;
        ~OwnLock() {
            if (own && link.keyboardHeld_) {
                link.api_.ReleaseKeyboard();
                link.keyboardHeld_ = false;
            }
        }
    } ownLockRelease{*this, ownLock};

    const std::lock_guard turn(turnMutex_);
    sent.transaction = ++transactions_;
    sent.changes = exchange.changesKeyboard;
    sent.changesBefore = changingFrames_;
    if (sent.changes) {
        ++changingFrames_;
    }
    bool confirming = false;
    for (int attempt = 1;; ++attempt) {
        std::size_t answerLength = 0;
        bool certain = true;
        ++exchange.attempts;
        const auto outcome = Attempt(sent, requestId, answer, answerLength, certain);
        if (outcome == AttemptOutcome::NotSent) {
            return kResultFrameRefused;
        }
        const bool accepted = outcome == AttemptOutcome::Accepted ||
                              (outcome == AttemptOutcome::Refused && attempt == kAttempts);
        if (accepted && !certain && !confirming) {
            // The answer may be an earlier frame's: once those late answers have had their
            // time, the frame goes again (beyond the three attempts) and its answer is its own.
            confirming = true;
            WaitOutLateAnswers(sent);
            --attempt;
            continue;
        }
        if (accepted) {
            received = answerLength;
            exchange.certain = certain;
            return kResultSuccess;
        }
        if (attempt == kAttempts) {
            return kResultNoValidAnswer;
        }
        std::this_thread::sleep_for(timing_.retryPause);
    }
}

CDeviceLink::AttemptOutcome CDeviceLink::Attempt(const SentFrame& frame, std::uint32_t requestId,
                                                 std::span<std::uint8_t> answer,
                                                 std::size_t& received, bool& certain) {
    SentFrame sent = frame;
    sent.sentAt = Clock::now();
    {
        std::lock_guard lock(slotMutex_);
        PruneUnansweredLocked(sent.sentAt);
        slot_ = {};
        slot_.waiting = true;
        slot_.answer = answer;
        slot_.sent = sent;
        answerReady_.store(false, std::memory_order_relaxed);
    }
    // Not under the slot's lock: the library may deliver the answer before it returns.
    const bool written = api_.RequestWriteOne(SelectorOf(kControl), sent.frame, requestId) > 0;
    if (written && answersComeQuickly_) {
        AwaitQuickAnswer(sent.sentAt);
    }

    std::unique_lock lock(slotMutex_);
    if (written) {
        answerArrived_.wait_for(lock, timing_.answerTimeout, [this] { return slot_.answered; });
        answersComeQuickly_ = slot_.answered && Clock::now() - sent.sentAt < kQuickAnswer;
        if (!slot_.answered) {
            // Its answer may still come: known, it is not taken for another frame's.
            unanswered_.push_back(sent);
            if (unanswered_.size() > kMostUnanswered) {
                unanswered_.pop_front();
            }
        }
    }
    const TransactionSlot taken = slot_;
    slot_ = {};
    if (!written) {
        return AttemptOutcome::NotSent;
    }
    if (!taken.answered || !taken.valid) {
        return AttemptOutcome::NoValidAnswer;
    }
    received = taken.received;
    certain = taken.certain;
    const auto status = answer[kFrameStatusAt];
    return status == kStatusRefused || status == kStatusBusy ? AttemptOutcome::Refused
                                                             : AttemptOutcome::Accepted;
}

void CDeviceLink::AwaitQuickAnswer(std::chrono::steady_clock::time_point sentAt) {
    // Waking a sleeping thread costs more than such an answer takes to come, so look for
    // it awake for a moment first. Only the flag is read here; the slot stays the lock's.
    // Without yielding: a yield hands the core to any busy process for a whole time slice,
    // milliseconds, while the answer is long in.
    while (!answerReady_.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() - sentAt < kQuickAnswer) {
    }
}

void CDeviceLink::WaitOutLateAnswers(const SentFrame& sent) {
    Clock::time_point until{};
    {
        const std::lock_guard lock(slotMutex_);
        for (const SentFrame& e : unanswered_) {
            if (MayAnswerForLocked(e, sent)) {
                until = std::max(until, e.sentAt + LateAnswerWindow());
            }
        }
    }
    std::this_thread::sleep_until(until + std::chrono::milliseconds(1));
}

std::chrono::milliseconds CDeviceLink::LateAnswerWindow() const {
    return std::max(timing_.answerTimeout * kLateAnswerWindowFactor, kLeastLateAnswerWindow);
}

void CDeviceLink::PruneUnansweredLocked(Clock::time_point now) {
    const auto window = LateAnswerWindow();
    while (!unanswered_.empty() && now - unanswered_.front().sentAt > window) {
        unanswered_.pop_front();
    }
}

bool CDeviceLink::ForgetUnansweredLocked(std::span<const std::uint8_t, kFrameSize> report,
                                         bool byLengthAndOffset) {
    // Of frames that this answer may belong to, the newest is taken as answered: should it
    // be an older one's, the older frame stays remembered, and an answer that may be older
    // still is never taken for certain.
    const auto found =
        std::find_if(unanswered_.rbegin(), unanswered_.rend(), [&](const SentFrame& e) {
            return e.frame[kFrameCommandAt] == report[kFrameCommandAt] &&
                   (!byLengthAndOffset || SameLengthAndOffset(e.frame, report));
        });
    if (found == unanswered_.rend()) {
        return false;
    }
    unanswered_.erase(std::next(found).base());
    return true;
}

bool CDeviceLink::MayAnswerForLocked(const SentFrame& earlier, const SentFrame& sent) const {
    // An earlier transaction's frame whose answer may still come, and that could pass for
    // this one's: harmless only when it was the very same frame and nothing sent since
    // changed the keyboard, so that its answer says what this one's would.
    const bool echoes = traits_.echoesLengthAndOffset == AnswerTrait::Yes;
    if (earlier.transaction == sent.transaction ||
        earlier.frame[kFrameCommandAt] != sent.frame[kFrameCommandAt] ||
        (echoes && !SameLengthAndOffset(earlier.frame, sent.frame))) {
        return false;
    }
    const std::uint64_t changesAfterIt = earlier.changesBefore + (earlier.changes ? 1 : 0);
    return earlier.frame != sent.frame || sent.changesBefore != changesAfterIt;
}

bool CDeviceLink::CertainLocked() const {
    return std::none_of(unanswered_.begin(), unanswered_.end(),
                        [&](const SentFrame& e) { return MayAnswerForLocked(e, slot_.sent); });
}

CDeviceLink::Verdict CDeviceLink::JudgeLocked(std::span<const std::uint8_t, kFrameSize> report) {
    const Frame& frame = slot_.sent.frame;
    const bool echoes = traits_.echoesLengthAndOffset == AnswerTrait::Yes;
    if (report[kFrameCommandAt] != frame[kFrameCommandAt] ||
        (echoes && !SameLengthAndOffset(frame, report))) {
        return ForgetUnansweredLocked(report, echoes) ? Verdict::Late : Verdict::NotOwn;
    }
    const bool checksumMatches = ChecksumMatches(report);
    switch (traits_.fillsChecksum) {
    case AnswerTrait::Yes:
        if (!checksumMatches) {
            return Verdict::NotOwn; // damaged on its way
        }
        break;
    case AnswerTrait::Unknown:
        // Bytes 1-2 left at 0 say plainly that the keyboard does not fill them; any other
        // mismatch may as well be damage, so it takes a few before the keyboard is believed.
        if (checksumMatches) {
            traits_.fillsChecksum = AnswerTrait::Yes;
        } else if (ReadLe16(report, kFrameChecksumAt) != 0 && ++checksumMisses_ < kLearningMisses) {
            return Verdict::NotOwn;
        } else {
            traits_.fillsChecksum = AnswerTrait::No;
        }
        break;
    case AnswerTrait::No:
        break;
    }
    const bool telling =
        frame[kFrameLengthAt] != 0 || frame[kFrameOffsetAt] != 0 || frame[kFrameOffsetAt + 1] != 0;
    if (traits_.echoesLengthAndOffset == AnswerTrait::Unknown && telling) {
        const bool leftAtZero = report[kFrameLengthAt] == 0 && report[kFrameOffsetAt] == 0 &&
                                report[kFrameOffsetAt + 1] == 0;
        if (SameLengthAndOffset(frame, report)) {
            traits_.echoesLengthAndOffset = AnswerTrait::Yes;
        } else if (ForgetUnansweredLocked(report, true)) {
            return Verdict::Late; // it echoes after all, and is an earlier frame's
        } else if (!leftAtZero && ++echoMisses_ < kLearningMisses) {
            return Verdict::NotOwn;
        } else {
            traits_.echoesLengthAndOffset = AnswerTrait::No;
        }
    }
    return Verdict::Own;
}

void CDeviceLink::TakeControlReport(const std::uint8_t* report, std::size_t length) {
    {
        std::lock_guard lock(slotMutex_);
        PruneUnansweredLocked(Clock::now());
        const bool whole = report != nullptr && length >= kFrameSize;
        if (!slot_.waiting || slot_.answered) {
            // Nobody waits for it: if it answers a remembered frame, that one is answered.
            if (whole) {
                ForgetUnansweredLocked(
                    std::span<const std::uint8_t, kFrameSize>(report, kFrameSize),
                    traits_.echoesLengthAndOffset == AnswerTrait::Yes);
            }
            return;
        }
        // The keyboard answers with whole frames: a shorter report is not an answer,
        // however its command byte reads.
        Verdict verdict = Verdict::NotOwn;
        if (whole) {
            verdict = JudgeLocked(std::span<const std::uint8_t, kFrameSize>(report, kFrameSize));
            if (verdict == Verdict::Late) {
                return; // the caller waits on for its own answer
            }
        }
        slot_.valid = verdict == Verdict::Own;
        if (slot_.valid) {
            const auto count = std::min(length, slot_.answer.size());
            std::copy_n(report, count, slot_.answer.begin());
            slot_.received = count;
            slot_.certain = CertainLocked();
        }
        slot_.answered = true;
        answerReady_.store(true, std::memory_order_release);
    }
    // After the lock, so that the waiter does not wake only to block on it. The link
    // outlives every callback (its destructor cancels the reads and the library waits for
    // a callback in progress).
    answerArrived_.notify_one();
}

void CDeviceLink::HandleConsumerUsage(std::uint16_t usage) {
    switch (usage) {
    case DEVPIPE_NOTICE_BANK_SWITCH:
        SwitchBank();
        break;
    case DEVPIPE_NOTICE_LIGHTING_CHANGED:
        sink_.OnKeyboardLightingChanged();
        break;
    case DEVPIPE_NOTICE_SPECIAL_STATE_ON:
        sink_.OnSpecialState(true);
        break;
    case DEVPIPE_NOTICE_SPECIAL_STATE_OFF:
        sink_.OnSpecialState(false);
        break;
    default:
        break;
    }
}

void CDeviceLink::HandleNotification(const DevPipeNotification& notification) {
    const DevPipeRequest* request = notification.request;
    if (request == nullptr) {
        return;
    }
    if (notification.kind == DEVPIPE_NOTIFY_DEVICES_CHANGED && request->tag == DEVPIPE_TAG_CTRL) {
        const auto count = std::min<std::uint32_t>(request->value, std::numeric_limits<int>::max());
        if (count == 0) {
            // The next keyboard may answer otherwise, and this one's late answers never come.
            std::lock_guard lock(slotMutex_);
            traits_ = {};
            echoMisses_ = 0;
            checksumMisses_ = 0;
            unanswered_.clear();
        }
        sink_.OnKeyboardCount(static_cast<int>(count));
    } else if (notification.kind == DEVPIPE_NOTIFY_REPORT && request->tag == DEVPIPE_TAG_CTRL) {
        TakeControlReport(request->report, request->value);
    } else if (notification.kind == DEVPIPE_NOTIFY_REPORT && request->tag == DEVPIPE_TAG_CONS) {
        const DevPipeReportDescription* description = request->description;
        if (description != nullptr && description->consumerUsage != nullptr) {
            HandleConsumerUsage(*description->consumerUsage);
        }
    }
}

int CDeviceLink::OnDeviceNotify(const DevPipeNotification* notification) {
    CDeviceLink* link = routedLink.load();
    if (notification != nullptr && link != nullptr) {
        link->HandleNotification(*notification);
    }
    return 1;
}

void CDeviceLink::RouteHere() {
    routedLink.store(this);
}

void CDeviceLink::Register(StandingRequest& standing, const DevPipeSelector& selector,
                           std::uint32_t tag) {
    RouteHere();
    std::lock_guard lock(standing.mutex);
    api_.DeleteRequestFromUnitId(standing.unitId);
    DevPipeUnitId unitId = 0;
    api_.RequestAsyncRead(selector, &OnDeviceNotify, tag,
                          RequestIdOf(selector, &OnDeviceNotify, tag), unitId);
    standing.unitId = unitId;
}

void CDeviceLink::SwitchBank() {
    const auto flags = ledFlags_.fetch_xor(kLedFlagBankB) ^ kLedFlagBankB;
    WriteLedStatus();
    sink_.OnMacroBankSwitched((flags & kLedFlagBankB) != 0);
}

void CDeviceLink::SubscribeConsumer() {
    Register(consumerRead_, SelectorOf(kConsumer), kConsumer.tag);
}

void CDeviceLink::SubscribeControl() {
    Register(controlRead_, SelectorOf(kControl), kControl.tag);
}

std::array<std::uint8_t, 2> CDeviceLink::LedStatus() const {
    return {kLedReportId, ledFlags_.load()};
}

void CDeviceLink::WriteLedStatus() {
    const auto status = LedStatus();
    const auto selector = SelectorOf(kLedStatus);
    std::lock_guard lock(ledStatus_.mutex);
    api_.DeleteRequestFromUnitId(ledStatus_.unitId);
    DevPipeUnitId unitId = 0;
    api_.RequestStatusWrite(selector, &OnDeviceNotify, DEVPIPE_TAG_LED, status,
                            RequestIdOf(selector, &OnDeviceNotify, DEVPIPE_TAG_LED, status),
                            unitId);
    ledStatus_.unitId = unitId;
}

} // namespace tesselix
