#include "core/profiles/ProfileFile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes any bytes as a profile file. What decodes must encode and decode again to the
// same image, texts and macros.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto contents = tesselix::DecodeProfileFile(bytes);
    if (!contents) {
        return 0;
    }
    const auto encoded =
        tesselix::EncodeProfileFile(*contents->image, contents->texts, contents->macros);
    if (!encoded) {
        __builtin_trap();
    }
    const auto again = tesselix::DecodeProfileFile(*encoded);
    if (!again || !(*again->image == *contents->image) || !(again->texts == contents->texts) ||
        again->macros != contents->macros) {
        __builtin_trap();
    }
    return 0;
}
