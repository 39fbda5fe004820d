#pragma once

namespace tesselix {

// Hands memory that the program has freed back to the system, where the C library keeps
// it for reuse otherwise (large freed blocks in the middle of its heap). Costs a walk of
// the heap: for moments such as hiding the window, not for every free.
void ReturnFreedMemoryToSystem();

} // namespace tesselix
