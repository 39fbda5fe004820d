#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix::ctl::test {

// A JSON value read back from the tool's output through nlohmann-json's strict reader
// (RFC 8259), so that a test fails on anything a script's JSON parser would refuse.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::u16string string;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member, or a null value when there is none.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](std::size_t index) const;
    std::string Utf8() const;
    long long Int() const { return static_cast<long long>(number); }
};

// The value of the whole text, or nothing when the text is not exactly one JSON value
// (white space around it allowed); `error` says where it went wrong.
std::optional<JsonValue> ParseJson(std::string_view text, std::string* error = nullptr);

} // namespace tesselix::ctl::test
