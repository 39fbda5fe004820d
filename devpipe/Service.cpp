/*
 * Carries reports between a keyboard backend and the callbacks registered for its channels.
 * Incoming reports and count changes become events in a queue per channel; that channel's thread
 * takes them out and calls the matching read registrations, while outgoing reports go straight to
 * the backend on the caller's thread. Registrations live in one map under mutex_, which is
 * released around callbacks and backend writes because both can come back into the service. A
 * separate two-stage lock, first between threads and then between processes through flock, gives
 * one thread the keyboard. Start comes before traffic, and Stop silences the backend before it
 * joins the threads.
 */
#include "devpipe/Service.h"

#include "devpipe/OpenProblems.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace tesselix::devpipe {

namespace {

// The dispatcher whose thread this is; null on every other thread.
thread_local const void* tDispatcher = nullptr;

// Reports waiting for a channel's callbacks; beyond this a callback that does not return
// loses the newest reports rather than letting the library's memory grow without end.
constexpr std::size_t kMaxWaitingEvents = DEVPIPE_MAX_WAITING_REPORTS;

} // namespace

// The trace may be null, and then nothing is logged. The backend is dereferenced without a check,
// so it must not be null.
CDevPipeService::CDevPipeService(std::unique_ptr<CBackend> backend, std::unique_ptr<CTrace> trace)
    : backend_(std::move(backend)), trace_(std::move(trace)) {}

// Closing the descriptor also drops a flock that is still held on it.
CDevPipeService::~CDevPipeService() {
    Stop();
    if (lockFile_ >= 0) {
        ::close(lockFile_);
    }
}

bool CDevPipeService::OnDispatchThread() {
    return tDispatcher != nullptr;
}

// Call it once per object: Stop leaves each dispatcher's stopping flag set, so threads started
// afterwards would end at once. Returns 1, or the backend's error after everything has been taken
// down again.
int CDevPipeService::Start() {
    // The threads come first because the backend may deliver events as soon as it is started.
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        dispatchers_[i].thread = std::thread([this, i] { RunDispatcher(static_cast<Channel>(i)); });
    }
    // Set before the backend starts, since Stop does nothing without it and the failure path below
    // relies on Stop to join the threads.
    started_ = true;
    const int result = backend_->Start(*this);
    if (result != 1) {
        Stop();
        return result;
    }
    const int count = backend_->DeviceCount();
    {
        const std::lock_guard lock(mutex_);
        // The starting count is a baseline and not a change: if the backend later reports the same
        // number, OnDeviceCountChanged posts nothing. A negative result is an error and counts as
        // 0.
        lastCount_ = std::max(count, 0);
    }
    if (trace_) {
        trace_->Note("library started: " + backend_->Description() + ", keyboards " +
                     std::to_string(count));
    }
    return 1;
}

void CDevPipeService::Stop() {
    if (!started_) {
        return;
    }
    started_ = false;
    // The backend goes first, so that it is no longer producing events while the dispatchers shut
    // down. Events still queued are dropped, not delivered.
    backend_->Stop();
    for (Dispatcher& dispatcher : dispatchers_) {
        {
            // Setting the flag under the mutex keeps a dispatcher from testing its wait condition
            // just before the change and then sleeping through the notification.
            const std::lock_guard lock(dispatcher.mutex);
            dispatcher.stopping = true;
        }
        dispatcher.wake.notify_all();
    }
    for (Dispatcher& dispatcher : dispatchers_) {
        if (dispatcher.thread.joinable()) {
            dispatcher.thread.join();
        }
    }
    const std::lock_guard lock(mutex_);
    registrations_.clear();
    if (trace_) {
        trace_->Note("library ended");
    }
}

int CDevPipeService::DeviceCount() {
    return backend_->DeviceCount();
}

int CDevPipeService::Write(Channel channel, std::span<const std::uint8_t> report) {
    if (trace_) {
        // Traced before the write, because a backend may hand over the answer before its Write
        // returns, and the log should show the request first.
        trace_->Report(channel, TraceDirection::Out, report);
    }
    const int result = backend_->Write(channel, report);
    if (trace_ && result < 0) {
        trace_->Note(std::string(RowOf(channel).name) + " write failed: " + std::to_string(result));
    }
    return result;
}

int CDevPipeService::SendFeature(Channel channel, std::span<const std::uint8_t> report) {
    if (trace_) {
        trace_->Report(channel, TraceDirection::Feature, report);
    }
    return backend_->SendFeature(channel, report);
}

