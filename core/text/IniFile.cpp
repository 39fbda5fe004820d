/*
 * Reads INI text into sections and entries, and edits single keys of INI files in place. Reading
 * parses the text once, and the lookups then answer from memory. Writing works on the file's own
 * lines instead, so comments and order survive, and an object loaded earlier keeps its old values
 * until it is loaded again. Both paths split and classify lines with the same helpers, so a key
 * that can be looked up is also the one an edit replaces.
 */
#include "core/text/IniFile.h"

#include "core/base/FileIo.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <mutex>
#include <set>
#include <span>

namespace tesselix {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// No '\n' here: lines are already split when they are trimmed.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters only, so other UTF-8 characters must match byte for byte. The size test
// comes first because std::equal reads as many bytes of `b` as `a` has.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

// Removes one matching pair, which lets a quoted value keep its outer spaces. A lone quote stays:
// without the size test, size() - 2 would wrap around for it.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

enum class LineKind { Other, Section, Entry };

// Both views point into the classified text and are valid only while that text is unchanged.
struct Line {
    LineKind kind = LineKind::Other;
    std::string_view name;
    std::string_view value;
};

Line Classify(std::string_view raw) {
    const std::string_view text = Trim(raw);
    // Only a leading ';' marks a comment; one after a value belongs to the value.
    if (text.empty() || text.front() == ';') {
        return {};
    }
    if (text.front() == '[') {
        const auto close = text.find(']');
        // Without a closing bracket the rest of the line is the name; with one, whatever follows
        // it is ignored.
        const auto name =
            close == std::string_view::npos ? text.substr(1) : text.substr(1, close - 1);
        return {LineKind::Section, Trim(name), {}};
    }
    // The first '=' divides the line, so "a=b=c" is key "a" with value "b=c". A line without one
    // is neither entry nor section, yet an edit still keeps it.
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    return {LineKind::Entry, Trim(text.substr(0, equals)), Unquote(Trim(text.substr(equals + 1)))};
}

// Splits into lines without their terminators; the BOM is not part of the first line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    std::vector<std::string_view> lines;
    // A final line break adds no empty line: "a\n" is one line, while "a\n\nb" is three.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Judges by the lead byte alone. A stray continuation byte (0x80 to 0xBF) counts as one character,
// so a caller's loop always moves on.
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// The file reads as empty, which shows only as defaults: the person is told which file and
// why. Once for each file, as the program reads some files again at every change.
void SayTooLarge(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    static std::mutex mutex;
    static std::set<std::filesystem::path> said;
    const std::lock_guard lock(mutex);
    if (said.insert(path).second) {
        std::fprintf(stderr,
                     "tesselix: %s is not read: it is larger than %ju KiB, far more than a "
                     "file of its kind holds\n",
                     path.c_str(), maxBytes / 1024);
    }
}

// A line break inside a value would begin a new line of the file and be read back as something
// else. Each break character becomes one space, so "\r\n" turns into two.
std::string SingleLine(std::string_view value) {
    std::string line(value);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

// Puts `replacement` in place of the key's line in `lines` (or drops the line when
// `replacement` is empty), adding section and key when they are missing.
void ReplaceKeyLine(std::vector<std::string>& lines, std::string_view section, std::string_view key,
                    const std::optional<std::string>& replacement) {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    // Stays at the end of the file unless another section header follows the one sought.
    std::size_t sectionEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line line = Classify(lines[i]);
        if (line.kind == LineKind::Section) {
            // Tested before the name, so a second section of the same name also ends the first.
            // Edits thus stay in the section that FindSection returns.
            if (sectionLine) {
                sectionEnd = i;
                break;
            }
            if (SameName(line.name, section)) {
                sectionLine = i;
            }
        } else if (line.kind == LineKind::Entry && sectionLine && !keyLine &&
                   SameName(line.name, key)) {
            keyLine = i;
        }
    }

    if (keyLine) {
        if (replacement) {
            lines[*keyLine] = *replacement;
        } else {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*keyLine));
        }
    } else if (!replacement) {
        // Removing a key that is not there must not add its section.
        return;
    } else if (sectionLine) {
        // After the section's last non-blank line, so blank separators stay below it.
        std::size_t insertAt = sectionEnd;
        // Stops just below the header, even in an empty section. With the header at 0, an entry at
        // 1, a blank at 2 and the next header at 3, insertAt goes from 3 to 2 and the blank stays
        // a separator.
        while (insertAt > *sectionLine + 1 && Trim(lines[insertAt - 1]).empty()) {
            --insertAt;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), *replacement);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty()) {
            lines.emplace_back();
        }
        lines.push_back(SingleLine("[" + std::string(section) + "]"));
        lines.push_back(*replacement);
    }
}

// Section and key are borrowed from the caller and must outlive the RewriteKeys call.
struct KeyChange {
    std::string_view section;
    std::string_view key;
    std::optional<std::string> replacement; // the whole line; nothing removes the key
};

// Rewrites the file once with every change applied in order, keeping every other line; a
// file the changes leave as it was is not written. A file that exists but cannot be read is
// left alone: rewriting it from nothing would lose the rest.
bool RewriteKeys(const std::filesystem::path& path, std::span<const KeyChange> changes) {
    const FileRead read = ReadFileIfPresent(path);
    if (read.status != FileReadStatus::Read && read.status != FileReadStatus::Missing) {
        return false;
    }
    const std::string& original = read.bytes;
    // SplitLines drops the mark, so it is remembered here and put back when writing.
    const bool hasBom = std::string_view(original).starts_with(kByteOrderMark);
    // A single "\r\n" anywhere makes the whole rewritten file use it, so mixed line ends become
    // uniform.
    const std::string newline = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::vector<std::string> lines;
    for (const auto line : SplitLines(original)) {
        lines.emplace_back(line);
    }
    // Compared as lines, not as text: a missing final line break or mixed line ends alone cause no
    // rewrite.
    const std::vector<std::string> before = lines;
    for (const KeyChange& change : changes) {
        ReplaceKeyLine(lines, change.section, change.key, change.replacement);
    }
    if (lines == before) {
        return true;
    }

    std::string text = hasBom ? std::string(kByteOrderMark) : std::string();
    for (const auto& line : lines) {
        text += line;
        text += newline;
    }
    return WriteFileAtomically(path, text);
}

