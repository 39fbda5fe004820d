#pragma once

#include "core/base/UserPrompt.h"

namespace tesselix {

// Whether the program has been asked to end (the main window's Shutdown: exit, the close
// button, /Kill). Ending frees nothing: it asks every event loop to unwind, and the owners'
// destructors free. A caller coming back from a call that runs an event loop (a question,
// a file or colour dialog, a wait for the keyboard) checks this before it goes on. A
// question asked while ending gets SafeAnswer without being asked.
bool ProgramEnding();
// Set by Shutdown; cleared when a main window is made (tests make one after another).
void SetProgramEnding(bool ending);

} // namespace tesselix
