/*
 * Keeps one library handle for the whole process and offers it to callers through C exports. Init
 * chooses a backend from the environment, starts a service around it and publishes the handle; End
 * takes the handle away and then stops the service. In between, an export copies the handle under
 * a short lock, so the service it uses lives at least until the call ends. The Request* exports
 * pass through one shared check of selector, data and request id before the service does their
 * work. Results are plain ints, with exceptions turned into an error code by GuardExport.
 */
#include "abi/DevPipe.h"

#include "devpipe/Library.h"
#include "devpipe/OpenProblems.h"
#include "devpipe/hid/HidBackend.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace tesselix::devpipe {

namespace {

// When both locks are needed, `lifecycle` is taken first and `mutex` second. `lifecycle` may be
// held through a whole start or stop, so the other exports take only `mutex` and do not wait for
// that.
struct LibraryState {
    std::mutex lifecycle; // Init and End, one at a time
    std::mutex mutex;     // the handle and the start problem
    LibraryHandle handle;
    int startResult = 0;      // of the latest Init that failed; 0 after one that succeeded
    std::string startProblem; // why
};

// Built on first use, which the language makes thread-safe, so no export can meet it
// unconstructed.
LibraryState& State() {
    static LibraryState state;
    return state;
}

// A variable set to nothing counts as unset. The pointer belongs to the environment and must not
// be freed.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// The fallback serves only an unset or empty variable. Otherwise atoi reads the leading number:
// "250us" gives 250, and text without a number gives 0.
int EnvironmentInt(const char* name, int fallback) {
    const char* value = Environment(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

// Copies `value` into the caller's buffer, cut to fit and always terminated.
void WriteText(const std::string& value, char* text, int capacity) {
    // A caller that wants only the result code may pass no buffer. This also keeps capacity - 1
    // below from going negative.
    if (text == nullptr || capacity <= 0) {
        return;
    }
    // One byte is kept for the terminator: with a capacity of 8, a text of 12 bytes is cut to 7
    // and text[7] ends it.
    const std::size_t count = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(text, value.data(), count);
    text[count] = '\0';
}

// A request that passed the checks every Request* call makes.
struct CheckedRequest {
    // May be set even when the check fails; use the two fields only after CheckRequest returned 1.
    std::shared_ptr<CDevPipeService> service;
    Channel channel = Channel::Control;
};

// Bounds of a data length in bytes, both inclusive.
struct LengthRange {
    int least;
    int most;
};
constexpr LengthRange kNoData{0, 0};
constexpr LengthRange kOneReport{1, DEVPIPE_FRAME_SIZE};
// 1 << 24 is 16,777,216 bytes, far below the limit of int, so the offset in RequestWrite can step
// past the end without overflowing.
constexpr LengthRange kAnyReports{1, 1 << 24};

// Returns 1 or the error that the export hands back. The library is checked first, so without a
// running one even a malformed request gets DEVPIPE_ERROR_NOT_INITIALISED.
int CheckRequest(const DevPipeSelector* selector, DevPipeCallback callback, std::uint32_t tag,
                 const std::uint8_t* data, int length, LengthRange range, std::uint32_t requestId,
                 CheckedRequest& checked) {
    checked.service = CurrentLibrary().service;
    if (!checked.service) {
        return DEVPIPE_ERROR_NOT_INITIALISED;
    }
    if (selector == nullptr || length < range.least || length > range.most ||
        (length > 0 && data == nullptr)) {
        return DEVPIPE_ERROR_BAD_ARGUMENT;
    }
    const std::optional<Channel> channel = ChannelOfSelector(*selector);
    if (!channel) {
        return DEVPIPE_ERROR_BAD_ARGUMENT;
    }
    // The id is computed again from the same arguments, so a caller must derive it from exactly
    // what it passes. The range check above has already ruled out a negative length, which this
    // cast would turn into a huge one.
    if (DevPipeRequestIdOf(selector, callback, tag, data, static_cast<std::size_t>(length)) !=
        requestId) {
        return DEVPIPE_ERROR_REQUEST_ID;
    }
    checked.channel = *channel;
    return 1;
}

// `emulator` is set on both paths: to the emulator inside the returned backend, or to null for
// hidapi. It does not own the object.
std::unique_ptr<CBackend> ChooseBackend(CEmulatorBackend*& emulator) {
    if (const char* stateFile = Environment("DEVPIPE_EMULATE")) {
        CEmulatorBackend::Options options;
        options.stateFile = stateFile;
        // Unset gives 0 and so an attached keyboard; 1 starts it detached.
        options.startAttached = EnvironmentInt("DEVPIPE_EMULATE_DETACHED", 0) == 0;
        options.latencyMicroseconds = EnvironmentInt("DEVPIPE_EMULATE_LATENCY_US", 0);
        if (const char* faults = Environment("DEVPIPE_EMULATE_FAULTS")) {
            // A malformed value gives a keyboard without random faults, and says so.
            std::string error;
            options.randomFaults = ParseRandomFaultPlan(faults, error);
            if (!options.randomFaults) {
                std::fprintf(stderr, "DevPipe: DEVPIPE_EMULATE_FAULTS ignored: %s\n",
                             error.c_str());
            }
        }
        auto backend = std::make_unique<CEmulatorBackend>(std::move(options));
        // Moving the unique_ptr later does not move the object, so this pointer holds for as long
        // as the service keeps the backend.
        emulator = backend.get();
        return backend;
    }
    emulator = nullptr;
    return std::make_unique<CHidBackend>();
}

} // namespace

// The copy is made before the lock is released, so service and emulator belong to the same run.
LibraryHandle CurrentLibrary() {
    const std::lock_guard lock(State().mutex);
    return State().handle;
}

} // namespace tesselix::devpipe

using namespace tesselix::devpipe;

extern "C" {

// What the number means depends on the query: backend kind, problem code, channel tag or start
// result. Only the backend query needs a service, so the others also answer after a failed Init.
// An unknown query leaves the buffer untouched.
DEVPIPE_API int Debug(int query, char* text, int capacity) {
    return GuardExport([&] {
        const LibraryHandle library = CurrentLibrary();
        switch (query) {
        case DEVPIPE_DEBUG_BACKEND:
            if (!library.service) {
                WriteText("", text, capacity);
                return 0;
            }
            WriteText(library.service->Backend().Description(), text, capacity);
            return library.service->Backend().Kind();
        case DEVPIPE_DEBUG_OPEN_PROBLEM: {
            const OpenProblem problem = LatestOpenProblem();
            WriteText(problem.node, text, capacity);
            return problem.problem;
        }
        case DEVPIPE_DEBUG_OPEN_PROBLEM_TAG: {
            const OpenProblem problem = LatestOpenProblem();
            WriteText(DescribeChannel(problem.tag), text, capacity);
            return static_cast<int>(problem.tag);
        }
        case DEVPIPE_DEBUG_START_PROBLEM_TEXT: {
            // Init writes the text and the code under this lock, so the pair read here comes from
            // one attempt.
            const std::lock_guard lock(State().mutex);
            WriteText(State().startProblem, text, capacity);
            return State().startResult;
        }
        case DEVPIPE_DEBUG_OPEN_PROBLEM_TEXT: {
            const OpenProblem problem = LatestOpenProblem();
            WriteText(DescribeOpenProblem(problem), text, capacity);
            return problem.problem;
        }
        default:
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
    });
}

// Returns 1 also when the library already runs. Calls are not counted, so a single End undoes any
// number of them.
DEVPIPE_API int Init(int flags) {
    return GuardExport([&] {
        if (flags != 0) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        LibraryState& state = State();
        const std::lock_guard lifecycle(state.lifecycle);
        if (CurrentLibrary().service) {
            return 1;
        }
        // Comes before Start, so that a problem recorded while this backend starts is kept.
        ClearOpenProblem();
        CEmulatorBackend* emulator = nullptr;
        std::unique_ptr<CBackend> backend = ChooseBackend(emulator);
        std::unique_ptr<CTrace> trace;
        if (const char* tracePath = Environment("DEVPIPE_TRACE")) {
            trace = CTrace::Open(tracePath);
        }
        auto service = std::make_shared<CDevPipeService>(std::move(backend), std::move(trace));
        const int started = service->Start();
        // Taken only after Start, so other exports are not held up meanwhile; they find no library
        // yet. Being declared after `service`, the lock is released before a failed service is
        // destroyed.
        const std::lock_guard lock(state.mutex);
        if (started != 1) {
            // Anything but 1 is a failure. A result of 0, say, is no error code and becomes
            // DEVPIPE_ERROR_INTERNAL.
            state.startResult = started < 0 ? started : DEVPIPE_ERROR_INTERNAL;
            state.startProblem = service->Backend().StartProblem();
            if (state.startProblem.empty()) {
                state.startProblem = "the device library could not start its " +
                                     service->Backend().Description() + " backend";
            }
            return state.startResult;
        }
        state.startResult = 0;
        state.startProblem.clear();
        // Published last, so no export can reach a service that has not started.
        state.handle = LibraryHandle{std::move(service), emulator};
        return 1;
    });
}

DEVPIPE_API int End(void) {
    return GuardExport([&] {
        // Refused before any lock is taken, so a callback never waits here for an End running on
        // another thread.
        if (CDevPipeService::OnDispatchThread()) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        LibraryState& state = State();
        const std::lock_guard lifecycle(state.lifecycle);
        // Declared outside the inner block, so the service is never destroyed under `mutex`. An
        // export still running may hold the last reference and free it later.
        LibraryHandle ending;
        {
            const std::lock_guard lock(state.mutex);
            std::swap(ending, state.handle);
        }
        if (!ending.service) {
            return DEVPIPE_ERROR_NOT_INITIALISED;
        }
        // Outside the handle's lock: callbacks still running may call the exports, which
        // now find the library ended.
        ending.service->Stop();
        return 1;
    });
}

// The count is not per channel, though the selector must still name one. Nothing is written
// through the unit id pointer.
DEVPIPE_API int RequestGetDeviceCount(const DevPipeSelector* selector, DevPipeCallback callback,
                                      uint32_t tag, uint32_t requestId, DevPipeUnitId*) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, nullptr, 0, kNoData, requestId, request);
        return checked != 1 ? checked : request.service->DeviceCount();
    });
}

