#pragma once

#include "core/base/FileIo.h"
#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tesselix::test {

#ifdef TESSELIX_SOURCE_DIR
// The program's own language files.
inline std::filesystem::path ProgramLanguageFolder() {
    return std::filesystem::path(TESSELIX_SOURCE_DIR) / "resources" / "lang";
}
#endif

// Language files installed as the process's texts for the lifetime of the object: those of
// the test's own making (WriteTextSection), or those of a folder such as the program's own.
// English is chosen first; SwitchLanguage changes the stored choice as the user's language
// setting does.
class ScopedTexts {
public:
    ScopedTexts() : ScopedTexts(std::filesystem::path()) {}
    explicit ScopedTexts(const std::filesystem::path& folder)
        : texts_(folder.empty() ? dir_.Path() : folder, &languageStore_,
                 [] { return std::uint16_t{0x0409}; }) {
        InstallLocalizedText(&texts_);
    }
    ~ScopedTexts() { InstallLocalizedText(nullptr); }
    ScopedTexts(const ScopedTexts&) = delete;
    ScopedTexts& operator=(const ScopedTexts&) = delete;

    // Writes the [TEXT] section of a language; `lines` holds "KEY=value" lines.
    void WriteTextSection(std::uint16_t languageId, const std::string& lines) {
        WriteFileAtomically(dir_ / LanguageFileName(languageId), "[TEXT]\n" + lines);
    }
    void SwitchLanguage(std::uint16_t languageId) {
        languageStore_.WriteDword("", kLanguageIdValue, languageId);
    }

private:
    TempDir dir_;
    CMemorySettingsStore languageStore_;
    CLocalizedText texts_;
};

} // namespace tesselix::test
