#pragma once

#include <functional>

namespace tesselix {

// Runs `work` on a thread of its own while the interface thread waits in a local event
// loop that takes no user input: the windows keep painting, timers keep ticking and
// calls queued from other threads are still delivered, but no click or key press is
// handled until the work is done. Returns when `work` has returned.
void RunOffInterfaceThread(const std::function<void()>& work);

// Waits `milliseconds` in the same way, with no work.
void WaitWithoutInput(int milliseconds);

} // namespace tesselix
