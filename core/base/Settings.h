#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix {

// Names of the per-user stores. The program's settings keep their values in section
// "PROFILES"; the language choice lives in a store of its own.
inline constexpr std::string_view kSettingsOrganisation = "Tesselix_Morvane";
inline constexpr std::string_view kSettingsApplication = "LUMEN-Q610";
inline constexpr std::string_view kProfilesSection = "PROFILES";
inline constexpr std::string_view kLanguageStoreName = "QD-731";
inline constexpr std::string_view kLanguageIdValue = "dwLanguageId";

// A per-user store of named values, grouped in sections (an empty section is the top
// level). Writes that fail are silent, like the stores they stand for.
class CSettingsStore {
public:
    virtual ~CSettingsStore() = default;

    // Nothing when the value is missing or is not a 32-bit unsigned number.
    virtual std::optional<std::uint32_t> ReadDword(std::string_view section,
                                                   std::string_view name) const = 0;
    virtual void WriteDword(std::string_view section, std::string_view name,
                            std::uint32_t value) = 0;
    virtual std::optional<std::string> ReadString(std::string_view section,
                                                  std::string_view name) const = 0;
    virtual void WriteString(std::string_view section, std::string_view name,
                             std::string_view value) = 0;
};

// Keeps values in memory: for tests and for front ends that must not touch the user's
// stored settings.
class CMemorySettingsStore final : public CSettingsStore {
public:
    std::optional<std::uint32_t> ReadDword(std::string_view section,
                                           std::string_view name) const override;
    void WriteDword(std::string_view section, std::string_view name, std::uint32_t value) override;
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view name) const override;
    void WriteString(std::string_view section, std::string_view name,
                     std::string_view value) override;

private:
    std::map<std::string, std::string> values_;
};

// The decimal text of a 32-bit unsigned number, as stores that keep text hold it.
std::optional<std::uint32_t> ParseDword(std::string_view text);

} // namespace tesselix
