/*
 * Checks how a locale name becomes a Windows language id, and which of LC_ALL, LC_MESSAGES and
 * LANG supplies that name.
 */
#include "core/base/SystemLanguage.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(SystemLanguage, LocaleNamesGiveWindowsLanguageIds) {
    struct Case {
        const char* locale;
        std::uint16_t id;
    };
    // Encoding and @ suffix do not matter. An unknown region falls back to its language, fr_XX to
    // 0x040C; an unknown language, like an empty name, gives 0x0409.
    const Case cases[] = {
        {"fr_BE.UTF-8", 0x080C}, {"fr_FR", 0x040C},      {"fr_CA.utf8", 0x0C0C},
        {"fr_CH@euro", 0x100C},  {"fr_XX", 0x040C},      {"de_DE.UTF-8", 0x0407},
        {"en_GB.UTF-8", 0x0809}, {"en_US", 0x0409},      {"zh_CN.UTF-8", 0x0804},
        {"zh_SG", 0x1004},       {"zh_TW.Big5", 0x0404}, {"zh_HK", 0x0C04},
        {"zh-tw", 0x0404},       {"ja_JP", 0x0411},      {"C", 0x0409},
        {"POSIX", 0x0409},       {"", 0x0409},           {"xx_YY", 0x0409},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsLanguageIdFromLocale(c.locale), c.id) << c.locale;
    }
}

TEST(SystemLanguage, TheFirstSetLocaleVariableDecides) {
    ::setenv("LC_ALL", "", 1);
    ::setenv("LC_MESSAGES", "fr_BE.UTF-8", 1);
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // An empty LC_ALL counts as not set, so LC_MESSAGES decides, ahead of LANG.
    EXPECT_EQ(SystemDefaultLanguageId(), 0x080C);
    ::setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(SystemDefaultLanguageId(), 0x0404);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // Only LANG is left to decide.
    EXPECT_EQ(SystemDefaultLanguageId(), 0x0407);
}

} // namespace
} // namespace tesselix
