#pragma once

#include "abi/DevPipe.h"

#include <cstdint>
#include <span>

namespace tesselix {

// The device-service library operations that the device link calls: the bound library
// in the program, a scripted stand-in in tests. Each takes the request id that the
// library checks against the request's contents (DevPipeRequestIdOf); the results are
// the library's own (see abi/DevPipe.h).
class CDevPipeApi {
public:
    virtual ~CDevPipeApi() = default;

    // Attached keyboards; below 1 means none.
    virtual int RequestGetDeviceCount(const DevPipeSelector& selector, std::uint32_t requestId) = 0;
    // One report on the channel; above 0 when it was accepted.
    virtual int RequestWriteOne(const DevPipeSelector& selector,
                                std::span<const std::uint8_t> report, std::uint32_t requestId) = 0;
    // A standing read; `callback` receives every report and every change of the count.
    virtual int RequestAsyncRead(const DevPipeSelector& selector, DevPipeCallback callback,
                                 std::uint32_t tag, std::uint32_t requestId,
                                 DevPipeUnitId& unitId) = 0;
    // Status bytes kept as a standing registration.
    virtual int RequestStatusWrite(const DevPipeSelector& selector, DevPipeCallback callback,
                                   std::uint32_t tag, std::span<const std::uint8_t> data,
                                   std::uint32_t requestId, DevPipeUnitId& unitId) = 0;
    // Cancels a registration; 0 names none.
    virtual int DeleteRequestFromUnitId(DevPipeUnitId unitId) = 0;

    // Holds the keyboard against other programs for the calling thread (re-entrant), waiting
    // at most `timeoutMs`: 1 when held (also where the library has no such lock),
    // DEVPIPE_ERROR_KEYBOARD_IN_USE when another program kept it, another negative
    // DEVPIPE_ERROR_* when it cannot be locked. Each 1 needs its ReleaseKeyboard.
    virtual int AcquireKeyboard(int timeoutMs) {
        static_cast<void>(timeoutMs);
        return 1;
    }
    virtual int ReleaseKeyboard() { return 1; }
};

} // namespace tesselix
