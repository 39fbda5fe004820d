#pragma once

#include <functional>

namespace tesselix {

// Ends the program at once with exit code 0 and without a message. This is what the
// program does when something it cannot run without is missing: the device library or
// one of its exports, a skin picture of a window, memory for a picture.
void ExitSilently();

// Replaces what ExitSilently does; the handler receives the exit code. Tests record the
// call this way; an empty handler restores ending the process. Returns the handler that
// was installed before. Install handlers before the first window is created.
using SilentExitHandler = std::function<void(int exitCode)>;
SilentExitHandler SetSilentExitHandler(SilentExitHandler handler);

} // namespace tesselix