DEVPIPE_API int DeleteRequestFromUnitId(DevPipeUnitId unitId) {
    return GuardExport([&] {
        const LibraryHandle library = CurrentLibrary();
        // No library and a zero id both give 0, not an error code.
        return library.service && unitId != 0 ? library.service->Delete(unitId) : 0;
    });
}

DEVPIPE_API int DeleteRequestFromHandle(const DevPipeRequest* request) {
    return GuardExport([&] {
        const LibraryHandle library = CurrentLibrary();
        return library.service && request != nullptr ? library.service->DeleteByRecord(request) : 0;
    });
}

// Cuts the data into frames and returns the number of reports, not bytes: two and a half frames of
// data give 3.
DEVPIPE_API int RequestWrite(const DevPipeSelector* selector, DevPipeCallback callback,
                             uint32_t tag, const uint8_t* data, int length, uint32_t requestId,
                             DevPipeUnitId*) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, data, length, kAnyReports, requestId, request);
        if (checked != 1) {
            return checked;
        }
        int reports = 0;
        for (int start = 0; start < length; start += DEVPIPE_FRAME_SIZE) {
            // Zeroed anew each round, so a short last piece is padded with zeros and not with
            // bytes of the report before.
            std::array<std::uint8_t, DEVPIPE_FRAME_SIZE> report{};
            const int count = std::min(DEVPIPE_FRAME_SIZE, length - start);
            std::copy_n(data + start, count, report.begin());
            const int written = request.service->Write(request.channel, report);
            // Reports already written stay written, and the caller learns only the error, not how
            // many went out.
            if (written < 0) {
                return written;
            }
            ++reports;
        }
        return reports;
    });
}

