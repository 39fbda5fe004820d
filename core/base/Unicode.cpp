/*
 * Converts between UTF-8 and UTF-16 by way of code points, replacing what is malformed and
 * carrying on rather than stopping. One direction decodes and checks a whole sequence before it
 * emits one or two units; the other joins surrogate pairs first and then picks the byte count from
 * the size of the point.
 */
#include "core/base/Unicode.h"

namespace tesselix {

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Length of the sequence a lead byte starts; 0 for a byte that starts none.
int SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms, so
    // they all fall through to 0.
    if (lead >= 0xC2 && lead < 0xE0) {
        return 2;
    }
    if (lead >= 0xE0 && lead < 0xF0) {
        return 3;
    }
    // Leads from 0xF5 up would encode points above 0x10FFFF.
    if (lead >= 0xF0 && lead < 0xF5) {
        return 4;
    }
    return 0;
}

// Does not check the point: callers pass no surrogates and nothing above 0x10FFFF. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

} // namespace

std::u16string Utf8ToUtf16(std::string_view text, bool* valid) {
    std::u16string result;
    bool allValid = true;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = SequenceLength(lead);
        // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for length 3.
        char32_t point = length == 1 ? lead : lead & (0xFF >> (length + 1));
        bool ok = length > 0 && at + static_cast<std::size_t>(length) <= text.size();
        for (int i = 1; ok && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            ok = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
        // Indexed by length, the smallest point that needs that many bytes; E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong.
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        ok = ok && point >= kSmallest[length] && point <= 0x10FFFF && !IsHighSurrogate(point) &&
             !IsLowSurrogate(point);
        if (!ok) {
            result.push_back(kReplacement);
            allValid = false;
            // Moving on by one byte keeps valid text that follows a broken sequence: E2 82 41
            // gives two replacements and then "A".
            ++at;
            continue;
        }
        if (point >= 0x10000) {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            point -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
        at += static_cast<std::size_t>(length);
    }
    if (valid != nullptr) {
        *valid = allValid;
    }
    return result;
}

bool IsSurrogatePairAt(std::u16string_view text, std::size_t at) {
    return at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char32_t unit = text[at];
        if (IsSurrogatePairAt(text, at)) {
            AppendUtf8(result, 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00));
            // Skips the low half, which would otherwise come out again as a lone surrogate.
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(result, kReplacement);
        } else {
            AppendUtf8(result, unit);
        }
    }
    return result;
}

} // namespace tesselix