// Call with mutex_ held. Skips 0 when the counter wraps, since inCall uses 0 for "no callback
// running", and skips ids still registered.
DevPipeUnitId CDevPipeService::NextUnitId() {
    do {
        ++lastUnitId_;
    } while (lastUnitId_ == 0 || registrations_.contains(lastUnitId_));
    return lastUnitId_;
}

// Readers are looked up when an event is delivered, not when it is queued, so a new registration
// also receives events that were already waiting.
int CDevPipeService::RegisterRead(Channel channel, DevPipeCallback callback, std::uint32_t tag,
                                  DevPipeUnitId* unitIdOut) {
    auto registration = std::make_shared<Registration>();
    registration->channel = channel;
    registration->kind = RegistrationKind::Read;
    registration->callback = callback;
    registration->record.tag = tag;
    const std::lock_guard lock(mutex_);
    registration->unitId = NextUnitId();
    registrations_[registration->unitId] = registration;
    // Filled in under mutex_: CallRegistration needs that mutex before it runs the callback, so
    // the caller's id is in place before the first call.
    if (unitIdOut != nullptr) {
        *unitIdOut = registration->unitId;
    }
    return 1;
}

// Keeps the status and sends it if a keyboard is present. Without one it still returns 1, and
// RewriteStatuses sends the status when a keyboard arrives.
int CDevPipeService::RegisterStatus(Channel channel, DevPipeCallback callback, std::uint32_t tag,
                                    std::span<const std::uint8_t> status,
                                    DevPipeUnitId* unitIdOut) {
    auto registration = std::make_shared<Registration>();
    registration->channel = channel;
    registration->kind = RegistrationKind::Status;
    registration->callback = callback;
    registration->record.tag = tag;
    registration->status.assign(status.begin(), status.end());
    {
        const std::lock_guard lock(mutex_);
        // A newer status of the channel replaces the older one; status callbacks never
        // run, so nothing needs to wait for them.
        std::erase_if(registrations_, [channel](const auto& entry) {
            return entry.second->channel == channel &&
                   entry.second->kind == RegistrationKind::Status;
        });
        registration->unitId = NextUnitId();
        registrations_[registration->unitId] = registration;
        if (unitIdOut != nullptr) {
            *unitIdOut = registration->unitId;
        }
    }
    if (backend_->DeviceCount() <= 0) {
        return 1;
    }
    // Written after mutex_ is released: a backend may report an unplug from inside Write, and
    // OnDeviceCountChanged takes the same mutex. If the write fails, the registration and its id
    // remain valid although an error is returned.
    const int written = Write(channel, status);
    return written < 0 ? written : 1;
}

// Answers from the stored registration without asking the keyboard. Copies what fits: a 4-byte
// buffer and a 9-byte status give 4. Returns 0 when the channel has no status.
int CDevPipeService::StatusGet(Channel channel, std::span<std::uint8_t> buffer) {
    const std::lock_guard lock(mutex_);
    for (const auto& [unitId, registration] : registrations_) {
        if (registration->channel == channel && registration->kind == RegistrationKind::Status) {
            const std::size_t count = std::min(buffer.size(), registration->status.size());
            std::copy_n(registration->status.begin(), count, buffer.begin());
            return static_cast<int>(count);
        }
    }
    return 0;
}

// Once this returns, the callback is not running and will not be called again, except that a
// callback deleting its own registration is itself still running. Returns 0 for an unknown id.
int CDevPipeService::Delete(DevPipeUnitId unitId) {
    std::unique_lock lock(mutex_);
    return DeleteLocked(lock, unitId);
}

int CDevPipeService::DeleteByRecord(const DevPipeRequest* record) {
    std::unique_lock lock(mutex_);
    for (const auto& [unitId, registration] : registrations_) {
        // The address alone identifies the registration; the caller's pointer is compared and not
        // read through.
        if (&registration->record == record) {
            return DeleteLocked(lock, unitId);
        }
    }
    return 0;
}

// Takes the id by value because DeleteByRecord passes a reference to the map key, which the erase
// destroys before the wait below uses it.
int CDevPipeService::DeleteLocked(std::unique_lock<std::mutex>& lock, DevPipeUnitId unitId) {
    const auto found = registrations_.find(unitId);
    if (found == registrations_.end()) {
        return 0;
    }
    Dispatcher& dispatcher = dispatchers_[static_cast<int>(found->second->channel)];
    registrations_.erase(found);
    // From the callback's own thread the call in progress is the caller itself.
    if (tDispatcher != &dispatcher) {
        // The wait releases mutex_, which CallRegistration needs in order to clear inCall. With
        // the entry already erased, no further call can begin.
        callDone_.wait(lock, [&] { return dispatcher.inCall != unitId; });
    }
    return 1;
}

