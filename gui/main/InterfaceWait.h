#pragma once

#include <functional>

namespace tesselix {

// Runs `work` on a thread of its own while the interface thread waits in a local event
// loop that takes no user input: the windows keep painting, timers keep ticking and
// calls queued from other threads are still delivered, but no click or key press is
// handled until the work is done. Returns when `work` has returned.
//
// The loop delivers what other threads send: an attach or an unplug (which closes the
// keyboard's dialogs), /Kill (which asks the program to end), a question of the work itself.
// The caller may therefore find itself closed, or the program ending, when this returns; it
// re-checks before it touches anything (see CUserPrompt::Ask). Nothing it owns is freed
// meanwhile: ending the program frees nothing (ProgramEnding()).
void RunOffInterfaceThread(const std::function<void()>& work);

// Waits `milliseconds` in the same way, with no work; the same re-check applies.
void WaitWithoutInput(int milliseconds);

} // namespace tesselix
