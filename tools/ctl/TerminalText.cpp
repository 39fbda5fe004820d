/*
 * Rewrites text so that a terminal shows control characters and does not act on them, and applies
 * this to a whole output stream. EscapeControls walks the text one ASCII byte or one UTF-8
 * sequence at a time and copies or escapes it. The stream buffer gathers writes in pending_ and
 * normally passes on complete lines only, so a sequence split over two writes is whole again
 * before it is decoded.
 */
#include "tools/ctl/TerminalText.h"

#include <cstdint>
#include <cstdio>

namespace tesselix::ctl {

namespace {

// A limit on what is held back waiting for the end of a line.
constexpr std::size_t kMaxPendingBytes = 1 << 16;

// The format must take exactly one unsigned value. Twelve bytes hold a two-character prefix, up to
// eight hex digits and the terminating zero.
void AppendEscape(std::string& out, const char* format, unsigned value) {
    char escape[12];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are not one.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    // The first byte is read without a check, so `at` must lie inside the text; the length test
    // below covers the rest.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t minimum = 0;
    // Lead bytes 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
        // 0xE9.
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. F4 90 80 80 gives
    // 0x110000, beyond the last code point, and surrogates are not valid in UTF-8.
    if (codePoint < minimum || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// Looks only at code points from 0x80 up; the caller deals with the ASCII controls itself.
bool IsHiddenControl(std::uint32_t codePoint) {
    return (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == 0x2028 || codePoint == 0x2029 ||
           (codePoint >= 0x202A && codePoint <= 0x202E) ||
           (codePoint >= 0x2066 && codePoint <= 0x2069);
}

} // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
                AppendEscape(out, "\\x%02X", byte);
            } else {
                out += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8SequenceAt(text, at, codePoint);
        if (length == 0) {
            AppendEscape(out, "\\x%02X", byte);
            // Moves on by one byte only, so that a good character after a bad byte survives: C3 41
            // comes out as \xC3 followed by A.
            ++at;
        } else if (IsHiddenControl(codePoint)) {
            AppendEscape(out, "\\u%04X", codePoint);
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

CControlEscapingBuffer::int_type CControlEscapingBuffer::overflow(int_type c) {
    // End-of-file means there is no character to store; the answer must differ from eof, which
    // would signal failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char character = traits_type::to_char_type(c);
    xsputn(&character, 1);
    return c;
}

std::streamsize CControlEscapingBuffer::xsputn(const char* text, std::streamsize count) {
    pending_.append(text, static_cast<std::size_t>(count));
    // Text without a line end is let through once more than 65536 bytes are waiting, which bounds
    // the memory held.
    FlushLines(pending_.size() > kMaxPendingBytes);
    return count;
}

int CControlEscapingBuffer::sync() {
    FlushLines(true);
    target_.flush();
    return target_ ? 0 : -1;
}

void CControlEscapingBuffer::FlushLines(bool all) {
    // With no line feed, rfind returns npos and adding 1 wraps to 0, which the next test catches.
    // For "ab\ncd" the end is 3, and "cd" stays pending.
    const std::size_t end = all ? pending_.size() : pending_.rfind('\n') + 1;
    if (end == 0 || end > pending_.size()) {
        return; // no complete line yet
    }
    target_ << EscapeControls(std::string_view(pending_).substr(0, end));
    pending_.erase(0, end);
}

} // namespace tesselix::ctl
