#include "core/profiles/ProfileFolder.h"

#include "core/base/FileIo.h"
#include "core/text/IniFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <vector>

namespace tesselix {
namespace {

// The same name pattern serves both sides: numbers 0 to 2 are the profiles' files, and number 3 in
// the skin folder is the template they are copied from.
std::filesystem::path LightingFile(const std::filesystem::path& folder, int number) {
    return folder / ("UserDengColor_" + std::to_string(number) + ".userd");
}

TEST(ProfileFolder, AFreshFolderIsSeededWithTheTemplateAndAnExistingOneIsLeftAlone) {
    test::TempDir dir;
    const ProfilePlaces places{dir / "local" / "QD-731", dir / "Skins"};
    // The explicit length keeps the bytes after the embedded NUL, where a plain C string would
    // end. 25 written bytes and the literal's own terminator make 26, so a copy made as text would
    // show up as a difference.
    const std::string lightingTemplate("[PRESENTMODE]\r\nmode=2\r\n\0\xFF", 26);
    std::filesystem::create_directories(places.skinFolder);
    ASSERT_TRUE(WriteFileAtomically(LightingFile(places.skinFolder, 3), lightingTemplate));

    ASSERT_TRUE(EnsureProfileFolder(places));
    for (int profile = 0; profile < 3; ++profile) {
        EXPECT_EQ(ReadWholeFile(LightingFile(places.profileFolder, profile)), lightingTemplate);
    }
    // The template's own number must not appear among the profiles.
    EXPECT_FALSE(std::filesystem::exists(LightingFile(places.profileFolder, 3)));

    ASSERT_TRUE(WriteFileAtomically(LightingFile(places.profileFolder, 0), "painted"));
    // One file is changed and another removed, so the second call shows that an existing folder is
    // neither overwritten nor topped up: profile 1 stays absent.
    std::filesystem::remove(LightingFile(places.profileFolder, 1));
    ASSERT_TRUE(EnsureProfileFolder(places));
    EXPECT_EQ(ReadWholeFile(LightingFile(places.profileFolder, 0)), "painted");
    EXPECT_FALSE(std::filesystem::exists(LightingFile(places.profileFolder, 1)));
}

TEST(ProfileFolder, WithoutATemplateTheLightingFilesStartEmpty) {
    test::TempDir dir;
    // The skin folder is never created here, and seeding must still succeed with three empty
    // files.
    const ProfilePlaces places{dir / "QD-731", dir / "no-skins"};
    ASSERT_TRUE(EnsureProfileFolder(places));
    for (int profile = 0; profile < 3; ++profile) {
        EXPECT_EQ(ReadWholeFile(LightingFile(places.profileFolder, profile)), "");
    }
}

TEST(ProfileFolder, AFolderThatCannotBeCreatedIsReported) {
    test::TempDir dir;
    ASSERT_TRUE(WriteFileAtomically(dir / "file", "in the way"));
    // A regular file stands where a parent folder would be needed, so no folder can be made below
    // it.
    EXPECT_FALSE(EnsureProfileFolder({dir / "file" / "QD-731", dir.Path()}));
}

TEST(ProfileFolder, CachePathsNameTheThreeProfilesOnly) {
    test::TempDir dir;
    const ProfilePlaces places{dir / "QD-731", dir.Path()};
    EXPECT_EQ(CachePath(places, 0), places.profileFolder / "$Profile0");
    // Nothing in this test calls EnsureProfileFolder, so the folder is there because CachePath
    // made it.
    EXPECT_TRUE(std::filesystem::is_directory(places.profileFolder));
    EXPECT_EQ(CachePath(places, 2), places.profileFolder / "$Profile2");
    // Numbers just outside 0 to 2 give an empty path, which callers can test for.
    EXPECT_EQ(CachePath(places, -1), std::filesystem::path());
    EXPECT_EQ(CachePath(places, 3), std::filesystem::path());
}

// Splits at commas, so "255,0,16,1" gives four numbers and an empty text gives none. A part that
// does not begin with a number makes std::stoi throw, which fails the test.
std::vector<int> Numbers(const std::string& text) {
    std::vector<int> numbers;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        numbers.push_back(std::stoi(part));
    }
    return numbers;
}

// Accepts more than three numbers, because key entries carry a flag after their colour.
bool IsColour(const std::vector<int>& numbers) {
    return numbers.size() >= 3 && numbers[0] >= 0 && numbers[0] <= 255 && numbers[1] >= 0 &&
           numbers[1] <= 255 && numbers[2] >= 0 && numbers[2] <= 255;
}

// The shipped template is what every new user's lighting starts from: ten named modes
// with a colour for every key slot, keys that follow the base colour showing it.
TEST(ProfileFolder, TheShippedTemplateHoldsTenCompleteUserModes) {
    test::TempDir dir;
    const ProfilePlaces places{dir / "QD-731",
                               std::filesystem::path(TESSELIX_SOURCE_DIR) / "resources" / "skin"};
    ASSERT_TRUE(EnsureProfileFolder(places));
    const CIniFile file =
        CIniFile::Load(LightingFile(places.profileFolder, 0), kMaxUserLightingFileBytes);

    const int mode = file.GetInt("PRESENTMODE", "mode", -1);
    EXPECT_TRUE(mode >= 0 && mode <= 9);
    std::set<std::string> names;
    for (int m = 0; m < 10; ++m) {
        names.insert(file.GetString("MODENAME", std::to_string(m), ""));
        const std::string section = "Mode" + std::to_string(m);
        SCOPED_TRACE(section);
        const std::vector<int> base = Numbers(file.GetString(section, "jcolor", ""));
        EXPECT_TRUE(IsColour(base));
        EXPECT_TRUE(IsColour(Numbers(file.GetString(section, "color", ""))));
        EXPECT_EQ(file.GetInt(section, "tool", -1), 0);

        std::set<int> slots;
        for (const std::string& key : file.Keys(section)) {
            if (key == "tool" || key == "jcolor" || key == "color") {
                continue;
            }
            const int slot = std::stoi(key);
            EXPECT_TRUE(slot >= 0 && slot < 126) << key;
            slots.insert(slot);
            const std::vector<int> entry = Numbers(file.GetString(section, key, ""));
            ASSERT_EQ(entry.size(), 4u) << key;
            EXPECT_TRUE(IsColour(entry)) << key;
            EXPECT_TRUE(entry[3] == 0 || entry[3] == 1) << key;
            if (entry[3] == 1) {
                EXPECT_EQ(std::vector<int>(entry.begin(), entry.begin() + 3), base) << key;
            }
        }
        EXPECT_EQ(slots.size(), 106u); // 105 key buttons and the G keys' slot 125
        EXPECT_TRUE(slots.contains(44) && slots.contains(116) && slots.contains(125));
    }
    names.erase("");
    EXPECT_EQ(names.size(), 10u);
}

} // namespace
} // namespace tesselix
