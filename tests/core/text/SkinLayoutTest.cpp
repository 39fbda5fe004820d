/*
 * Tests how a skin's layout file turns into rectangles, picture paths and a link. ParseSkinRect is
 * tried first on bare strings; after that CSkinLayout is built from parsed INI text and a skin
 * folder, and its getters are compared with what the sections hold. Defaults and length limits
 * matter throughout, as a short or cut value still gives a usable result. The last test covers the
 * functions that form key names from numbers.
 */
#include "core/text/SkinLayout.h"

#include <climits>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

// Reading works like sscanf with "%d,%d,%d,%d": blanks are skipped before a number but not before
// a comma, and the first mismatch ends it. In "10 ,20,30,40" the blank meets the expected comma,
// so 10 alone is kept.
TEST(SkinRectParse, ReadsLikeFourDecimalConversions) {
    struct Case {
        const char* text;
        SkinRect expected;
    };
    // Text after the fourth number is ignored, and numbers outside the range of int stop at its
    // limits: 2147483648 is one too large and reads as INT_MAX.
    const Case cases[] = {
        {"10,20,30,40", {10, 20, 30, 40}},
        {" 10,\t20, 30,  40 trailing", {10, 20, 30, 40}},
        {"-5,+6,7,8,9", {-5, 6, 7, 8}},
        {"1,1,1,1,x", {1, 1, 1, 1}},
        // Fewer than four numbers: what was read is used, the rest stays 1.
        {"10,20", {10, 20, 1, 1}},
        {"10,20,30", {10, 20, 30, 1}},
        {"10,20,30,", {10, 20, 30, 1}},
        {"10 ,20,30,40", {10, 1, 1, 1}},
        {"10,,30,40", {10, 1, 1, 1}},
        {"10,20,-,40", {10, 20, 1, 1}},
        {"", kMissingSkinRect},
        {"left,top", kMissingSkinRect},
        {"99999999999,-99999999999,2147483648,0", {INT_MAX, INT_MIN, INT_MAX, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseSkinRect(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(SkinLayoutRead, RectanglesComeFromTheirSectionsAndMissingKeysReadAsOneByOne) {
    const CSkinLayout layout(CIniFile::Parse("[buttoninfo]\n"
                                             "Key_01E = 12,34,56,78\n"
                                             "KEY_01E=1,2,3,4\n"
                                             "SHORT=5,6\n"
                                             "[BUTTONINFO2]\n"
                                             "UP_ARROW_LEFT1=200,10,24,24\n"),
                             "/skins");
    // The names differ in case, so both lines name the same key and the first one wins.
    EXPECT_EQ(layout.ControlRect("KEY_01E"), (SkinRect{12, 34, 56, 78}));
    EXPECT_EQ(layout.ControlRect("SHORT"), (SkinRect{5, 6, 1, 1}));
    EXPECT_EQ(layout.ControlRect("FUNC_G1"), kMissingSkinRect);
    // ControlRect reads BUTTONINFO and FaceRect reads BUTTONINFO2; a key in one section is not
    // found through the other.
    EXPECT_EQ(layout.ControlRect("UP_ARROW_LEFT1"), kMissingSkinRect);
    EXPECT_EQ(layout.FaceRect("up_arrow_left1"), (SkinRect{200, 10, 24, 24}));
    EXPECT_EQ(layout.FaceRect("KEY_01E"), kMissingSkinRect);
}

TEST(SkinLayoutRead, RectanglesAreCutAtTheBufferLength) {
    // 9 + padding + 2 characters: the last number survives only within 259 characters.
    const std::string fits = "10,20,30," + std::string(248, ' ') + "40";
    // One more blank makes 9 + 249 + 2 = 260 characters. The final 0 is dropped and 40 turns into
    // 4, which still parses as a number.
    const std::string cut = "10,20,30," + std::string(249, ' ') + "40";
    const CSkinLayout layout(CIniFile::Parse("[BUTTONINFO]\nFITS=" + fits + "\nCUT=" + cut + "\n"),
                             "/skins");
    EXPECT_EQ(layout.ControlRect("FITS"), (SkinRect{10, 20, 30, 40}));
    EXPECT_EQ(layout.ControlRect("CUT"), (SkinRect{10, 20, 30, 4}));
}

TEST(SkinLayoutRead, ScreenPicturesJoinTheSkinFolderAndTheMaskDefaultsToTheBackground) {
    const CSkinLayout withMask(
        CIniFile::Parse("[SCREEN]\nMain=back.jpg\nMask=mask.png\nLink=https://example.test/\n"),
        "/opt/tesselix/Skins");
    EXPECT_EQ(withMask.BackgroundPath(), std::filesystem::path("/opt/tesselix/Skins/back.jpg"));
    EXPECT_EQ(withMask.MaskPath(), std::filesystem::path("/opt/tesselix/Skins/mask.png"));
    // The argument is the fallback for a layout without a Link; here the file's own value takes
    // its place.
    EXPECT_EQ(withMask.Link("https://default.test/"), "https://example.test/");

    const CSkinLayout withoutMask(CIniFile::Parse("[SCREEN]\nMain=back.jpg\n"), "/skins");
    // Without a Mask key the path is the same as the background's.
    EXPECT_EQ(withoutMask.MaskPath(), std::filesystem::path("/skins/back.jpg"));
    EXPECT_EQ(withoutMask.Link("https://default.test/"), "https://default.test/");
}

TEST(SkinLayoutRead, ScreenValuesAreCutAt2046AndTheLinkAt259Characters) {
    // Both texts exceed their limits, so each result shows where its own cut falls.
    const std::string longName(3000, 'n');
    const std::string longLink(400, 'l');
    const CSkinLayout layout(
        CIniFile::Parse("[SCREEN]\nMain=" + longName + "\nLink=" + longLink + "\n"), "/skins");
    EXPECT_EQ(layout.BackgroundPath().filename().string(), std::string(2046, 'n'));
    // The mask falls back to Main here and is cut at the same 2046 characters.
    EXPECT_EQ(layout.MaskPath().filename().string(), std::string(2046, 'n'));
    EXPECT_EQ(layout.Link(""), std::string(259, 'l'));
}

TEST(SkinKeyNames, AreFormedFromTheirNumbers) {
    // The number is written as three upper-case hexadecimal digits: 30 is 0x1E and becomes 01E,
    // 183 is 0xB7 and becomes 0B7.
    EXPECT_EQ(KeyButtonSkinKey(30), "KEY_01E");
    EXPECT_EQ(KeyButtonSkinKey(183), "KEY_0B7");
    EXPECT_EQ(GButtonSkinKey(9), "FUNC_G9");
    EXPECT_EQ(ArrowFaceSkinKey("DOWN_ARROW_RIGHT", 2), "DOWN_ARROW_RIGHT2");
}

} // namespace
} // namespace tesselix