std::string EntryLine(std::string_view key, std::string_view value) {
    return SingleLine(std::string(key) + "=" + std::string(value));
}

} // namespace

// Counts UTF-8 characters, not bytes, so no complete character is split. With a maximum of 2,
// "aéb" moves the offset to 1, then 3, and gives "aé". A sequence cut off at the end can carry the
// offset past the text, hence the std::min.
std::string CutToCharacters(std::string_view text, std::size_t maxCharacters) {
    std::size_t offset = 0;
    for (std::size_t count = 0; count < maxCharacters && offset < text.size(); ++count) {
        offset += Utf8SequenceLength(static_cast<unsigned char>(text[offset]));
    }
    return std::string(text.substr(0, std::min(offset, text.size())));
}

CIniFile CIniFile::Parse(std::string_view text) {
    CIniFile file;
    // Null until the first header, so entries above it are dropped. Each new section sets it
    // again, so it never points at an element that moved when the list grew.
    Section* current = nullptr;
    for (const auto raw : SplitLines(text)) {
        const Line line = Classify(raw);
        if (line.kind == LineKind::Section) {
            current = &file.sections_.emplace_back(Section{std::string(line.name), {}});
        } else if (line.kind == LineKind::Entry && current != nullptr) {
            current->entries.push_back({std::string(line.name), std::string(line.value)});
        }
    }
    return file;
}

// A missing, unreadable or too large file gives an empty object, so lookups fall back to their
// defaults; only the too large one is reported here.
CIniFile CIniFile::Load(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    const FileRead read = ReadFileIfPresent(path, maxBytes);
    if (read.status == FileReadStatus::TooLarge) {
        SayTooLarge(path, maxBytes);
    }
    return read.status == FileReadStatus::Read ? Parse(read.bytes) : CIniFile();
}

// Sections of the same name are not merged: the first one answers. The pointer belongs to this
// object.
const CIniFile::Section* CIniFile::FindSection(std::string_view section) const {
    const auto found = std::find_if(sections_.begin(), sections_.end(),
                                    [&](const Section& s) { return SameName(s.name, section); });
    return found == sections_.end() ? nullptr : &*found;
}

// A key with nothing after '=' gives an empty string, not nullopt, so it counts as present and no
// default replaces it.
std::optional<std::string> CIniFile::Find(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (found == nullptr) {
        return std::nullopt;
    }
    for (const auto& entry : found->entries) {
        if (SameName(entry.key, key)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue, std::size_t bufferLength) const {
    // Otherwise bufferLength - 1 would wrap to the largest size and cut nothing. A length of 5
    // gives at most 4 characters, of the default too.
    if (bufferLength == 0) {
        return {};
    }
    const auto value = Find(section, key);
    return CutToCharacters(value ? std::string_view(*value) : defaultValue, bufferLength - 1);
}

// The default is for a missing key only. Reading stops at the first character that is no digit:
// "12px" gives 12, and "px" or an empty value gives 0.
int CIniFile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    const auto value = Find(section, key);
    if (!value) {
        return defaultValue;
    }
    std::string_view digits = *value;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    long long number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            break;
        }
        // Capped at every digit, so the product never overflows however long the text is. The cap
        // is one above INT_MAX so that INT_MIN can still be reached after negation; a positive
        // number is clamped to INT_MAX below.
        number = std::min<long long>(number * 10 + (c - '0'), 1LL + INT_MAX);
    }
    number = negative ? -number : number;
    return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

// File order, each key once in its first spelling, which is the entry that Find returns.
std::vector<std::string> CIniFile::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* found = FindSection(section)) {
        for (const auto& entry : found->entries) {
            const bool seen = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
                return SameName(k, entry.key);
            });
            if (!seen) {
                keys.push_back(entry.key);
            }
        }
    }
    return keys;
}

// Unlike Keys, repeats a name for each section that bears it.
std::vector<std::string> CIniFile::Sections() const {
    std::vector<std::string> names;
    for (const auto& section : sections_) {
        names.push_back(section.name);
    }
    return names;
}

bool CIniFile::WriteString(const std::filesystem::path& path, std::string_view section,
                           std::string_view key, std::string_view value) {
    const KeyChange change{section, key, EntryLine(key, value)};
    return RewriteKeys(path, {&change, 1});
}

bool CIniFile::WriteInt(const std::filesystem::path& path, std::string_view section,
                        std::string_view key, int value) {
    return WriteString(path, section, key, std::to_string(value));
}

// One read and at most one write for the whole set, so the values land together. For a repeated
// key the later value wins.
bool CIniFile::WriteStrings(const std::filesystem::path& path, std::span<const Value> values) {
    std::vector<KeyChange> changes;
    changes.reserve(values.size());
    for (const Value& value : values) {
        changes.push_back({value.section, value.key, EntryLine(value.key, value.value)});
    }
    return RewriteKeys(path, changes);
}

// Takes out the key's line but leaves the section header, even when nothing remains under it. A
// key that is not there counts as success.
bool CIniFile::DeleteKey(const std::filesystem::path& path, std::string_view section,
                         std::string_view key) {
    const KeyChange change{section, key, std::nullopt};
    return RewriteKeys(path, {&change, 1});
}

} // namespace tesselix
