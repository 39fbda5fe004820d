/*
 * Sorts a command's words into positional words and options, guided by the command's OptionSpec
 * table, and converts single values such as numbers, colours and switches. Parse checks names,
 * repeats and counts but leaves the values as text; the commands pass them to the converters
 * afterwards. Whatever does not fit ends in a UsageError that quotes the input.
 */
#include "tools/ctl/CommandLine.h"

#include "tools/ctl/Errors.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace tesselix::ctl {

namespace {

const OptionSpec* FindSpec(std::span<const OptionSpec> specs, std::string_view name) {
    const auto found = std::find_if(specs.begin(), specs.end(),
                                    [name](const OptionSpec& spec) { return spec.name == name; });
    return found == specs.end() ? nullptr : &*found;
}

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Gives -1 for a character that is no hex digit; 'c' and 'C' both give 12. The cast to unsigned
// char is needed because std::tolower is undefined for negative values.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

} // namespace

CArguments CArguments::Parse(std::span<const std::string> words, std::span<const OptionSpec> specs,
                             std::size_t minWords, std::size_t maxWords) {
    CArguments arguments;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // Empty words and a lone "-" count as positional. A word such as "-5" does not, and is
        // refused below unless it comes after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.words_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] != '-') {
            UsageError("unknown option " + Quoted(word));
        }
        const std::string_view body = std::string_view(word).substr(2);
        // Only the first '=' splits: "--mode=2" gives the name "mode" and the value "2". Without
        // one, `equals` is npos and the name is the whole body.
        const auto equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const OptionSpec* spec = FindSpec(specs, name);
        if (spec == nullptr) {
            UsageError("unknown option --" + std::string(name));
        }
        if (arguments.options_.contains(name)) {
            UsageError("option --" + std::string(name) + " is given twice");
        }
        std::string value;
        if (spec->takesValue) {
            if (equals != std::string_view::npos) {
                value = std::string(body.substr(equals + 1));
            } else if (at + 1 < words.size()) {
                // The next word is taken whatever it looks like, even with leading dashes, and the
                // increment keeps it from being read again as a word of its own.
                value = words[++at];
            } else {
                UsageError("option --" + std::string(name) + " needs a value");
            }
        } else if (equals != std::string_view::npos) {
            UsageError("option --" + std::string(name) + " takes no value");
        }
        // An option without a value is stored with an empty string, so ask Has about it. "--name="
        // also stores an empty value, which is left to the converter to judge.
        arguments.options_.emplace(std::string(name), std::move(value));
    }
    // Once this has passed, callers may index Words() below minWords without a check.
    if (arguments.words_.size() < minWords) {
        UsageError("missing argument; see --help");
    }
    if (arguments.words_.size() > maxWords) {
        UsageError("unexpected argument " + Quoted(arguments.words_[maxWords]));
    }
    return arguments;
}

bool CArguments::Has(std::string_view option) const {
    return options_.find(option) != options_.end();
}

std::optional<std::string> CArguments::Value(std::string_view option) const {
    const auto found = options_.find(option);
    // Returns a copy, so the result stays valid after the arguments are gone.
    return found == options_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Both limits are allowed values.
int ParseNumber(std::string_view text, int minimum, int maximum, std::string_view what) {
    const std::optional<int> value = ParseDecimal(text);
    if (!value || *value < minimum || *value > maximum) {
        UsageError(std::string(what) + " must be a number from " + std::to_string(minimum) +
                   " to " + std::to_string(maximum) + ", not " + Quoted(text));
    }
    return *value;
}

Rgb ParseRgb(std::string_view text, std::string_view what) {
    const std::string_view digits = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    int values[3] = {};
    bool ok = digits.size() == 6;
    // The length test in `ok` keeps the loop from reading past the end, and the first bad digit
    // stops it. For "#FF8000" the pairs give 15*16+15 = 255, 8*16+0 = 128 and 0.
    for (std::size_t i = 0; ok && i < 6; i += 2) {
        const int high = HexDigit(digits[i]);
        const int low = HexDigit(digits[i + 1]);
        ok = high >= 0 && low >= 0;
        values[i / 2] = high * 16 + low;
    }
    if (!ok) {
        UsageError(std::string(what) + " must be a colour RRGGBB in hexadecimal, not " +
                   Quoted(text));
    }
    return {static_cast<std::uint8_t>(values[0]), static_cast<std::uint8_t>(values[1]),
            static_cast<std::uint8_t>(values[2])};
}

std::string FormatRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Six digits and the terminating zero take seven of the eight bytes. The '#' is not written;
    // callers that want it add it.
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", red, green, blue);
    return text;
}

bool ParseSwitch(std::string_view text, std::string_view what) {
    constexpr std::string_view kOn[] = {"on", "yes", "true", "1"};
    constexpr std::string_view kOff[] = {"off", "no", "false", "0"};
    // Lower-cased in a copy, so that the error can still quote the text as typed. The match is on
    // whole words: "y" is refused.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(std::begin(kOn), std::end(kOn), lower) != std::end(kOn)) {
        return true;
    }
    if (std::find(std::begin(kOff), std::end(kOff), lower) != std::end(kOff)) {
        return false;
    }
    UsageError(std::string(what) + " must be on or off, not " + Quoted(text));
}

} // namespace tesselix::ctl
