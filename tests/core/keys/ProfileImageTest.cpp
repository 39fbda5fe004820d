/*
 * Pins the byte layout of a profile image, the starting contents of its key areas and the size
 * accounting of the text table. The layout tests go through Encoded, so positions are checked on
 * flat bytes rather than on the struct. Hand-built values fix where a part lands, and random bytes
 * then show that decoding followed by encoding loses nothing. The text table test is one running
 * sequence in which the expected totals build on the calls before them.
 */
#include "core/keys/ProfileImage.h"

#include "tests/support/RandomConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tesselix {
namespace {

using ::testing::ElementsAre;

std::vector<std::uint8_t> Encoded(const ProfileImage& image) {
    std::vector<std::uint8_t> bytes(kProfileImageSize);
    // The fixed-extent span requires the vector to hold exactly kProfileImageSize bytes; another
    // size would be undefined behaviour.
    EncodeProfileImage(image, std::span<std::uint8_t, kProfileImageSize>(bytes));
    return bytes;
}

TEST(ProfileImageTest, KeyRecordsAreSixteenLittleEndianBytesInFieldOrder) {
    // Two 16-bit and three 32-bit fields fill the record, and no byte value repeats, so a swapped
    // field or byte order shows up.
    const KeyRecord record{0x0102, 0x0304, 0x05060708, 0x090A0B0C, 0x0D0E0F10};
    std::array<std::uint8_t, kKeyRecordSize> bytes{};
    EncodeKeyRecord(record, bytes);
    EXPECT_THAT(bytes, ElementsAre(0x02, 0x01, 0x04, 0x03, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B, 0x0A,
                                   0x09, 0x10, 0x0F, 0x0E, 0x0D));
    EXPECT_EQ(DecodeKeyRecord(bytes), record);
}

TEST(ProfileImageTest, RecordsSitAfterTheHeaderAreaByAreaAndKeyIndex) {
    auto image = std::make_unique<ProfileImage>();
    image->headerArea[0] = 0x46;
    image->headerArea[63] = 0x99;
    image->areas[2][273] = {kKeyKindMacro, 0x1309, 7, 1, 0};
    image->areas[3][511].reserved = 0xAABBCCDD;
    const auto bytes = Encoded(*image);

    EXPECT_EQ(bytes[0], 0x46);
    EXPECT_EQ(bytes[63], 0x99);
    // 64 header bytes, then two full areas and 273 records: 64 + 1297 * 16 = 20816.
    const std::size_t record = 64 + (2 * 512 + 273) * 16;
    EXPECT_THAT(std::vector(bytes.begin() + record, bytes.begin() + record + 8),
                ElementsAre(0x04, 0x00, 0x09, 0x13, 0x07, 0x00, 0x00, 0x00));
    EXPECT_THAT(std::vector(bytes.end() - 4, bytes.end()), ElementsAre(0xDD, 0xCC, 0xBB, 0xAA));
}

TEST(ProfileImageTest, AnyImageBytesGoBackUnchanged) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        test::RandomConfiguration random(seed);
        const auto bytes = random.Bytes(kProfileImageSize);
        auto image = std::make_unique<ProfileImage>();
        DecodeProfileImage(std::span<const std::uint8_t, kProfileImageSize>(bytes), *image);
        EXPECT_EQ(Encoded(*image), bytes) << "seed " << seed;
    }
}

TEST(ProfileImageTest, AFreshImageCarriesOnlyTheGCodesOfAreaZero) {
    auto image = std::make_unique<ProfileImage>();
    image->headerArea.fill(0x5A);
    for (auto& area : image->areas) {
        area.fill({kKeyKindKey, 1, 2, 3, 4});
    }
    ResetKeyAreas(*image);

    EXPECT_EQ(image->headerArea[10], 0x5A);
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            std::uint16_t aux = 0;
            if (area == 0 && index >= 256 && index <= 264) {
                // Indexes 256 to 264 expect 0x0301 to 0x0309, and 265 to 273 expect 0x1301 to
                // 0x1309.
                aux = static_cast<std::uint16_t>(0x0301 + (index - 256));
            } else if (area == 0 && index >= 265 && index <= 273) {
                aux = static_cast<std::uint16_t>(0x1301 + (index - 265));
            }
            ASSERT_EQ(image->areas[area][index], (KeyRecord{0, aux, 0, 0, 0}))
                << area << "/" << index;
        }
    }
}

TEST(ProfileImageTest, TheTextTableKeepsEachSizeWithTerminatorAndTheirTotal) {
    CKeyTextTable texts;
    EXPECT_EQ(CKeyTextTable::EntryOf(3, 511), 2047u);
    texts.Set(CKeyTextTable::EntryOf(0, 30), u"abc");
    // Two bytes per UTF-16 unit, terminator included: (3 + 1) * 2 = 8.
    EXPECT_EQ(texts.At(30).sizeBytes, 8u);
    EXPECT_EQ(texts.TotalBytes(), 8u);
    texts.Set(2047, u"/usr/bin/x");
    EXPECT_EQ(texts.TotalBytes(), 8u + 22u);
    // The explicit length carries the embedded zero into the string. Replacing the entry swaps its
    // 8 counted bytes for (2 + 1) * 2 = 6.
    texts.Set(30, std::u16string(u"de\0fg", 5)); // a text ends at its first zero
    EXPECT_EQ(texts.At(30).text, u"de");
    EXPECT_EQ(texts.TotalBytes(), 6u + 22u);
    // One past the last entry: the call must neither store the text nor change the total.
    texts.Set(2048, u"outside");
    EXPECT_EQ(texts.At(2048).sizeBytes, 0u);
    texts.Clear(2047);
    EXPECT_EQ(texts.TotalBytes(), 6u);
    texts.Release();
    EXPECT_EQ(texts.TotalBytes(), 0u);
    EXPECT_EQ(texts.At(30), CKeyTextTable::Entry{});
}

} // namespace
} // namespace tesselix
