#include "core/lighting/UserLightingFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads any bytes as a user lighting file the way loading a mode does: the current mode,
// the names, and every entry of the current mode and of one mode outside the range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto file = tesselix::UserLightingFile::Parse(text);
    const int mode = file.PresentMode();
    if (mode < 0 || mode >= tesselix::kUserModeCount) {
        __builtin_trap();
    }
    for (int name = 0; name < tesselix::kUserModeCount; ++name) {
        (void)file.ModeName(name);
    }
    for (const int readMode : {mode, -1}) {
        const auto settings = file.Mode(readMode);
        if (settings.tool != tesselix::kColourPenTool && settings.tool != tesselix::kBasePenTool) {
            __builtin_trap();
        }
        for (int slot = 0; slot < 126; ++slot) {
            (void)file.Key(readMode, slot);
        }
    }
    return 0;
}