void CDevPipeService::NoteLockProblem(const std::string& problem) {
    if (trace_) {
        trace_->Note("no keyboard lock: " + problem);
    }
    // Once: every conversation asks again, and the terminal needs the line only once.
    static std::once_flag said;
    // The flag is static, so the line appears once per process, even with several services; the
    // trace gets every occurrence.
    std::call_once(said, [&] {
        std::fprintf(stderr, "DevPipe: the keyboard is not locked against other programs: %s\n",
                     problem.c_str());
    });
}

// The time limit covers both stages: with 100 ms, waiting 60 ms for another thread leaves 40 ms
// for the file lock. Once ownership is taken, every failure path must call GiveUpKeyboard, or the
// other threads stay locked out.
int CDevPipeService::AcquireKeyboard(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto me = std::this_thread::get_id();
    {
        std::unique_lock lock(keyboardMutex_);
        if (keyboardDepth_ > 0 && keyboardOwner_ == me) {
            // Nested calls by the owner only count, without touching the file; a depth of 2 needs
            // two ReleaseKeyboard calls.
            ++keyboardDepth_;
            return 1;
        }
        if (!keyboardFree_.wait_until(lock, deadline, [this] { return keyboardDepth_ == 0; })) {
            return DEVPIPE_ERROR_KEYBOARD_IN_USE;
        }
        // This thread's from here on: the other threads wait while it takes the file lock.
        keyboardOwner_ = me;
        keyboardDepth_ = 1;
    }
    const std::filesystem::path path = backend_->KeyboardLockPath();
    // An empty path has two meanings: with a problem text the lock cannot be used, and without one
    // there is no keyboard.
    if (path.empty()) {
        const std::string problem = backend_->KeyboardLockProblem();
        GiveUpKeyboard();
        if (!problem.empty()) {
            NoteLockProblem(problem);
            return DEVPIPE_ERROR_IO;
        }
        // Held without its file, this thread would talk unlocked to a keyboard that comes
        // back meanwhile.
        return DEVPIPE_ERROR_NO_DEVICE;
    }
    // The descriptor is kept between acquisitions and reopened only when the backend names another
    // path.
    if (lockFile_ < 0 || lockFilePath_ != path) {
        if (lockFile_ >= 0) {
            ::close(lockFile_);
        }
        // O_NOFOLLOW makes the open fail if the path is a symbolic link. O_CLOEXEC keeps programs
        // started from this process from inheriting the descriptor, which could hold the flock
        // after this process ends.
        lockFile_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        lockFilePath_ = lockFile_ >= 0 ? path : std::filesystem::path();
        if (lockFile_ < 0) {
            if (trace_) {
                trace_->Note("cannot open the keyboard's lock file " + path.string());
            }
            GiveUpKeyboard();
            return DEVPIPE_ERROR_IO;
        }
    }
    // flock has no time limit of its own: ask without blocking, a little less often the
    // longer it takes.
    auto pause = std::chrono::milliseconds(1);
    while (::flock(lockFile_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            GiveUpKeyboard();
            return DEVPIPE_ERROR_IO;
        }
        // Checked after an attempt, so a timeout of 0 still tries once.
        if (Clock::now() >= deadline) {
            if (trace_) {
                trace_->Note("the keyboard is held by another program");
            }
            GiveUpKeyboard();
            return DEVPIPE_ERROR_KEYBOARD_IN_USE;
        }
        std::this_thread::sleep_for(pause);
        // The pauses run 1, 2, 4, 8, 16, 16 ms and are not cut to the deadline, so a timeout can
        // be noticed about 16 ms late.
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    lockFileHeld_ = true;
    // Called with the flock held, so the backend can take over what another program left in its
    // file.
    backend_->OnKeyboardLockTaken();
    return 1;
}

int CDevPipeService::ReleaseKeyboard() {
    {
        const std::lock_guard lock(keyboardMutex_);
        // Only the owning thread may release; the depth and the file lock stay untouched
        // otherwise.
        if (keyboardDepth_ == 0 || keyboardOwner_ != std::this_thread::get_id()) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        if (keyboardDepth_ > 1) {
            --keyboardDepth_;
            return 1;
        }
    }
    // Still this thread's: what the keyboard changed reaches its file before another
    // program may read it.
    if (lockFileHeld_) {
        backend_->OnKeyboardLockReleasing();
        ::flock(lockFile_, LOCK_UN);
        lockFileHeld_ = false;
    }
    // Last, after the file is unlocked: a thread let in earlier would get flock at once on the
    // shared descriptor, and the unlock above would then take it away.
    GiveUpKeyboard();
    return 1;
}

void CDevPipeService::GiveUpKeyboard() {
    {
        const std::lock_guard lock(keyboardMutex_);
        keyboardDepth_ = 0;
        keyboardOwner_ = {};
    }
    keyboardFree_.notify_all();
}

// Only copies and queues, without running callbacks or calling the backend, so a backend may call
// it while holding its own lock.
void CDevPipeService::OnReport(Channel channel, std::span<const std::uint8_t> report) {
    if (trace_) {
        trace_->Report(channel, TraceDirection::In, report);
    }
    Event event;
    event.type = Event::Type::Report;
    event.report.assign(report.begin(), report.end());
    Post(channel, std::move(event));
}

// Runs the callbacks on the backend's thread, which spares a thread switch, but only when the
// channel is idle; otherwise the report would overtake earlier events or overlap a running
// callback.
void CDevPipeService::OnReportFromOwnThread(Channel channel, std::span<const std::uint8_t> report) {
    Dispatcher& dispatcher = dispatchers_[static_cast<int>(channel)];
    bool deliverHere = false;
    {
        const std::lock_guard lock(dispatcher.mutex);
        deliverHere = !dispatcher.stopping && !dispatcher.delivering && dispatcher.queue.empty();
        // Claims the channel in the same lock that found it idle. The "or" keeps a claim that
        // another thread already holds.
        dispatcher.delivering = dispatcher.delivering || deliverHere;
    }
    if (!deliverHere) {
        // Something comes first: the report takes its place in the queue.
        OnReport(channel, report);
        return;
    }
    if (trace_) {
        trace_->Report(channel, TraceDirection::In, report);
    }
    Event event;
    event.type = Event::Type::Report;
    event.report.assign(report.begin(), report.end());
    const void* ownThread = tDispatcher;
    // While marked as the dispatcher, this thread can delete the registration being called without
    // waiting for itself in DeleteLocked.
    tDispatcher = &dispatcher;
    Deliver(channel, event);
    tDispatcher = ownThread;
    FinishDelivery(dispatcher);
}

void CDevPipeService::FinishDelivery(Dispatcher& dispatcher) {
    bool queued = false;
    {
        const std::lock_guard lock(dispatcher.mutex);
        dispatcher.delivering = false;
        queued = !dispatcher.queue.empty();
    }
    // A Post during the delivery woke the dispatcher in vain, since it sleeps while delivering is
    // set; without this second wake the event would sit until the next one.
    if (queued) {
        dispatcher.wake.notify_one();
    }
}

void CDevPipeService::OnDeviceCountChanged(int count) {
    bool arrived = false;
    {
        const std::lock_guard lock(mutex_);
        if (count == lastCount_) {
            return;
        }
        arrived = count > lastCount_;
        lastCount_ = count;
    }
    if (trace_) {
        trace_->Note("keyboards attached: " + std::to_string(count));
    }
    // Every channel gets the count in its own queue, so it arrives in order with that channel's
    // reports.
    for (const ChannelRow& row : kChannels) {
        Event event;
        event.type = Event::Type::Count;
        event.count = count;
        Post(row.channel, std::move(event));
    }
    // Going from 0 to 1 also restores the statuses; going from 1 to 0 does not. The task is queued
    // so that the backend is not re-entered from its own notification, and it follows the Led
    // channel's count event.
    if (arrived) {
        Event event;
        event.type = Event::Type::Task;
        event.task = [this] { RewriteStatuses(); };
        Post(Channel::Led, std::move(event));
    }
}

void CDevPipeService::OnOpenProblem(const OpenProblem& problem) {
    RecordOpenProblem(problem);
    if (trace_) {
        trace_->Note(DescribeOpenProblem(problem));
    }
}

// Copies the shared pointers and writes without mutex_, because a write can lead back into
// OnDeviceCountChanged. A status deleted meanwhile may therefore be sent once more.
void CDevPipeService::RewriteStatuses() {
    std::vector<std::shared_ptr<Registration>> statuses;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [unitId, registration] : registrations_) {
            if (registration->kind == RegistrationKind::Status) {
                statuses.push_back(registration);
            }
        }
    }
    for (const auto& registration : statuses) {
        Write(registration->channel, registration->status);
    }
}

