/*
 * Turns JSON text into a plain tree of JsonValue that tests can search without handling
 * exceptions. ParseJson lets nlohmann-json do the reading, and Convert then copies the result node
 * by node, with strings held as UTF-16. Lookups that find nothing give a shared null value, so
 * chained lookups need no checks in between.
 */
#include "tests/tools/ctl/JsonValue.h"

#include "core/base/Unicode.h"

#include <nlohmann/json.hpp>

namespace tesselix::ctl::test {

namespace {

// Lives as long as the program, so a reference to it returned by a lookup stays valid.
const JsonValue kNull;

JsonValue Convert(const nlohmann::json& json) {
    JsonValue value;
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        value.kind = JsonValue::Kind::Bool;
        value.boolean = json.get<bool>();
        break;
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        value.kind = JsonValue::Kind::Number;
        // Integers become doubles too, so they are exact only up to 2^53.
        value.number = json.get<double>();
        break;
    case nlohmann::json::value_t::string:
        value.kind = JsonValue::Kind::String;
        value.string = Utf8ToUtf16(json.get_ref<const std::string&>());
        break;
    case nlohmann::json::value_t::array:
        value.kind = JsonValue::Kind::Array;
        for (const nlohmann::json& item : json) {
            value.items.push_back(Convert(item));
        }
        break;
    case nlohmann::json::value_t::object:
        value.kind = JsonValue::Kind::Object;
        for (const auto& [key, member] : json.items()) {
            value.members[key] = Convert(member);
        }
        break;
    // JSON null lands here and keeps the default kind, Null.
    default:
        break;
    }
    return value;
}

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto found = members.find(key);
    // A missing member and a member that is null look the same to the caller; look in members to
    // tell them apart.
    return found == members.end() ? kNull : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : kNull;
}

std::string JsonValue::Utf8() const {
    return Utf16ToUtf8(string);
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
    try {
        // The parser rejects text left over after the first value, so two values in a row give
        // nothing.
        return Convert(nlohmann::json::parse(text));
    } catch (const nlohmann::json::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return std::nullopt;
    }
}

} // namespace tesselix::ctl::test
