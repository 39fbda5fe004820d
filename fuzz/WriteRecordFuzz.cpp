#include "core/profiles/WriteRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

// Reads the input as the record of an unfinished write. What is taken must encode back to
// the very same bytes, and every key map and area it names must be whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto write = tesselix::DecodeWriteRecord(bytes);
    if (!write) {
        return 0;
    }
    if (tesselix::EncodeWriteRecord(*write) != bytes || write->keyMaps.size() > 3 ||
        (write->macroArea && write->macroArea->size() < 16)) {
        std::abort();
    }
    return 0;
}
