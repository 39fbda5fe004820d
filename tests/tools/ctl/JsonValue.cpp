#include "tests/tools/ctl/JsonValue.h"

#include "core/base/Unicode.h"

#include <cmath>
#include <cstdlib>

namespace tesselix::ctl::test {

namespace {

const JsonValue kNull;

class CJsonReader {
public:
    explicit CJsonReader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document(std::string* error) {
        JsonValue value;
        SkipSpace();
        const bool ok = Value(value, 0) && (SkipSpace(), at_ == text_.size());
        if (!ok) {
            if (error != nullptr) {
                *error = "invalid JSON at byte " + std::to_string(at_);
            }
            return std::nullopt;
        }
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    void SkipSpace() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t')) {
            ++at_;
        }
    }

    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth) {
        if (at_ >= text_.size() || depth > kMaxDepth) {
            return false;
        }
        switch (text_[at_]) {
        case '{':
            return Object(value, depth);
        case '[':
            return Array(value, depth);
        case '"':
            value.kind = JsonValue::Kind::String;
            return String(value.string);
        case 't':
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            return Literal("true");
        case 'f':
            value.kind = JsonValue::Kind::Bool;
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number(value);
        }
    }

    bool Object(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Object;
        ++at_;
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        while (true) {
            SkipSpace();
            std::u16string key;
            if (at_ >= text_.size() || text_[at_] != '"' || !String(key)) {
                return false;
            }
            SkipSpace();
            if (at_ >= text_.size() || text_[at_++] != ':') {
                return false;
            }
            SkipSpace();
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            value.members[Utf16ToUtf8(key)] = std::move(member);
            SkipSpace();
            if (at_ >= text_.size()) {
                return false;
            }
            const char next = text_[at_++];
            if (next == '}') {
                return true;
            }
            if (next != ',') {
                return false;
            }
        }
    }

    bool Array(JsonValue& value, int depth) {
        value.kind = JsonValue::Kind::Array;
        ++at_;
        SkipSpace();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        while (true) {
            SkipSpace();
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
            SkipSpace();
            if (at_ >= text_.size()) {
                return false;
            }
            const char next = text_[at_++];
            if (next == ']') {
                return true;
            }
            if (next != ',') {
                return false;
            }
        }
    }

    bool Hex4(unsigned& unit) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    bool String(std::u16string& out) {
        ++at_;
        std::string run;
        const auto flush = [&] {
            bool valid = true;
            out += Utf8ToUtf16(run, &valid);
            run.clear();
            return valid;
        };
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return flush();
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                run += c;
                continue;
            }
            if (!flush() || at_ >= text_.size()) {
                return false;
            }
            const char escaped = text_[at_++];
            constexpr std::string_view kSimple = "\"\\/bfnrt";
            constexpr std::u16string_view kMeaning = u"\"\\/\b\f\n\r\t";
            if (const auto simple = kSimple.find(escaped); simple != std::string_view::npos) {
                out += kMeaning[simple];
            } else if (unsigned unit = 0; escaped == 'u' && Hex4(unit)) {
                out += static_cast<char16_t>(unit);
            } else {
                return false;
            }
        }
        return false;
    }

    bool Number(JsonValue& value) {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                ++at_;
            }
            return at_ - first;
        };
        const std::size_t intDigits = digits();
        if (intDigits == 0 || (intDigits > 1 && text_[at_ - intDigits] == '0')) {
            return false;
        }
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) {
                return false;
            }
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
                ++at_;
            }
            if (digits() == 0) {
                return false;
            }
        }
        value.kind = JsonValue::Kind::Number;
        value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

const JsonValue& JsonValue::operator[](const std::string& key) const {
    const auto found = members.find(key);
    return found == members.end() ? kNull : found->second;
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    return index < items.size() ? items[index] : kNull;
}

std::string JsonValue::Utf8() const {
    return Utf16ToUtf8(string);
}

std::optional<JsonValue> ParseJson(std::string_view text, std::string* error) {
    return CJsonReader(text).Document(error);
}

} // namespace tesselix::ctl::test
