#pragma once

#include "core/base/FileIo.h"
#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>

namespace tesselix::test {

// Language files of the test's own making, installed as the process's texts for the
// lifetime of the object. English is chosen first; SwitchLanguage changes the stored choice
// as the user's language setting does.
class ScopedTexts {
public:
    ScopedTexts() { InstallLocalizedText(&texts_); }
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
    CLocalizedText texts_{dir_.Path(), &languageStore_, [] { return std::uint16_t{0x0409}; }};
};

} // namespace tesselix::test
