#include "core/keys/MacroAreaCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

// Decodes any bytes as a macro area read from the keyboard. Whatever comes out must
// survive being written back and read again unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_unique<std::uint8_t[]>(size);
    std::copy_n(data, size, bytes.get());
    const auto macros = tesselix::DecodeMacroArea(std::span(bytes.get(), size), u"Macro ");
    if (macros.size() > tesselix::kMaxMacros) {
        std::abort();
    }
    if (const auto area = tesselix::EncodeMacroArea(macros, true)) {
        if (tesselix::DecodeMacroArea(*area, u"Other ") != macros) {
            std::abort();
        }
    }
    return 0;
}
