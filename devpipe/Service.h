#pragma once

#include "abi/DevPipe.h"
#include "devpipe/Backend.h"
#include "devpipe/Trace.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace tesselix::devpipe {

// The library behind the exports: registrations, one dispatch thread per channel that runs
// the callbacks (or a backend's own thread, for a report that nothing of its channel waits
// before; the callbacks of a channel never overlap), and a backend that talks to the
// keyboard. Arguments reach it checked (selector, request id, lengths); every call returns
// a DEVPIPE_* result.
class CDevPipeService final : public CBackendSink {
public:
    CDevPipeService(std::unique_ptr<CBackend> backend, std::unique_ptr<CTrace> trace);
    ~CDevPipeService();
    CDevPipeService(const CDevPipeService&) = delete;
    CDevPipeService& operator=(const CDevPipeService&) = delete;

    int Start();
    // Stops the backend, then the dispatch threads. Not from a callback.
    void Stop();

    int DeviceCount();
    int Write(Channel channel, std::span<const std::uint8_t> report);
    int SendFeature(Channel channel, std::span<const std::uint8_t> report);
    int RegisterRead(Channel channel, DevPipeCallback callback, std::uint32_t tag,
                     DevPipeUnitId* unitIdOut);
    int RegisterStatus(Channel channel, DevPipeCallback callback, std::uint32_t tag,
                       std::span<const std::uint8_t> status, DevPipeUnitId* unitIdOut);
    int StatusGet(Channel channel, std::span<std::uint8_t> buffer);
    int Delete(DevPipeUnitId unitId);
    int DeleteByRecord(const DevPipeRequest* record);
    // DevPipeAcquireKeyboard and DevPipeReleaseKeyboard (DevPipe.h).
    int AcquireKeyboard(int timeoutMs);
    int ReleaseKeyboard();

    CBackend& Backend() { return *backend_; }

    // True where callbacks run: on a dispatch thread of any service, or on a backend's
    // thread while it runs them.
    static bool OnDispatchThread();

    void OnReport(Channel channel, std::span<const std::uint8_t> report) override;
    void OnReportFromOwnThread(Channel channel, std::span<const std::uint8_t> report) override;
    void OnDeviceCountChanged(int count) override;
    void OnOpenProblem(const OpenProblem& problem) override;

private:
    enum class RegistrationKind { Read, Status };

    struct Registration {
        DevPipeUnitId unitId = 0;
        Channel channel = Channel::Control;
        RegistrationKind kind = RegistrationKind::Read;
        DevPipeCallback callback = nullptr;
        std::vector<std::uint8_t> status;
        // The records handed to the callback; touched only by the channel's thread. The
        // record's address names the registration for DeleteRequestFromHandle.
        DevPipeRequest record{};
        DevPipeReportDescription description{};
        std::uint16_t consumerUsage = 0;
    };

    struct Event {
        enum class Type { Report, Count, Task } type = Type::Report;
        std::vector<std::uint8_t> report;
        int count = 0;
        std::function<void()> task;
    };

    struct Dispatcher {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Event> queue;
        bool delivering = false; // an event's callbacks run, on this or another thread
        bool stopping = false;
        std::thread thread;
        std::thread::id threadId; // set before the thread runs callbacks, under mutex_
        DevPipeUnitId inCall = 0; // under mutex_
    };

    void Post(Channel channel, Event event);
    void RunDispatcher(Channel channel);
    void Deliver(Channel channel, const Event& event);
    // Ends a delivery made outside the dispatch thread and lets that thread go on.
    void FinishDelivery(Dispatcher& dispatcher);
    void CallRegistration(Dispatcher& dispatcher, const std::shared_ptr<Registration>& registration,
                          const DevPipeNotification& notification);
    int DeleteLocked(std::unique_lock<std::mutex>& lock, DevPipeUnitId unitId);
    DevPipeUnitId NextUnitId();
    void RewriteStatuses();

    std::unique_ptr<CBackend> backend_;
    std::unique_ptr<CTrace> trace_;
    std::array<Dispatcher, kChannelCount> dispatchers_;
    bool started_ = false;

    std::mutex mutex_; // registrations, unit ids, dispatch bookkeeping, last count
    std::condition_variable callDone_;
    std::map<DevPipeUnitId, std::shared_ptr<Registration>> registrations_;
    DevPipeUnitId lastUnitId_ = 0;
    int lastCount_ = 0;

    // The keyboard lock: one thread of this process at a time (keyboardOwner_, its depth),
    // and across processes the flock of the backend's lock file, held by that thread.
    // Only the owner touches lockFile_ and lockFilePath_.
    void GiveUpKeyboard();
    void NoteLockProblem(const std::string& problem);
    std::mutex keyboardMutex_;
    std::condition_variable keyboardFree_;
    std::thread::id keyboardOwner_; // under keyboardMutex_
    int keyboardDepth_ = 0;         // under keyboardMutex_
    int lockFile_ = -1;
    std::filesystem::path lockFilePath_;
    bool lockFileHeld_ = false;
};

} // namespace tesselix::devpipe
