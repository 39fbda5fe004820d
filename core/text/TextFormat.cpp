/*
 * Splits a text into literals and printf-style placeholders and puts the arguments in their place.
 * Parse does the splitting, Fits compares each placeholder with its argument, and FormatOne
 * formats a single value with a specification built from the parsed parts. FormatText decides once
 * for the whole text: a single misfit turns formatting off for all arguments, which then appear as
 * plain text. PlaceholderConversions uses the same parser, so what it reports is what FormatText
 * will see.
 */
#include "core/text/TextFormat.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace tesselix {

namespace {

// Beyond this a width or precision only wastes memory: texts are shown in one line.
constexpr int kMaxFieldWidth = 512;

// begin and end are a half-open range in the parsed text, which lets FormatText copy a placeholder
// back exactly as written. An absent width or precision differs from 0 and is left out of the
// rebuilt specification.
struct Placeholder {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string flags;
    std::optional<int> width;
    std::optional<int> precision;
    char conversion = 0; // 0 when the placeholder is not one we fill
};

// 'c' belongs here because printf takes its argument as an int.
bool IsIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'c';
}

bool IsTextConversion(char c) {
    return c == 's' || c == 'S';
}

// Moves `at` past the digits, or leaves it alone and returns nothing when there are none.
std::optional<int> ReadNumber(std::string_view format, std::size_t& at) {
    if (at >= format.size() || format[at] < '0' || format[at] > '9') {
        return std::nullopt;
    }
    int number = 0;
    while (at < format.size() && format[at] >= '0' && format[at] <= '9') {
        // Capped at each digit, so a long run cannot overflow: "99999" goes 9, 99, 512, 512, 512.
        number = std::min(number * 10 + (format[at] - '0'), kMaxFieldWidth);
        ++at;
    }
    return number;
}

// Longer modifiers must come before their own prefixes. With "I" tried first, "%I64d" would leave
// "64d" and '6' would be taken for the conversion. The modifier is dropped, since FormatOne
// supplies its own.
void SkipLengthModifier(std::string_view format, std::size_t& at) {
    for (const std::string_view modifier :
         {"I64", "I32", "hh", "ll", "h", "l", "L", "j", "z", "t", "I", "w"}) {
        if (format.substr(at).starts_with(modifier)) {
            at += modifier.size();
            return;
        }
    }
}

// Parses the placeholder whose '%' stands at `begin`; a "%%" is not a placeholder.
std::optional<Placeholder> ParsePlaceholder(std::string_view format, std::size_t begin) {
    Placeholder placeholder;
    placeholder.begin = begin;
    std::size_t at = begin + 1;
    while (at < format.size() &&
           std::string_view("-+ #0").find(format[at]) != std::string_view::npos) {
        placeholder.flags += format[at++];
    }
    placeholder.width = ReadNumber(format, at);
    if (at < format.size() && format[at] == '*') {
        ++at; // a width taken from the arguments is never honoured
    }
    if (at < format.size() && format[at] == '.') {
        ++at;
        // A bare point means precision 0, as in printf.
        placeholder.precision = ReadNumber(format, at).value_or(0);
        if (at < format.size() && format[at] == '*') {
            ++at;
        }
    }
    SkipLengthModifier(format, at);
    // The text ended before a conversion letter, as in "50%" or "%5"; Parse then keeps the rest as
    // literal text.
    if (at >= format.size()) {
        return std::nullopt;
    }
    const char conversion = format[at];
    placeholder.end = at + 1;
    // Searches the whole placeholder, so a '*' in the width or the precision counts. The
    // conversion then stays 0, which fits no argument, but the placeholder still takes up a
    // position.
    const bool widthFromArguments =
        format.substr(begin, at - begin).find('*') != std::string_view::npos;
    if (!widthFromArguments && (IsIntegerConversion(conversion) || IsTextConversion(conversion))) {
        placeholder.conversion = conversion;
    }
    return placeholder;
}

struct ParsedFormat {
    std::vector<std::string> literals; // literals[i] precedes placeholders[i]; one extra at the end
    std::vector<Placeholder> placeholders;
};