void CDevPipeService::Post(Channel channel, Event event) {
    Dispatcher& dispatcher = dispatchers_[static_cast<int>(channel)];
    {
        const std::lock_guard lock(dispatcher.mutex);
        if (dispatcher.stopping) {
            return;
        }
        // Keyboard counts and tasks are few and always kept; reports are bounded.
        if (event.type == Event::Type::Report && dispatcher.queue.size() >= kMaxWaitingEvents) {
            return;
        }
        dispatcher.queue.push_back(std::move(event));
    }
    dispatcher.wake.notify_one();
}

void CDevPipeService::RunDispatcher(Channel channel) {
    Dispatcher& dispatcher = dispatchers_[static_cast<int>(channel)];
    tDispatcher = &dispatcher;
    for (;;) {
        Event event;
        {
            std::unique_lock lock(dispatcher.mutex);
            // Waits out a delivery on a backend's thread as well, which keeps the channel's
            // callbacks from overlapping.
            dispatcher.wake.wait(lock, [&] {
                return dispatcher.stopping || (!dispatcher.queue.empty() && !dispatcher.delivering);
            });
            if (dispatcher.stopping) {
                break;
            }
            event = std::move(dispatcher.queue.front());
            dispatcher.queue.pop_front();
            // Set in the same lock as the removal; otherwise OnReportFromOwnThread could see an
            // empty queue and overtake the event just taken.
            dispatcher.delivering = true;
        }
        Deliver(channel, event);
        {
            const std::lock_guard lock(dispatcher.mutex);
            dispatcher.delivering = false;
        }
    }
    tDispatcher = nullptr;
}

