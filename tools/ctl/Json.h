#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tesselix::ctl {

// A JSON string literal, quotes included. Malformed UTF-8 becomes U+FFFD; control
// characters, quotes and backslashes are escaped.
std::string JsonQuoted(std::string_view utf8);
// The same for UTF-16 text; a surrogate without its partner is kept as its \u escape.
std::string JsonQuoted(std::u16string_view utf16);

// Writes one JSON value, indented by two spaces per level, and a final line break when
// the outermost value is complete. Callers pair Begin and End and give every member of
// an object a Key first.
class CJsonWriter {
public:
    explicit CJsonWriter(std::ostream& out) : out_(out) {}

    CJsonWriter& BeginObject();
    CJsonWriter& EndObject();
    CJsonWriter& BeginArray();
    CJsonWriter& EndArray();
    CJsonWriter& Key(std::string_view key);

    CJsonWriter& String(std::string_view text);
    CJsonWriter& String(std::u16string_view text);
    CJsonWriter& Number(long long number);
    CJsonWriter& Bool(bool value);
    CJsonWriter& Null();

    // A member of the current object.
    template <typename T> CJsonWriter& Member(std::string_view key, const T& value) {
        Key(key);
        return Value(value);
    }

private:
    CJsonWriter& Value(std::string_view text) { return String(text); }
    CJsonWriter& Value(const std::string& text) { return String(text); }
    CJsonWriter& Value(const char* text) { return String(text); }
    CJsonWriter& Value(std::u16string_view text) { return String(text); }
    CJsonWriter& Value(const std::u16string& text) { return String(text); }
    CJsonWriter& Value(bool value) { return Bool(value); }
    template <typename T>
    requires std::is_arithmetic_v<T> CJsonWriter& Value(const T& number) {
        return Number(static_cast<long long>(number));
    }

    // Separator and indentation before a value or key at the current level.
    void BeforeItem();
    void Raw(std::string_view text);
    void Open(char bracket);
    void Close(char bracket);
    void Indent();

    struct Level {
        bool hasItems = false;
    };
    std::ostream& out_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

} // namespace tesselix::ctl
