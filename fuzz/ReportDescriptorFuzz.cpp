#include "devpipe/hid/ReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Walks any bytes as a HID report descriptor, copied to a buffer of exactly their size so
// that an over-read of an item's data shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> descriptor(data, data + size);
    (void)tesselix::devpipe::hid::DescriptorMayCarryKeystrokes(
        std::span<const std::uint8_t>(descriptor.data(), descriptor.size()));
    return 0;
}