void CDevPipeService::Deliver(Channel channel, const Event& event) {
    if (event.type == Event::Type::Task) {
        event.task();
        return;
    }
    // Works on a snapshot in id order: readers added by a callback miss this event, and the shared
    // pointers keep a record alive even if its callback deletes it.
    std::vector<std::shared_ptr<Registration>> readers;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [unitId, registration] : registrations_) {
            if (registration->channel == channel && registration->kind == RegistrationKind::Read) {
                readers.push_back(registration);
            }
        }
    }
    Dispatcher& dispatcher = dispatchers_[static_cast<int>(channel)];
    for (const auto& registration : readers) {
        DevPipeNotification notification{};
        DevPipeRequest& record = registration->record;
        if (event.type == Event::Type::Count) {
            notification.kind = DEVPIPE_NOTIFY_DEVICES_CHANGED;
            record.value = static_cast<std::uint32_t>(event.count);
            record.report = nullptr;
            record.description = nullptr;
        } else {
            notification.kind = DEVPIPE_NOTIFY_REPORT;
            DevPipeReportDescription& description = registration->description;
            description = {};
            description.selector = SelectorOf(channel);
            description.reportLength = static_cast<std::uint32_t>(event.report.size());
            description.reportId = event.report.empty() ? 0 : event.report[0];
            description.unitId = registration->unitId;
            // The usage follows the report id, low byte first: bytes 0x34, 0x12 give 0x1234.
            // Shorter reports leave the pointer as the reset above set it.
            if (channel == Channel::Consumer &&
                event.report.size() >= DEVPIPE_CONSUMER_REPORT_SIZE) {
                registration->consumerUsage =
                    static_cast<std::uint16_t>(event.report[1] | (event.report[2] << 8));
                description.consumerUsage = &registration->consumerUsage;
            }
            record.value = static_cast<std::uint32_t>(event.report.size());
            // Points into the event, so the callback must copy bytes it wants to keep after it
            // returns.
            record.report = event.report.data();
            record.description = &description;
        }
        notification.request = &record;
        CallRegistration(dispatcher, registration, notification);
    }
}

void CDevPipeService::CallRegistration(Dispatcher& dispatcher,
                                       const std::shared_ptr<Registration>& registration,
                                       const DevPipeNotification& notification) {
    {
        const std::lock_guard lock(mutex_);
        // The check and the inCall mark share one lock: a concurrent delete either erases first
        // and prevents the call, or sees the mark and waits.
        if (!registrations_.contains(registration->unitId)) {
            return;
        }
        dispatcher.inCall = registration->unitId;
    }
    // Runs without mutex_, so the callback may register, delete or write.
    registration->callback(&notification);
    {
        const std::lock_guard lock(mutex_);
        dispatcher.inCall = 0;
    }
    // Wakes all waiters, because callDone_ serves every channel and each waiter watches its own
    // id.
    callDone_.notify_all();
}

} // namespace tesselix::devpipe
