#pragma once

#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tesselix {

// One argument for a language text that carries printf-style placeholders.
class TextArg {
public:
    template <std::integral T> TextArg(T number) : value_(static_cast<long long>(number)) {}
    TextArg(std::string_view text) : value_(std::string(text)) {}
    TextArg(const char* text) : value_(std::string(text)) {}
    TextArg(const std::string& text) : value_(text) {}

    bool IsNumber() const { return std::holds_alternative<long long>(value_); }
    long long Number() const { return std::get<long long>(value_); }
    const std::string& Text() const { return std::get<std::string>(value_); }
    // The argument as plain text, whatever its kind.
    std::string Plain() const;

private:
    std::variant<long long, std::string> value_;
};

// Fills the placeholders of a language text with the arguments. Language files are
// outside input, so the text is never handed to printf: each placeholder (flags, width,
// precision, length and a d i u o x X c s S conversion) is filled only from an argument
// of the matching kind. When the placeholders do not fit the arguments in number or
// kind, every argument is shown as plain text in place of the next placeholder, or
// appended when none is left; placeholders without an argument stay as written.
std::string FormatText(std::string_view format, std::initializer_list<TextArg> args);

// The conversion letters of a text's placeholders in order ('?' for one that is never
// filled), so that translations can be checked against the original text.
std::string PlaceholderConversions(std::string_view format);

} // namespace tesselix
