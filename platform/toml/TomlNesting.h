#pragma once

#include "core/base/LineError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <toml++/toml.h>

namespace tesselix {

using TomlFileError = LineError;

// Measures a TOML text before it is parsed: the first line where dotted keys or nested
// arrays and inline tables go deeper than any of our files needs, so that no file can take
// the stack that the parser's recursion would need. Nothing when it does not.
std::optional<TomlFileError> FindDeepTomlNesting(std::string_view text);

// Parses a TOML text from outside: nothing, and `error` says why in a line for people, when
// it has more than `maxBytes` ("the file is larger than N KiB, more than any `what`
// needs"), nests deeper than our files need, or does not parse.
std::optional<toml::table> ParseBoundedToml(std::string_view text, std::size_t maxBytes,
                                            std::string_view what, TomlFileError& error);

} // namespace tesselix
