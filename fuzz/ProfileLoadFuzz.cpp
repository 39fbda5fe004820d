#include "core/profiles/ProfileFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Decodes a profile file. What decodes must encode and decode again to the same image,
// texts and macros.
//
// The input is the file in a short form, because a file is at least 32,832 bytes of which
// the fuzzer only ever needs a few records (a run over whole files managed about 1,200 a
// second, mostly mutating and copying bytes that nothing reads differently):
//   32 bytes   the header, as the file has it (its macro count and pool size are read)
//   1 byte     n, then n times: a key record's number (16 bits, modulo 2048) and its 16 bytes
//   the rest   everything after the image, as the file has it: the macro records, the pool
// The file decoded is the header, a zero device block (never read), a key area of zero
// records but those given, and the rest. Images, macros and texts are compared as bytes.
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kRecordEntrySize = 2 + tesselix::kKeyRecordSize;

static_assert(std::has_unique_object_representations_v<tesselix::KeyRecord> &&
                  std::has_unique_object_representations_v<tesselix::MacroRecord>,
              "records are compared as bytes");

// The file that the short form stands for; empty when the input is shorter than a header.
std::vector<std::uint8_t> ExpandedFile(const std::uint8_t* data, std::size_t size) {
    if (size < kHeaderSize + 1) {
        return {};
    }
    std::vector<std::uint8_t> file(tesselix::kProfileImageSize, 0);
    std::copy_n(data, kHeaderSize, file.begin());
    std::size_t at = kHeaderSize;
    const std::size_t records = data[at++];
    for (std::size_t r = 0; r < records && at + kRecordEntrySize <= size; ++r) {
        const std::size_t index = (data[at] | (data[at + 1] << 8)) % tesselix::kKeyRecordCount;
        std::copy_n(data + at + 2, tesselix::kKeyRecordSize,
                    file.begin() + static_cast<std::ptrdiff_t>(tesselix::kImageHeaderAreaSize +
                                                               index * tesselix::kKeyRecordSize));
        at += kRecordEntrySize;
    }
    file.insert(file.end(), data + std::min(at, size), data + size);
    return file;
}

bool SameContents(const tesselix::ProfileFileContents& a, const tesselix::ProfileFileContents& b) {
    const auto sameBytes = [](const auto& x, const auto& y) {
        return x.size() == y.size() &&
               (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof x[0]) == 0);
    };
    if (a.image->headerArea != b.image->headerArea || a.macros.size() != b.macros.size() ||
        !sameBytes(a.macros, b.macros) || !(a.texts == b.texts)) {
        return false;
    }
    for (std::size_t area = 0; area < a.image->areas.size(); ++area) {
        if (!sameBytes(a.image->areas[area], b.image->areas[area])) {
            return false;
        }
    }
    return true;
}

} // namespace

// A run allocates well under a megabyte, so a quarantine of 8 MB still holds everything a
// run freed (a use after free within the run is still caught) without the default 256 MB
// making every allocation touch fresh pages.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=8";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes = ExpandedFile(data, size);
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
    if (!again || !SameContents(*again, *contents)) {
        __builtin_trap();
    }
    return 0;
}