DEVPIPE_API int RequestWriteOne(const DevPipeSelector* selector, DevPipeCallback callback,
                                uint32_t tag, const uint8_t* data, int length, uint32_t requestId,
                                DevPipeUnitId*) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, data, length, kOneReport, requestId, request);
        if (checked != 1) {
            return checked;
        }
        std::array<std::uint8_t, DEVPIPE_FRAME_SIZE> report{};
        std::copy_n(data, length, report.begin());
        const int written = request.service->Write(request.channel, report);
        // The whole padded frame counts as written, so 10 bytes of data also return
        // DEVPIPE_FRAME_SIZE.
        return written < 0 ? written : DEVPIPE_FRAME_SIZE;
    });
}

DEVPIPE_API int RequestStatusWrite(const DevPipeSelector* selector, DevPipeCallback callback,
                                   uint32_t tag, const uint8_t* data, int length,
                                   uint32_t requestId, DevPipeUnitId* unitIdOut) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, data, length, kOneReport, requestId, request);
        if (checked != 1) {
            return checked;
        }
        // The data goes on at its own length, without the padding that the write calls add.
        return request.service->RegisterStatus(
            request.channel, callback, tag,
            std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)), unitIdOut);
    });
}

DEVPIPE_API int RequestStatusGet(const DevPipeSelector* selector, DevPipeCallback callback,
                                 uint32_t tag, uint8_t* buffer, int capacity, uint32_t requestId,
                                 DevPipeUnitId*) {
    return GuardExport([&] {
        CheckedRequest request;
        // The request id covers no data here, so the caller computes it with null and 0, leaving
        // out buffer and capacity.
        const int checked =
            CheckRequest(selector, callback, tag, nullptr, 0, kNoData, requestId, request);
        if (checked != 1) {
            return checked;
        }
        // A null buffer is fine with capacity 0. A negative capacity must stop here, before the
        // cast to an unsigned size.
        if (capacity < 0 || (capacity > 0 && buffer == nullptr)) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        return request.service->StatusGet(
            request.channel, std::span<std::uint8_t>(buffer, static_cast<std::size_t>(capacity)));
    });
}

