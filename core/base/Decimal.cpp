/*
 * Checks length and characters first, so the conversion cannot overflow: nine digits reach
 * 999999999 at most.
 */
#include "core/base/Decimal.h"

#include <algorithm>

namespace tesselix {

std::optional<int> ParseDecimal(std::string_view text) {
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        // "407" goes through 4, 40 and 407.
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace tesselix
