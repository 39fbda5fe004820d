/*
 * Checks the language files in the source tree against a list of required keys and against the
 * English file, then checks their bytes as UTF-8. A missing, empty or overlong text, or one whose
 * placeholders differ from the English, fails with its file and key named.
 */
#include "core/base/FileIo.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <gtest/gtest.h>
#include <sstream>

namespace tesselix {
namespace {

const std::filesystem::path kLanguageFolder =
    std::filesystem::path(TESSELIX_SOURCE_DIR) / "resources" / "lang";

struct RequiredKey {
    std::string section;
    std::string key;
};

// Splits each line at its first slash into section and key, and skips lines without one; TEXT/A/B
// would give section TEXT and key A/B. A list that cannot be read yields no keys, which the size
// check in the test turns into a failure.
std::vector<RequiredKey> RequiredKeys() {
    const auto list = ReadWholeFile(std::filesystem::path(TESSELIX_SOURCE_DIR) / "tests" / "core" /
                                    "text" / "data" / "required_text_keys.txt");
    std::vector<RequiredKey> keys;
    std::istringstream lines(list.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos) {
            keys.push_back({line.substr(0, slash), line.substr(slash + 1)});
        }
    }
    return keys;
}

TEST(LanguageFiles, EveryLanguageHasEveryKeyWithTheEnglishPlaceholders) {
    const auto required = RequiredKeys();
    ASSERT_GT(required.size(), 250u);
    const auto english =
        CIniFile::Load(kLanguageFolder / LanguageFileName(0x0409), kMaxLanguageFileBytes);
    for (const auto id : kSupportedLanguageIds) {
        const auto path = kLanguageFolder / LanguageFileName(id);
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        const auto file = CIniFile::Load(path, kMaxLanguageFileBytes);
        for (const auto& [section, key] : required) {
            const auto value = file.Find(section, key);
            if (!value) {
                ADD_FAILURE() << path.filename() << " lacks " << section << "/" << key;
                continue;
            }
            EXPECT_FALSE(value->empty()) << path.filename() << " " << section << "/" << key;
            // Cutting must change nothing: 259 characters is where lookups cut by default, so a
            // longer text would lose its end.
            EXPECT_EQ(CutToCharacters(*value, 259), *value)
                << path.filename() << " " << section << "/" << key << " is longer than 259";
            EXPECT_EQ(PlaceholderConversions(*value),
                      PlaceholderConversions(english.Find(section, key).value_or("")))
                << path.filename() << " " << section << "/" << key;
        }
    }
}

TEST(LanguageFiles, AreValidUtf8WithoutByteOrderMark) {
    for (const auto id : kSupportedLanguageIds) {
        const auto bytes = ReadWholeFile(kLanguageFolder / LanguageFileName(id)).value_or("");
        ASSERT_FALSE(bytes.empty()) << LanguageFileName(id);
        EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << LanguageFileName(id);
        std::size_t at = 0;
        while (at < bytes.size()) {
            const auto lead = static_cast<unsigned char>(bytes[at]);
            // The lead byte gives the sequence length: 0xC3 means 2, 0xE4 means 3. Bytes from 0x80
            // to 0xC1 cannot start a character and give 0, which has to stop the test, since the
            // loop would otherwise never advance.
            const std::size_t length = lead < 0x80    ? 1
                                       : lead >= 0xF0 ? 4
                                       : lead >= 0xE0 ? 3
                                       : lead >= 0xC2 ? 2
                                                      : 0;
            ASSERT_NE(length, 0u) << LanguageFileName(id) << " byte " << at;
            // Checked before the following bytes are read, so a sequence cut off at the end of the
            // file is not read past it.
            ASSERT_LE(at + length, bytes.size()) << LanguageFileName(id);
            for (std::size_t i = 1; i < length; ++i) {
                ASSERT_EQ(static_cast<unsigned char>(bytes[at + i]) & 0xC0, 0x80)
                    << LanguageFileName(id) << " byte " << at + i;
            }
            at += length;
        }
    }
}

} // namespace
} // namespace tesselix
