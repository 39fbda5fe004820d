/*
 * Sorts a command's words into options and positional words, and turns option values into numbers,
 * colours and switches. A command calls CArguments::Parse once with its table of options and its
 * limits on words, then asks the result for what was given. Mistakes end in a usage error, so a
 * returned CArguments already satisfies the table and the limits.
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

} // namespace

CArguments CArguments::Parse(std::span<const std::string> words, std::span<const OptionSpec> specs,
                             std::size_t minWords, std::size_t maxWords) {
    CArguments arguments;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        // A lone dash is shorter than two characters and counts as a word. After "--" everything
        // does, which is also how a word such as -5 can be passed.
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
        const auto equals = body.find('=');
        // Without an equals sign the position is npos, and substr then takes the whole body as the
        // name.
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
                // The next word is taken whatever it looks like: in "--profile --replace", the
                // value is "--replace". Stepping the index keeps it from being read again as an
                // option.
                value = words[++at];
            } else {
                UsageError("option --" + std::string(name) + " needs a value");
            }
        } else if (equals != std::string_view::npos) {
            UsageError("option --" + std::string(name) + " takes no value");
        }
        arguments.options_.emplace(std::string(name), std::move(value));
    }
    if (arguments.words_.size() < minWords) {
        UsageError("missing argument; see --help");
    }
    if (arguments.words_.size() > maxWords) {
        // The index is the first word beyond the limit: with at most 1 allowed, "a b" reports b.
        UsageError("unexpected argument " + Quoted(arguments.words_[maxWords]));
    }
    return arguments;
}

bool CArguments::Has(std::string_view option) const {
    return options_.find(option) != options_.end();
}

// An option without a value is stored with an empty string, so it gives an empty text here and not
// nullopt; Has is the plain test for such options.
std::optional<std::string> CArguments::Value(std::string_view option) const {
    const auto found = options_.find(option);
    return found == options_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

namespace {

// The core's reason becomes the usage error.
template <typename Value> Value OrUsageError(std::optional<Value> value, const std::string& why) {
    if (!value) {
        UsageError(why);
    }
    return *value;
}

} // namespace

int ParseNumber(std::string_view text, int minimum, int maximum, std::string_view what) {
    std::string why;
    // The reason is passed by reference and read after the parse has filled it, whichever argument
    // is evaluated first.
    return OrUsageError(ParseNumberWord(text, minimum, maximum, what, why), why);
}

Rgb ParseRgb(std::string_view text, std::string_view what) {
    std::string why;
    return OrUsageError(ParseRgbWord(text, what, why), why);
}

bool ParseSwitch(std::string_view text, std::string_view what) {
    std::string why;
    return OrUsageError(ParseSwitchWord(text, what, why), why);
}

} // namespace tesselix::ctl
