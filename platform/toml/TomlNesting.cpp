#include "platform/toml/TomlNesting.h"

#include "platform/toml/TomlFaults.h"

#include <algorithm>

namespace tesselix {

namespace {

// The TOML reader descends once for each part of a dotted key or table header and for each
// nested array or inline table: a file is measured before it is parsed, so that no file
// can take the stack that such nesting needs. The formats read here nest four levels deep at most.
constexpr std::size_t kMaxKeyParts = 16;
constexpr std::size_t kMaxBracketDepth = 16;

bool IsBareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The end of the string that starts at `at` (the index of its last quote, or of the line
// break or end that cuts it short), counting the lines it spans.
std::size_t StringEnd(std::string_view text, std::size_t at, std::size_t& line) {
    const char quote = text[at];
    const std::string_view triple = quote == '"' ? std::string_view("\"\"\"") : "'''";
    const bool multiLine = text.substr(at, 3) == triple;
    const std::string_view close = multiLine ? triple : triple.substr(0, 1);
    for (at += close.size(); at < text.size(); ++at) {
        if (quote == '"' && text[at] == '\\') {
            if (at + 1 < text.size() && text[at + 1] == '\n') {
                ++line;
            }
            ++at;
            continue;
        }
        if (text[at] == '\n') {
            if (!multiLine) {
                return at - 1; // cut short: the parser reports it
            }
            ++line;
        }
        if (text.substr(at, close.size()) == close) {
            return at + close.size() - 1;
        }
    }
    return text.size();
}

} // namespace

// The first place where `text` nests deeper than the limits above, as an error; nothing
// when it does not. Strings and comments are skipped as TOML reads them; the dots of a
// dotted key or table name (bare or quoted parts, spaces allowed around the dots) are
// counted, and so are the open brackets and braces.
std::optional<TomlFileError> FindDeepTomlNesting(std::string_view text) {
    std::size_t line = 1;
    std::size_t dots = 0;      // in the current run of key parts
    bool afterKeyPart = false; // the last thing seen was a key part (bare or quoted)
    std::size_t brackets = 0;  // open [ and { outside strings
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n') {
            ++line;
            dots = 0;
            afterKeyPart = false;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            // between parts
        } else if (c == '#') {
            while (at + 1 < text.size() && text[at + 1] != '\n') {
                ++at;
            }
        } else if (c == '"' || c == '\'') {
            at = StringEnd(text, at, line);
            afterKeyPart = true;
        } else if (IsBareKeyCharacter(c)) {
            while (at + 1 < text.size() && IsBareKeyCharacter(text[at + 1])) {
                ++at;
            }
            afterKeyPart = true;
        } else if (c == '.' && afterKeyPart) {
            if (++dots >= kMaxKeyParts) {
                return TomlFileError{line, "a key or table name of more than " +
                                               std::to_string(kMaxKeyParts) + " dotted parts"};
            }
            afterKeyPart = false;
        } else {
            dots = 0;
            afterKeyPart = false;
            if (c == '[' || c == '{') {
                if (++brackets > kMaxBracketDepth) {
                    return TomlFileError{line, "arrays or inline tables nested more than " +
                                                   std::to_string(kMaxBracketDepth) + " deep"};
                }
            } else if ((c == ']' || c == '}') && brackets > 0) {
                --brackets;
            }
        }
    }
    return std::nullopt;
}

std::optional<toml::table> ParseBoundedToml(std::string_view text, std::size_t maxBytes,
                                            std::string_view what, TomlFileError& error) {
    if (text.size() > maxBytes) {
        error = {1, "the file is larger than " + std::to_string(maxBytes / 1024) +
                        " KiB, more than any " + std::string(what) + " needs"};
        return std::nullopt;
    }
    if (std::optional<TomlFileError> deep = FindDeepTomlNesting(text)) {
        error = std::move(*deep);
        return std::nullopt;
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& parseError) {
        error = {parseError.source().begin.line, std::string(parseError.description())};
        return std::nullopt;
    }
}

std::optional<toml::table> CTomlFaults::Parse(std::string_view text, std::size_t maxBytes,
                                              std::string_view what) {
    TomlFileError refused;
    std::optional<toml::table> root = ParseBoundedToml(text, maxBytes, what, refused);
    if (!root) {
        faults_.push_back(std::move(refused));
    }
    return root;
}

std::optional<int> CTomlFaults::IntegerIn(const toml::node& node, int minimum, int maximum,
                                          std::string_view complaint) {
    const std::optional<std::int64_t> value = node.value_exact<std::int64_t>();
    if (!value || *value < minimum || *value > maximum) {
        Error(LineOf(node), std::string(complaint));
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<int> CTomlFaults::Integer(const toml::node& node, int minimum, int maximum,
                                        std::string_view what) {
    return IntegerIn(node, minimum, maximum,
                     std::string(what) + " must be a number from " + std::to_string(minimum) +
                         " to " + std::to_string(maximum));
}

std::optional<bool> CTomlFaults::Boolean(const toml::node& node, std::string_view what) {
    const std::optional<bool> value = node.value_exact<bool>();
    if (!value) {
        Error(LineOf(node), std::string(what) + " must be true or false");
    }
    return value;
}

void CTomlFaults::SortByLine() {
    std::stable_sort(
        faults_.begin(), faults_.end(),
        [](const TomlFileError& a, const TomlFileError& b) { return a.line < b.line; });
}

} // namespace tesselix
