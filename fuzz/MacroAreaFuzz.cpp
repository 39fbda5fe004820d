#include "core/keys/MacroAreaCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

// Decodes any bytes as a macro area read from the keyboard. Whatever comes out must
// survive being written back and read again unchanged.
//
// Kept small, for speed: every decoded macro is a record of 16.5 KB, so an area of 100
// macros made each run allocate, clear and compare 3 MB (about 400 runs a second). The
// header's macro count is taken modulo kFuzzMacros + 1 here, which keeps every path of the
// decoder (offsets inside and outside the area, blocks that overlap, counts larger than the
// offset table has room for, names cut short) at a few macros; the cut at 100 macros is a
// unit test's (MacroAreaCodecTest). Records are compared as bytes, not field by field
// through instrumented comparisons.
namespace {

constexpr std::size_t kCountAt = 4;
constexpr unsigned kFuzzMacros = 6;

static_assert(std::has_unique_object_representations_v<tesselix::MacroRecord>,
              "records are compared as bytes");

bool SameMacros(const std::vector<tesselix::MacroRecord>& a,
                const std::vector<tesselix::MacroRecord>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

} // namespace

// A run allocates well under a megabyte, so a quarantine of 8 MB still holds everything a
// run freed (a use after free within the run is still caught) without the default 256 MB
// making every allocation touch fresh pages.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= tesselix::kMacroAreaHeaderSize) {
        bytes[kCountAt] = static_cast<std::uint8_t>((bytes[kCountAt] | (bytes[kCountAt + 1] << 8)) %
                                                    (kFuzzMacros + 1));
        bytes[kCountAt + 1] = 0;
    }
    const auto macros = tesselix::DecodeMacroArea(bytes, u"Macro ");
    if (macros.size() > kFuzzMacros) {
        std::abort();
    }
    if (const auto area = tesselix::EncodeMacroArea(macros, true)) {
        if (!SameMacros(tesselix::DecodeMacroArea(*area, u"Other "), macros)) {
            std::abort();
        }
    }
    return 0;
}
