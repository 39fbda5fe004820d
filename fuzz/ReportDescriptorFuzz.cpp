#include "devpipe/hid/NodeAccess.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the input as a node's HID report descriptor, as the access probe does: whatever
// the bytes, the walk stays inside them and ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the input's size, so that the address sanitizer sees any over-read.
    const std::vector<std::uint8_t> descriptor(data, data + size);
    static_cast<void>(tesselix::devpipe::hid::CarriesKeystrokes(descriptor));
    return 0;
}
