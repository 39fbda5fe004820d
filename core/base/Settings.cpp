/*
 * Keeps settings as text in one map keyed by section and name. Numbers go through the string
 * methods as decimal digits, so a stored number can also be read as text, and digits stored as
 * text can be read as a number.
 */
#include "core/base/Settings.h"

#include <charconv>

namespace tesselix {

namespace {

// An empty section still adds the slash: name "x" at the top level has the key "/x".
std::string ValueName(std::string_view section, std::string_view name) {
    return std::string(section) + '/' + std::string(name);
}

} // namespace

std::optional<std::uint32_t> ParseDword(std::string_view text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first non-digit, so "12a" fails on stop != end; a sign, a leading
    // space or 4294967296 sets the error instead.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> CMemorySettingsStore::ReadDword(std::string_view section,
                                                             std::string_view name) const {
    const auto text = ReadString(section, name);
    return text ? ParseDword(*text) : std::nullopt;
}

void CMemorySettingsStore::WriteDword(std::string_view section, std::string_view name,
                                      std::uint32_t value) {
    WriteString(section, name, std::to_string(value));
}

std::optional<std::string> CMemorySettingsStore::ReadString(std::string_view section,
                                                            std::string_view name) const {
    const auto found = values_.find(ValueName(section, name));
    return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void CMemorySettingsStore::WriteString(std::string_view section, std::string_view name,
                                       std::string_view value) {
    values_[ValueName(section, name)] = std::string(value);
}

} // namespace tesselix
