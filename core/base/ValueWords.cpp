/*
 * Turns typed words into numbers, colours and switches, and colours back into text. A parser that
 * rejects its input puts a one-line reason in why, ending with the text as it was typed; on
 * success why is left untouched.
 */
#include "core/base/ValueWords.h"

#include "core/base/Decimal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tesselix {

namespace {

// Gives 0 to 15 for a digit in either case and -1 for any other character.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::optional<int> ParseNumberWord(std::string_view text, int minimum, int maximum,
                                   std::string_view what, std::string& why) {
    const std::optional<int> value = ParseDecimal(text);
    if (!value || *value < minimum || *value > maximum) {
        why = std::string(what) + " must be a number from " + std::to_string(minimum) + " to " +
              std::to_string(maximum) + ", not " + Quoted(text);
        return std::nullopt;
    }
    return value;
}

std::optional<Rgb> ParseRgbWord(std::string_view text, std::string_view what, std::string& why) {
    // Only one leading '#' is dropped: "#FF8000" leaves "FF8000", which becomes 255, 128, 0.
    const std::string_view digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    int values[3] = {};
    // The length is settled before the loop, so digits[i + 1] stays inside the text.
    bool ok = digits.size() == 6;
    for (std::size_t i = 0; ok && i < 6; i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        ok = high >= 0 && low >= 0;
        // After a bad digit this value is meaningless, but ok is false by then and it is never
        // returned.
        values[i / 2] = high * 16 + low;
    }
    if (!ok) {
        why = std::string(what) + " must be a colour RRGGBB in hexadecimal, not " + Quoted(text);
        return std::nullopt;
    }
    return Rgb{static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
               static_cast<std::uint8_t>(values[2])};
}

std::string FormatRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Two digits for each of three bytes plus the terminating zero take 7 characters.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", red, green, blue);
    return text;
}

std::optional<bool> ParseSwitchWord(std::string_view text, std::string_view what,
                                    std::string& why) {
    constexpr std::string_view kOn[] = {"on", "yes", "true", "1"};
    constexpr std::string_view kOff[] = {"off", "no", "false", "0"};
    std::string lower(text);
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(std::begin(kOn), std::end(kOn), lower) != std::end(kOn)) {
        return true;
    }
    if (std::find(std::begin(kOff), std::end(kOff), lower) != std::end(kOff)) {
        return false;
    }
    why = std::string(what) + " must be on or off, not " + Quoted(text);
    return std::nullopt;
}

} // namespace tesselix
