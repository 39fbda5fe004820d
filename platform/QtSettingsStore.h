#pragma once

#include "core/base/Settings.h"

#include <QSettings>
#include <cstdint>
#include <memory>

namespace tesselix {

// A per-user settings store kept by QSettings (the registry on Windows, an INI file
// under the user's configuration folder elsewhere). The file is kept private to the user
// (0600), however it existed before. Qt reads a settings file whole as it opens it, so a
// file longer than `maxBytes` (many times what the program writes into it) ends the
// program with a reason that names it (EndProgramWithProblem) before it is read.
class CQtSettingsStore final : public CSettingsStore {
public:
    CQtSettingsStore(std::string_view organisation, std::string_view application,
                     std::uintmax_t maxBytes);

    std::optional<std::uint32_t> ReadDword(std::string_view section,
                                           std::string_view name) const override;
    void WriteDword(std::string_view section, std::string_view name, std::uint32_t value) override;
    std::optional<std::string> ReadString(std::string_view section,
                                          std::string_view name) const override;
    void WriteString(std::string_view section, std::string_view name,
                     std::string_view value) override;

private:
    void KeepPrivate();

    mutable QSettings settings_;
};

// The program's settings ("PROFILES" and the rest) and the store of the language choice.
std::unique_ptr<CSettingsStore> OpenProgramSettings();
std::unique_ptr<CSettingsStore> OpenLanguageStore();

} // namespace tesselix