DEVPIPE_API int RequestAsyncRead(const DevPipeSelector* selector, DevPipeCallback callback,
                                 uint32_t tag, uint32_t requestId, DevPipeUnitId* unitIdOut) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, nullptr, 0, kNoData, requestId, request);
        if (checked != 1) {
            return checked;
        }
        // CheckRequest lets a null callback pass, so a read, which is registered with one, has to
        // refuse it itself.
        if (callback == nullptr) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        return request.service->RegisterRead(request.channel, callback, tag, unitIdOut);
    });
}

DEVPIPE_API int RequestStatusSetFeature(const DevPipeSelector* selector, DevPipeCallback callback,
                                        uint32_t tag, const uint8_t* data, int length,
                                        uint32_t requestId, DevPipeUnitId*) {
    return GuardExport([&] {
        CheckedRequest request;
        const int checked =
            CheckRequest(selector, callback, tag, data, length, kOneReport, requestId, request);
        if (checked != 1) {
            return checked;
        }
        return request.service->SendFeature(
            request.channel, std::span<const std::uint8_t>(data, static_cast<std::size_t>(length)));
    });
}

DEVPIPE_API int DevPipeAcquireKeyboard(int timeoutMs) {
    return GuardExport([&] {
        // Both ends are allowed, 0 and 60,000 ms. This comes before the library check, so a bad
        // timeout is reported even before Init.
        if (timeoutMs < 0 || timeoutMs > 60'000) {
            return DEVPIPE_ERROR_BAD_ARGUMENT;
        }
        // The copied handle keeps the service alive during the wait, while `mutex` stays free for
        // other exports.
        const LibraryHandle library = CurrentLibrary();
        return library.service ? library.service->AcquireKeyboard(timeoutMs)
                               : DEVPIPE_ERROR_NOT_INITIALISED;
    });
}

DEVPIPE_API int DevPipeReleaseKeyboard(void) {
    return GuardExport([&] {
        const LibraryHandle library = CurrentLibrary();
        return library.service ? library.service->ReleaseKeyboard() : DEVPIPE_ERROR_NOT_INITIALISED;
    });
}

} // extern "C"
