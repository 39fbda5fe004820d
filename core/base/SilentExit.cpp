#include "core/base/SilentExit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tesselix {

namespace {

constexpr int kSilentExitCode = 0;

SilentExitHandler& InstalledHandler() {
    static SilentExitHandler handler;
    return handler;
}

} // namespace

void ExitSilently() {
    if (const auto& handler = InstalledHandler()) {
        handler(kSilentExitCode);
        return;
    }
    // At once: no destructors of windows or workers that may be half set up.
    std::fflush(nullptr);
    std::_Exit(kSilentExitCode);
}

SilentExitHandler SetSilentExitHandler(SilentExitHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}

} // namespace tesselix
