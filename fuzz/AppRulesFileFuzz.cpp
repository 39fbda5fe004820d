#include "platform/toml/AppRulesFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// Reads any bytes as the rules file. Nothing may crash, overflow the stack or read outside
// the text; every fault names a line of the file, every rule kept is one the window could
// have added, and a file written from what was kept reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::make_unique<char[]>(size);
    std::copy_n(reinterpret_cast<const char*>(data), size, bytes.get());
    const std::string_view text(bytes.get(), size);
    const tesselix::AppRulesParseResult result = tesselix::ParseAppRulesFile(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const tesselix::TomlFileError& error : result.errors) {
        if (error.message.empty() || error.line == 0 || error.line > lines) {
            std::abort();
        }
    }
    for (const tesselix::AppRule& rule : result.rules.rules) {
        if (!tesselix::AppRuleProblem(rule).empty()) {
            std::abort();
        }
    }
    const tesselix::AppRulesParseResult again =
        tesselix::ParseAppRulesFile(tesselix::FormatAppRulesFile(result.rules));
    if (!again.errors.empty() || !(again.rules == result.rules)) {
        std::abort();
    }
    return 0;
}
