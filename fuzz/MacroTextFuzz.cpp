#include "core/macros/MacroText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

// Reads any bytes as macro text, the way `tesselixctl macros import` and the macro page's
// import read a file. Text that is accepted must write out and read back as the same
// macros, and write out the same again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_unique<char[]>(size);
    std::copy_n(reinterpret_cast<const char*>(data), size, bytes.get());
    const auto read = tesselix::ParseMacroText(std::string_view(bytes.get(), size));
    if (!read.error.empty()) {
        if (!read.macros.empty()) {
            std::abort();
        }
        return 0;
    }
    std::vector<tesselix::MacroRecord> macros;
    for (const auto& macro : read.macros) {
        macros.push_back(macro.record);
    }
    const std::string text = tesselix::FormatMacroText(macros);
    const auto again = tesselix::ParseMacroText(text);
    if (!again.error.empty() || again.macros.size() != macros.size()) {
        std::abort();
    }
    std::vector<tesselix::MacroRecord> records;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        // Unnumbered macros stay unnumbered; everything else comes back as it was.
        if (again.macros[i].record != macros[i]) {
            std::abort();
        }
        records.push_back(again.macros[i].record);
    }
    if (tesselix::FormatMacroText(records) != text) {
        std::abort();
    }
    return 0;
}
