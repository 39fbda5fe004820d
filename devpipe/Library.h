#pragma once

#include "devpipe/Service.h"
#include "devpipe/emulator/EmulatorBackend.h"

#include <memory>

namespace tesselix::devpipe {

// The running library as the exports see it: the service between Init and End, and its
// emulator when that is the backend. A caller holds the service for the length of one
// call, so End never pulls it away from under a running export.
struct LibraryHandle {
    std::shared_ptr<CDevPipeService> service;
    CEmulatorBackend* emulator = nullptr; // owned by the service
};

LibraryHandle CurrentLibrary();

// Runs an export's body; anything thrown becomes DEVPIPE_ERROR_INTERNAL, so nothing crosses
// the C boundary.
template <typename Body> int GuardExport(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return DEVPIPE_ERROR_INTERNAL;
    }
}

} // namespace tesselix::devpipe
