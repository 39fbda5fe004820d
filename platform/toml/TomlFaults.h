#pragma once

#include "platform/toml/TomlNesting.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

namespace tesselix {

// What the readers of our TOML files share: the faults found, each at its line, and the
// checks of single values, in the same words in every file.
class CTomlFaults {
public:
    explicit CTomlFaults(std::vector<TomlFileError>& faults) : faults_(faults) {}

    static std::size_t LineOf(const toml::node& node) { return node.source().begin.line; }

    void Error(std::size_t line, std::string message) {
        faults_.push_back({line, std::move(message)});
    }

    // The text parsed within ParseBoundedToml's bounds; nothing, and the fault noted, when
    // it is not within them or does not parse.
    std::optional<toml::table> Parse(std::string_view text, std::size_t maxBytes,
                                     std::string_view what);

    // An integer from minimum to maximum; otherwise `complaint` is noted at its line.
    std::optional<int> IntegerIn(const toml::node& node, int minimum, int maximum,
                                 std::string_view complaint);
    // "`what` must be a number from MIN to MAX" for anything else.
    std::optional<int> Integer(const toml::node& node, int minimum, int maximum,
                               std::string_view what);
    // "`what` must be true or false" for anything else.
    std::optional<bool> Boolean(const toml::node& node, std::string_view what);

    // The faults in the order of their lines (a reader finds them table by table).
    void SortByLine();

private:
    std::vector<TomlFileError>& faults_;
};

} // namespace tesselix
