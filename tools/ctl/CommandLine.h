#pragma once

#include "core/base/Decimal.h"
#include "core/base/ValueWords.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix::ctl {

// An option a command accepts: "--name VALUE" and "--name=VALUE" when it takes a value,
// "--name" alone when it does not.
struct OptionSpec {
    std::string_view name; // without the dashes
    bool takesValue;
};

// The words of a command line after its command: positional words in order and the
// options given, each at most once. "--" ends the options; "-" alone is a word.
class CArguments {
public:
    // Throws a usage error for an option the command does not know, a missing value, an
    // option given twice, or a number of words outside [minWords, maxWords].
    static CArguments Parse(std::span<const std::string> words, std::span<const OptionSpec> specs,
                            std::size_t minWords, std::size_t maxWords);

    const std::vector<std::string>& Words() const { return words_; }
    bool Has(std::string_view option) const;
    std::optional<std::string> Value(std::string_view option) const;

private:
    std::vector<std::string> words_;
    std::map<std::string, std::string, std::less<>> options_;
};

// A decimal number from minimum to maximum; a usage error naming `what` otherwise.
int ParseNumber(std::string_view text, int minimum, int maximum, std::string_view what);

// "RRGGBB" in hexadecimal, with or without a leading '#'.
Rgb ParseRgb(std::string_view text, std::string_view what);

// "on"/"off" (also yes/no, true/false, 1/0).
bool ParseSwitch(std::string_view text, std::string_view what);

} // namespace tesselix::ctl
