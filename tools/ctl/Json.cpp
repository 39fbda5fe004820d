#include "tools/ctl/Json.h"

#include "core/base/Unicode.h"

#include <cstdio>

namespace tesselix::ctl {

namespace {

void AppendEscape(std::string& out, unsigned unit) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", unit);
    out += escape;
}

// Escapes one UTF-16 unit that is not part of a surrogate pair.
void AppendUnit(std::string& out, char16_t unit) {
    switch (unit) {
    case u'"':
        out += "\\\"";
        return;
    case u'\\':
        out += "\\\\";
        return;
    case u'\n':
        out += "\\n";
        return;
    case u'\t':
        out += "\\t";
        return;
    case u'\r':
        out += "\\r";
        return;
    default:
        break;
    }
    if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) {
        AppendEscape(out, unit);
    } else {
        out += Utf16ToUtf8(std::u16string_view(&unit, 1));
    }
}

} // namespace

std::string JsonQuoted(std::u16string_view utf16) {
    std::string out = "\"";
    for (std::size_t at = 0; at < utf16.size(); ++at) {
        if (IsSurrogatePairAt(utf16, at)) {
            out += Utf16ToUtf8(utf16.substr(at, 2));
            ++at;
        } else {
            AppendUnit(out, utf16[at]);
        }
    }
    out += '"';
    return out;
}

std::string JsonQuoted(std::string_view utf8) {
    return JsonQuoted(Utf8ToUtf16(utf8));
}

void CJsonWriter::Raw(std::string_view text) {
    out_ << text;
}

void CJsonWriter::Indent() {
    out_ << '\n' << std::string(levels_.size() * 2, ' ');
}

void CJsonWriter::BeforeItem() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) {
        return;
    }
    if (levels_.back().hasItems) {
        Raw(",");
    }
    levels_.back().hasItems = true;
    Indent();
}

void CJsonWriter::Open(char bracket) {
    BeforeItem();
    out_ << bracket;
    levels_.push_back({});
}

void CJsonWriter::Close(char bracket) {
    const bool hadItems = levels_.back().hasItems;
    levels_.pop_back();
    if (hadItems) {
        Indent();
    }
    out_ << bracket;
    if (levels_.empty()) {
        out_ << '\n';
    }
}

CJsonWriter& CJsonWriter::BeginObject() {
    Open('{');
    return *this;
}

CJsonWriter& CJsonWriter::EndObject() {
    Close('}');
    return *this;
}

CJsonWriter& CJsonWriter::BeginArray() {
    Open('[');
    return *this;
}

CJsonWriter& CJsonWriter::EndArray() {
    Close(']');
    return *this;
}

CJsonWriter& CJsonWriter::Key(std::string_view key) {
    BeforeItem();
    Raw(JsonQuoted(key));
    Raw(": ");
    afterKey_ = true;
    return *this;
}

CJsonWriter& CJsonWriter::String(std::string_view text) {
    BeforeItem();
    Raw(JsonQuoted(text));
    return *this;
}

CJsonWriter& CJsonWriter::String(std::u16string_view text) {
    BeforeItem();
    Raw(JsonQuoted(text));
    return *this;
}

CJsonWriter& CJsonWriter::Number(long long number) {
    BeforeItem();
    Raw(std::to_string(number));
    return *this;
}

CJsonWriter& CJsonWriter::Bool(bool value) {
    BeforeItem();
    Raw(value ? "true" : "false");
    return *this;
}

CJsonWriter& CJsonWriter::Null() {
    BeforeItem();
    Raw("null");
    return *this;
}

} // namespace tesselix::ctl
