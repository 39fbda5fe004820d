#pragma once

#include "core/base/Settings.h"
#include "core/text/Text.h"

#include <filesystem>

namespace tesselix::test {

// The program's English language file installed for the life of the object, so that keys
// read by their English names.
class EnglishText {
public:
    EnglishText() { InstallLocalizedText(&texts_); }
    ~EnglishText() { InstallLocalizedText(nullptr); }
    EnglishText(const EnglishText&) = delete;
    EnglishText& operator=(const EnglishText&) = delete;

private:
    CMemorySettingsStore store_;
    CLocalizedText texts_{std::filesystem::path(TESSELIX_SOURCE_DIR) / "resources" / "lang",
                          &store_, [] { return std::uint16_t{0x0409}; }};
};

} // namespace tesselix::test
