#pragma once

#include <cstdint>
#include <string_view>

namespace tesselix {

// The Windows language id of a POSIX locale name such as "fr_BE.UTF-8" or "zh_TW";
// the language's main variant when the region is not known, 0x0409 for "C", "POSIX",
// an empty name or an unknown language.
std::uint16_t WindowsLanguageIdFromLocale(std::string_view localeName);

// The user's language as a Windows language id, from LC_ALL, LC_MESSAGES or LANG
// (the first that is set and not empty).
std::uint16_t SystemDefaultLanguageId();

} // namespace tesselix
