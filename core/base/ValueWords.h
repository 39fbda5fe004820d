#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix {

// Values as people and scripts type them (the command line, the session bus). Each gives
// nothing, and the one-line reason naming `what` in `why`, when the text is not one.

// A decimal number from minimum to maximum.
std::optional<int> ParseNumberWord(std::string_view text, int minimum, int maximum,
                                   std::string_view what, std::string& why);

// "RRGGBB" in hexadecimal, with or without a leading '#'.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};
std::optional<Rgb> ParseRgbWord(std::string_view text, std::string_view what, std::string& why);
std::string FormatRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// "on"/"off" (also yes/no, true/false, 1/0).
std::optional<bool> ParseSwitchWord(std::string_view text, std::string_view what, std::string& why);

// The text in single quotes, as the reasons show what was typed.
std::string Quoted(std::string_view text);

} // namespace tesselix
