#include "platform/toml/KeyboardConfigFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// Reads any bytes as a tesselixctl configuration file, the way `tesselixctl apply` reads
// one: size and nesting are measured first, then the TOML is parsed and every field
// checked. Nothing may crash, overflow the stack or read outside the text; a file that
// is refused says why, on a line of the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_unique<char[]>(size);
    std::copy_n(reinterpret_cast<const char*>(data), size, bytes.get());
    const std::string_view text(bytes.get(), size);
    const tesselix::ConfigParseResult result = tesselix::ParseConfigFile(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const tesselix::ConfigError& error : result.errors) {
        if (error.message.empty() || error.line > lines) {
            std::abort();
        }
    }
    return 0;
}
