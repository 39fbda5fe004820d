#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix {

struct TomlFileError {
    std::size_t line = 0;
    std::string message;
};

// Measures a TOML text before it is parsed: the first line where dotted keys or nested
// arrays and inline tables go deeper than any of our files needs, so that no file can take
// the stack that the parser's recursion would need. Nothing when it does not.
std::optional<TomlFileError> FindDeepTomlNesting(std::string_view text);

} // namespace tesselix
