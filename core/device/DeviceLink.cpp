#include "core/device/DeviceLink.h"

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

std::unique_lock<std::recursive_mutex> CDeviceLink::Converse() {
    return std::unique_lock(conversationMutex_);
}

int CDeviceLink::CountKeyboards() {
    const auto selector = SelectorOf(kControl);
    const int count = api_.RequestGetDeviceCount(selector, RequestIdOf(selector, nullptr, 0));
    return std::max(count, 0);
}

int CDeviceLink::Transact(std::span<const std::uint8_t> request, std::span<std::uint8_t> answer,
                          std::size_t& received) {
    received = 0;
    if (CountKeyboards() == 0) {
        return kResultNoKeyboard;
    }
    Frame frame{};
    std::copy_n(request.begin(), std::min(request.size(), kFrameSize), frame.begin());
    const auto selector = SelectorOf(kControl);
    const auto requestId = RequestIdOf(selector, nullptr, 0, frame);

    const std::lock_guard conversation(conversationMutex_);
    const std::lock_guard turn(turnMutex_);
    for (int attempt = 1;; ++attempt) {
        std::size_t answerLength = 0;
        const auto outcome = Attempt(frame, requestId, answer, answerLength);
        if (outcome == AttemptOutcome::NotSent) {
            return kResultFrameRefused;
        }
        const bool accepted = outcome == AttemptOutcome::Accepted ||
                              (outcome == AttemptOutcome::Refused && attempt == kAttempts);
        if (accepted) {
            received = answerLength;
            return kResultSuccess;
        }
        if (attempt == kAttempts) {
            return kResultNoValidAnswer;
        }
        std::this_thread::sleep_for(timing_.retryPause);
    }
}

CDeviceLink::AttemptOutcome CDeviceLink::Attempt(const Frame& frame, std::uint32_t requestId,
                                                 std::span<std::uint8_t> answer,
                                                 std::size_t& received) {
    {
        std::lock_guard lock(slotMutex_);
        slot_ = {true, false, answer, 0};
        answerReady_.store(false, std::memory_order_relaxed);
    }
    // Not under the slot's lock: the library may deliver the answer before it returns.
    const auto sentAt = std::chrono::steady_clock::now();
    const bool sent = api_.RequestWriteOne(SelectorOf(kControl), frame, requestId) > 0;
    if (sent && answersComeQuickly_) {
        AwaitQuickAnswer(sentAt);
    }

    std::unique_lock lock(slotMutex_);
    if (sent) {
        answerArrived_.wait_for(lock, timing_.answerTimeout, [this] { return slot_.answered; });
        answersComeQuickly_ =
            slot_.answered && std::chrono::steady_clock::now() - sentAt < kQuickAnswer;
    }
    const TransactionSlot taken = slot_;
    slot_ = {};
    if (!sent) {
        return AttemptOutcome::NotSent;
    }
    // The keyboard answers with whole frames: a shorter report is not an answer, however its
    // command byte reads.
    if (!taken.answered || taken.reportLength < kFrameSize ||
        answer[kFrameCommandAt] != frame[kFrameCommandAt]) {
        return AttemptOutcome::NoValidAnswer;
    }
    received = taken.received;
    const auto status = answer[kFrameStatusAt];
    return status == kStatusRefused || status == kStatusBusy ? AttemptOutcome::Refused
                                                             : AttemptOutcome::Accepted;
}

void CDeviceLink::AwaitQuickAnswer(std::chrono::steady_clock::time_point sentAt) {
    // Waking a sleeping thread costs more than such an answer takes to come, so look for
    // it awake for a moment first. Only the flag is read here; the slot stays the lock's.
    while (!answerReady_.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() - sentAt < kQuickAnswer) {
        std::this_thread::yield();
    }
}

void CDeviceLink::TakeControlReport(const std::uint8_t* report, std::size_t length) {
    {
        std::lock_guard lock(slotMutex_);
        // Only the first report after a request is its answer; anything else is dropped.
        if (!slot_.waiting || slot_.answered) {
            return;
        }
        const auto count = report != nullptr ? std::min(length, slot_.answer.size()) : 0;
        std::copy_n(report, count, slot_.answer.begin());
        slot_.received = count;
        slot_.reportLength = report != nullptr ? length : 0;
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
    case DEVPIPE_NOTICE_BANK_SWITCH: {
        const auto flags = ledFlags_.fetch_xor(kLedFlagBankB) ^ kLedFlagBankB;
        WriteLedStatus();
        sink_.OnMacroBankSwitched((flags & kLedFlagBankB) != 0);
        break;
    }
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