// "Key %d of %d%%" gives the literals "Key ", " of " and "%" around two placeholders. A percent
// sign in prose has to be doubled: "100% sure" contains the valid placeholder "% s".
ParsedFormat Parse(std::string_view format) {
    ParsedFormat parsed;
    std::string literal;
    std::size_t at = 0;
    while (at < format.size()) {
        if (format[at] != '%') {
            literal += format[at++];
            continue;
        }
        if (at + 1 < format.size() && format[at + 1] == '%') {
            literal += '%';
            at += 2;
            continue;
        }
        const auto placeholder = ParsePlaceholder(format, at);
        if (!placeholder) {
            literal += format.substr(at);
            break;
        }
        parsed.literals.push_back(std::move(literal));
        // A moved-from string has unspecified contents, so it is emptied before it is used again.
        literal.clear();
        parsed.placeholders.push_back(*placeholder);
        at = placeholder->end;
    }
    parsed.literals.push_back(std::move(literal));
    return parsed;
}

bool Fits(const Placeholder& placeholder, const TextArg& arg) {
    return arg.IsNumber() ? IsIntegerConversion(placeholder.conversion)
                          : IsTextConversion(placeholder.conversion);
}

// The conversion we hand to snprintf is rebuilt from checked parts, so it always matches the
// one argument passed with it.
std::string FormatOne(const Placeholder& placeholder, const TextArg& arg) {
    std::string spec = "%" + placeholder.flags;
    if (placeholder.width) {
        spec += std::to_string(*placeholder.width);
    }
    if (placeholder.precision) {
        spec += "." + std::to_string(*placeholder.precision);
    }
    // 1088 bytes. Width and precision are each capped at 512, so any number fits, sign or prefix
    // included.
    char buffer[kMaxFieldWidth * 2 + 64];
    int written = 0;
    if (IsTextConversion(placeholder.conversion)) {
        spec += 's';
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), arg.Text().c_str());
    } else if (placeholder.conversion == 'c') {
        spec += 'c';
        written =
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(arg.Number()));
    } else if (placeholder.conversion == 'd' || placeholder.conversion == 'i') {
        // Numbers are held as long long, so the length is fixed here whatever the text said: 70000
        // for "%hd" prints as 70000.
        spec += "lld";
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(), arg.Number());
    } else {
        // Negative numbers show their 64-bit pattern: -1 with 'x' gives sixteen f digits.
        spec += "ll";
        spec += placeholder.conversion;
        written = std::snprintf(buffer, sizeof buffer, spec.c_str(),
                                static_cast<unsigned long long>(arg.Number()));
    }
    if (written < 0) {
        return arg.Plain();
    }
    // snprintf returns the length the full result would have had, so a value at or above the
    // buffer size means it was cut.
    if (static_cast<std::size_t>(written) >= sizeof buffer) {
        // Only a long text argument gets here; give it whole rather than cut.
        return arg.Plain();
    }
    // Built from the count, so a zero character written by "%c" is kept.
    return std::string(buffer, static_cast<std::size_t>(written));
}

} // namespace

// Length modifiers do not show: "%I64d of %s" and "%d of %s" both give "ds". Letters are reported
// as written, so 'i' and 'd' differ.
std::string PlaceholderConversions(std::string_view format) {
    std::string conversions;
    for (const auto& placeholder : Parse(format).placeholders) {
        conversions += placeholder.conversion != 0 ? placeholder.conversion : '?';
    }
    return conversions;
}

std::string TextArg::Plain() const {
    return IsNumber() ? std::to_string(Number()) : Text();
}

std::string FormatText(std::string_view format, std::initializer_list<TextArg> args) {
    const ParsedFormat parsed = Parse(format);
    const std::vector<TextArg> arguments(args);
    // The counts are compared first because std::equal reads as many arguments as there are
    // placeholders.
    const bool fits =
        parsed.placeholders.size() == arguments.size() &&
        std::equal(parsed.placeholders.begin(), parsed.placeholders.end(), arguments.begin(), Fits);
    std::string text;
    for (std::size_t i = 0; i < parsed.placeholders.size(); ++i) {
        text += parsed.literals[i];
        const Placeholder& placeholder = parsed.placeholders[i];
        // "%d keys on %s" with only 5 gives "5 keys on %s"; with 5, "x" and 7 it gives "5 keys on
        // x 7", the surplus added by the last loop.
        if (i >= arguments.size()) {
            text += format.substr(placeholder.begin, placeholder.end - placeholder.begin);
        } else {
            text += fits ? FormatOne(placeholder, arguments[i]) : arguments[i].Plain();
        }
    }
    // Parse adds a closing literal even for an empty text, so back() has an element.
    text += parsed.literals.back();
    for (std::size_t i = parsed.placeholders.size(); i < arguments.size(); ++i) {
        text += ' ';
        text += arguments[i].Plain();
    }
    return text;
}

} // namespace tesselix
