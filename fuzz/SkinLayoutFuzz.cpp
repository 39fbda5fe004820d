#include "core/text/SkinLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads any bytes as a skin layout file: every rectangle and face position through the
// "%d" reader, and the screen pictures with their cuts. The raw bytes also go through the
// rectangle reader directly, copied to a buffer of exactly their size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<char> bytes(data, data + size);
    (void)tesselix::ParseSkinRect(std::string_view(bytes.data(), bytes.size()));

    const tesselix::CSkinLayout layout(
        tesselix::CIniFile::Parse(std::string_view(bytes.data(), bytes.size())), "/skins");
    for (const auto& key : layout.Ini().Keys("BUTTONINFO")) {
        (void)layout.ControlRect(key);
    }
    for (const auto& key : layout.Ini().Keys("BUTTONINFO2")) {
        (void)layout.FaceRect(key);
    }
    (void)layout.BackgroundPath();
    (void)layout.MaskPath();
    (void)layout.Link("https://default.test/");
    return 0;
}
