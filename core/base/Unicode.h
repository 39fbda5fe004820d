#pragma once

#include <string>
#include <string_view>

namespace tesselix {

// Conversions between the UTF-8 of files and terminals and the UTF-16 of macro names and
// key texts. Both sides are outside input: a malformed UTF-8 sequence becomes U+FFFD, and
// so does a UTF-16 surrogate without its partner.

// `valid`, when given, tells whether every sequence was well formed.
std::u16string Utf8ToUtf16(std::string_view text, bool* valid = nullptr);
std::string Utf16ToUtf8(std::u16string_view text);

// The UTF-16 unit at `at` starts a surrogate pair that is complete in `text`.
bool IsSurrogatePairAt(std::u16string_view text, std::size_t at);

} // namespace tesselix
