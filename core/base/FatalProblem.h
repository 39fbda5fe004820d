#pragma once

#include <functional>
#include <string>

namespace tesselix {

// The exit code of a program that cannot go on. Never 0: scripts and service managers must
// see that the start failed.
inline constexpr int kFatalProblemExitCode = 1;

// Ends the program at once because something it cannot run without is missing or broken:
// the device library or one of its exports, the per-user folder, a skin picture of a
// window. `reason` says what, in one line for the person who started the program; it is
// written to stderr as "tesselix: <reason>", and the installed handler may show it too.
void EndProgramWithProblem(const std::string& reason);

// Replaces what EndProgramWithProblem does after writing the line; the handler receives
// the exit code and the reason. The program shows the reason in a message box this way,
// and tests record the call. A handler that returns leaves the caller to unwind (tests);
// an empty handler restores ending the process. Returns the handler that was installed
// before. Install handlers before the first window is created.
using FatalProblemHandler = std::function<void(int exitCode, const std::string& reason)>;
FatalProblemHandler SetFatalProblemHandler(FatalProblemHandler handler);

} // namespace tesselix
