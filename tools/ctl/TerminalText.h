#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tesselix::ctl {

// Text bound for a terminal with its control characters made visible, so that a name or a
// value taken from a file (a key of a TOML file, a text key of a profile file, a macro's
// name) can never move the cursor, set the title or do anything else than show: C0
// controls but line feed and tab, DEL and bytes that are not UTF-8 as \xNN; C1 controls and
// the characters that reorder text (U+2028, U+2029, U+202A to U+202E, U+2066 to U+2069) as
// \uXXXX. Everything else is kept as it is.
std::string EscapeControls(std::string_view text);

// A stream buffer that passes everything written to it on to `target`, a line at a time,
// through EscapeControls. tesselixctl puts one over its standard output and error, so
// that nothing it prints reaches the terminal raw.
class CControlEscapingBuffer final : public std::streambuf {
public:
    explicit CControlEscapingBuffer(std::ostream& target) : target_(target) {}
    ~CControlEscapingBuffer() override { sync(); }
    CControlEscapingBuffer(const CControlEscapingBuffer&) = delete;
    CControlEscapingBuffer& operator=(const CControlEscapingBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    void FlushLines(bool all);

    std::ostream& target_;
    std::string pending_;
};

} // namespace tesselix::ctl
