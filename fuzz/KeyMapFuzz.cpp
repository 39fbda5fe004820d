#include "core/keys/KeyMapCodec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// Reads the input as a keyboard's default key map followed by a key map read from it
// (missing bytes are zero), decodes the key map into a profile area and encodes it again.
// A slot whose default entry names no key must never change.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tesselix::KeyMapBytes defaults{};
    tesselix::KeyMapBytes read{};
    std::copy_n(data, std::min(size, defaults.size()), defaults.begin());
    if (size > defaults.size()) {
        std::copy_n(data + defaults.size(), std::min(size - defaults.size(), read.size()),
                    read.begin());
    }
    auto area = std::make_unique<tesselix::KeyArea>();
    tesselix::DecodeKeyMap(read, defaults, *area);
    const auto written = tesselix::EncodeKeyMap(
        defaults, *area, [](std::uint32_t number) { return static_cast<int>(number % 7); });
    for (std::size_t slot = 0; slot < tesselix::kKeyMapSlotCount; ++slot) {
        const auto defaultEntry = tesselix::KeyMapEntryAt(defaults, slot);
        if (tesselix::KeyIndexOf(tesselix::KeyCodeFromDeviceEntry(defaultEntry)) == 0 &&
            tesselix::KeyMapEntryAt(written, slot) != defaultEntry) {
            std::abort();
        }
    }
    return 0;
}
