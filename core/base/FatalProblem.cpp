#include "core/base/FatalProblem.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace tesselix {

namespace {

FatalProblemHandler& InstalledHandler() {
    static FatalProblemHandler handler;
    return handler;
}

} // namespace

void EndProgramWithProblem(const std::string& reason) {
    std::fprintf(stderr, "tesselix: %s\n", reason.c_str());
    std::fflush(stderr);
    if (const auto& handler = InstalledHandler()) {
        handler(kFatalProblemExitCode, reason);
        return;
    }
    // At once: no destructors of windows or workers that may be half set up.
    std::fflush(nullptr);
    std::_Exit(kFatalProblemExitCode);
}

FatalProblemHandler SetFatalProblemHandler(FatalProblemHandler handler) {
    return std::exchange(InstalledHandler(), std::move(handler));
}

} // namespace tesselix
