/*
 * Covers the list of profiles: three onboard rows built from the cache paths, followed by files
 * that are appended. The tests build a list with ForOnboardProfiles, change it through Append,
 * SetChecked and Remove, and compare rows, names and the single check mark. The last one writes
 * the list to an in-memory settings store and reads the entries back by name.
 */
#include "core/profiles/ProfileList.h"

#include "core/base/FileIo.h"
#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

// dir_ has to be declared before places_, whose initialiser uses it; members are built in
// declaration order.
class ProfileListTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    ProfilePlaces places_{dir_ / "QD-731", dir_ / "Skins"};
};

TEST_F(ProfileListTest, OpensWithTheCacheFileOfEachOnboardProfileAndTheActiveOneChecked) {
    // -1 and 3 lie just outside the three profiles and must leave every row unchecked.
    for (const int active : {-1, 0, 2, 3}) {
        const CProfileList list = CProfileList::ForOnboardProfiles(places_, active);
        ASSERT_EQ(list.Count(), 3);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(list.File(row), CachePath(places_, row));
            EXPECT_EQ(list.NameOf(row), "$Profile" + std::to_string(row));
            EXPECT_EQ(list.FolderOf(row), places_.profileFolder.string() + "/");
        }
        EXPECT_EQ(list.Checked(),
                  active >= 0 && active < 3 ? std::optional<int>(active) : std::nullopt)
            << active;
    }
}

// The rows of the onboard profiles are named as the window's profile buttons are; the file
// names on disk stay, and every other file is named by its own name.
TEST_F(ProfileListTest, OnboardProfilesAreShownByTheirButtonsNames) {
    ASSERT_TRUE(WriteFileAtomically(dir_ / LanguageFileName(0x0409),
                                    "[TEXT]\nPROFILE_1=One\nPROFILE_2=Two\nPROFILE_3=Three\n"));
    CMemorySettingsStore languageStore;
    CLocalizedText texts(dir_.Path(), &languageStore, [] { return std::uint16_t{0x0409}; });
    // Installs a pointer to a local object for the whole process, so it is taken out again at the
    // end of the test, before texts is destroyed.
    InstallLocalizedText(&texts);
    CProfileList list = CProfileList::ForOnboardProfiles(places_, 0);
    // The first two names resemble onboard profiles but belong to appended files in another
    // folder, so they are shown by their own names without the extension.
    for (const auto& file : {"$Profile0.tpx", "$Profile3", "Racing.tpx"}) {
        list.Append(dir_ / file);
    }
    const std::string expected[] = {"One", "Two", "Three", "$Profile0", "$Profile3", "Racing"};
    for (int row = 0; row < list.Count(); ++row) {
        EXPECT_EQ(list.DisplayNameOf(row), expected[row]) << row;
    }
    EXPECT_EQ(list.NameOf(0), "$Profile0") << "the file keeps its name";
    InstallLocalizedText(nullptr);
}

TEST_F(ProfileListTest, AtMostOneRowIsCheckedAndOnlyAmongTheKeyboardsThreeProfiles) {
    CProfileList list = CProfileList::ForOnboardProfiles(places_, 0);
    list.Append(dir_ / "a.tpx");
    // The return value tells whether anything changed. Row 3 exists after the append, yet it is
    // refused and the check stays on row 0.
    EXPECT_FALSE(list.SetChecked(3, true)) << "a fourth row names no onboard profile";
    EXPECT_EQ(list.Checked(), 0);
    EXPECT_FALSE(list.SetChecked(0, true)) << "already checked";
    // Checking row 2 takes the check away from row 0 by itself.
    EXPECT_TRUE(list.SetChecked(2, true));
    EXPECT_EQ(list.Checked(), 2);
    EXPECT_FALSE(list.SetChecked(1, false)) << "unchecking an unchecked row changes nothing";
    EXPECT_EQ(list.Checked(), 2);
    EXPECT_TRUE(list.SetChecked(2, false));
    EXPECT_EQ(list.Checked(), std::nullopt);
    EXPECT_FALSE(list.SetChecked(-1, true));
    EXPECT_FALSE(list.SetChecked(7, true));
}

TEST_F(ProfileListTest, RemovingARowTakesItsCheckAlongAndMovesALaterCheckUp) {
    struct Case {
        int checked;
        int removed;
        std::optional<int> checkedAfter;
    };
    // Removing row 0 while row 2 is checked moves the check to row 1; removing row 2 leaves a
    // check on row 0 alone. Row 5 does not exist, so Remove returns false and the list keeps its
    // three rows.
    const Case cases[] = {{1, 1, std::nullopt}, {2, 0, 1}, {0, 2, 0}, {1, 5, 1}};
    for (const auto& c : cases) {
        CProfileList list = CProfileList::ForOnboardProfiles(places_, c.checked);
        EXPECT_EQ(list.Remove(c.removed), c.removed < 3);
        EXPECT_EQ(list.Count(), c.removed < 3 ? 2 : 3);
        EXPECT_EQ(list.Checked(), c.checkedAfter) << c.checked << " " << c.removed;
    }
}

TEST_F(ProfileListTest, TheSettingsKeepEveryRowAsAProfileFilePathAndTheirCount) {
    CProfileList list = CProfileList::ForOnboardProfiles(places_, 1);
    list.Append(dir_ / "backups" / "Gaming.tpx");
    CMemorySettingsStore settings;
    list.WriteTo(settings);
    const std::string folder = places_.profileFolder.string() + "/";
    // PROFILE00 holds the count and the rows follow from PROFILE01, so row 0 is stored one number
    // higher.
    EXPECT_EQ(settings.ReadString("PROFILES", "PROFILE00"), "4");
    // The cache file's path has no extension, but its stored form gets .tpx; a name that already
    // ends in .tpx, as in PROFILE04, does not get a second one.
    EXPECT_EQ(settings.ReadString("PROFILES", "PROFILE01"), folder + "$Profile0.tpx");
    EXPECT_EQ(settings.ReadString("PROFILES", "PROFILE03"), folder + "$Profile2.tpx");
    EXPECT_EQ(settings.ReadString("PROFILES", "PROFILE04"),
              (dir_ / "backups").string() + "/Gaming.tpx");
    EXPECT_EQ(settings.ReadString("PROFILES", "PROFILE05"), std::nullopt);
}

} // namespace
} // namespace tesselix
