#include "core/profiles/ProfileFileHeader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Checks any bytes as a profile file of their own size. A header found valid must describe
// exactly the bytes there are.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() < tesselix::kProfileHeaderSize) {
        return 0;
    }
    const std::span<const std::uint8_t, tesselix::kProfileHeaderSize> header(
        bytes.data(), tesselix::kProfileHeaderSize);
    if (tesselix::IsValidProfileHeader(header, bytes.size())) {
        const tesselix::ProfileHeader fields = tesselix::ReadProfileHeader(header);
        if (tesselix::ProfileFileSize(fields.macroCount, fields.textBytes) != bytes.size() ||
            fields.macroCount > 100) {
            __builtin_trap();
        }
    }
    return 0;
}
