#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tesselix::ctl {

// A JSON string literal, quotes included. Malformed UTF-8, and UTF-16 surrogates without
// their partner, become U+FFFD; control characters, quotes and backslashes are escaped.
std::string JsonQuoted(std::string_view utf8);
std::string JsonQuoted(std::u16string_view utf16);

// Builds one JSON value (members in the order given) and writes it, indented by two spaces
// per level, with a final line break when the outermost value is complete. Callers pair
// Begin and End and give every member of an object a Key first.
class CJsonWriter {
public:
    explicit CJsonWriter(std::ostream& out);
    ~CJsonWriter();
    CJsonWriter(const CJsonWriter&) = delete;
    CJsonWriter& operator=(const CJsonWriter&) = delete;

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

    // The value being built, in nlohmann-json's terms (kept out of this header).
    struct Tree;
    std::ostream& out_;
    std::unique_ptr<Tree> tree_;
};

} // namespace tesselix::ctl
