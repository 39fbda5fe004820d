#pragma once

namespace tesselix {

// Hands memory that the program has freed back to the system, where the C library keeps
// it for reuse otherwise (large freed blocks in the middle of its heap). Costs a walk of
// the heap: for moments such as hiding the window, not for every free.
void ReturnFreedMemoryToSystem();

// Blocks the size of a window's pictures (megabytes each) get mappings of their own, which
// go back to the system as soon as they are freed. The C library would otherwise raise that
// bound to the size of the first such block freed and keep later ones in its heap. Call
// once, before the first picture is decoded.
void MapLargeBlocksOnTheirOwn();

} // namespace tesselix
