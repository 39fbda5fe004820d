#pragma once

#include <optional>
#include <string_view>

namespace tesselix {

// A typed decimal number: one to nine digits and nothing else (no sign, no spaces), so
// that it always fits an int.
std::optional<int> ParseDecimal(std::string_view text);

} // namespace tesselix
