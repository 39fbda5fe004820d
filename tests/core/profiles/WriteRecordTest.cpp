#include "core/profiles/WriteRecord.h"

#include "core/base/FileIo.h"
#include "core/keys/MacroAreaCodec.h"
#include "tests/support/RecordingDevice.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>

namespace tesselix {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

KeyMapBytes KeyMapOf(std::uint8_t seed) {
    KeyMapBytes keyMap{};
    std::iota(keyMap.begin(), keyMap.end(), seed);
    return keyMap;
}

std::vector<std::uint8_t> Area(std::size_t size) {
    std::vector<std::uint8_t> area(size, 0x33);
    area[0] = 0xAA;
    area[1] = 0x55;
    area[2] = static_cast<std::uint8_t>(size);
    area[4] = 1;
    return area;
}

TEST(WriteRecordCodecTest, ARecordReadsBackAsWrittenAndAnythingElseIsRefused) {
    const KeyboardWrite write{Area(70), {{2, KeyMapOf(1)}, {0, KeyMapOf(9)}}};
    const auto bytes = EncodeWriteRecord(write);
    EXPECT_EQ(bytes.size(), 9u + 2 * 379 + 70);
    EXPECT_EQ(DecodeWriteRecord(bytes), write);
    const KeyboardWrite keyMapOnly{std::nullopt, {{1, KeyMapOf(4)}}};
    EXPECT_EQ(DecodeWriteRecord(EncodeWriteRecord(keyMapOnly)), keyMapOnly);

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty", [](auto& b) { b.clear(); }},
        {"shorter than its header", [](auto& b) { b.resize(8); }},
        {"another magic", [](auto& b) { b[3] = 'X'; }},
        {"another version", [](auto& b) { b[4] = 2; }},
        {"a byte short", [](auto& b) { b.pop_back(); }},
        {"a byte more", [](auto& b) { b.push_back(0); }},
        {"four key maps", [](auto& b) { b[8] = 4; }},
        {"an area shorter than a header",
         [](auto& b) {
             b[6] = 15;
             b.resize(9 + 2 * 379 + 15);
         }},
        {"an area longer than the file", [](auto& b) { b[7] = 1; }},
        {"profile 3", [](auto& b) { b[9] = 3; }},
        {"a profile twice", [](auto& b) { b[9 + 379] = 2; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto damaged = bytes;
        c.damage(damaged);
        EXPECT_EQ(DecodeWriteRecord(damaged), std::nullopt);
    }
}

class WriteRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EnsureProfileFolder(places_)); }

    void Record(const KeyboardWrite& write) {
        CWriteRecord record(places_);
        record.BeginWrite(write);
        ASSERT_FALSE(record.Failed());
    }
    bool RecordThere() const { return std::filesystem::exists(WriteRecordPath(places_)); }

    // The keyboard holds key map 0 and the area as written, key map 1 not.
    void HoldPartOf(const KeyboardWrite& write) {
        device_.keyMaps[0] = write.keyMaps[0].keyMap;
        device_.keyMaps[1] = KeyMapOf(200);
        device_.macroArea = *write.macroArea;
    }

    test::TempDir dir_;
    ProfilePlaces places_{dir_ / "profiles", dir_ / "skins"};
    test::CRecordingDevice device_;
    const KeyboardWrite write_{Area(90), {{0, KeyMapOf(1)}, {1, KeyMapOf(2)}}};
};

TEST_F(WriteRecordTest, TheRecordStaysUntilAWriteIsComplete) {
    CWriteRecord record(places_);
    record.BeginWrite(write_);
    EXPECT_FALSE(record.Failed());
    const FileRead file = ReadFileIfPresent(WriteRecordPath(places_));
    ASSERT_EQ(file.status, FileReadStatus::Read);
    const auto bytes = EncodeWriteRecord(write_);
    EXPECT_EQ(file.bytes, std::string(bytes.begin(), bytes.end()));
    record.EndWrite(false);
    EXPECT_TRUE(RecordThere());
    record.EndWrite(true);
    EXPECT_FALSE(RecordThere());
}

// A write over an unfinished one keeps what the older one still owes, as long as both go
// with the same macros.
TEST_F(WriteRecordTest, ANewWriteKeepsTheKeyMapsAnUnfinishedOneStillOwes) {
    Record(write_);
    EXPECT_EQ(RecordedWriteState(places_), UnfinishedWriteState::Unfinished);
    const KeyMapWrite newer{1, KeyMapOf(50)};
    Record({write_.macroArea, {newer}});
    EXPECT_EQ(FindUnfinishedWrite(places_, device_).rest,
              (KeyboardWrite{write_.macroArea, {newer, write_.keyMaps[0]}}));

    Record({Area(40), {newer}});
    EXPECT_EQ(FindUnfinishedWrite(places_, device_).rest, (KeyboardWrite{Area(40), {newer}}));
}

TEST_F(WriteRecordTest, NoRecordAsksTheKeyboardNothing) {
    EXPECT_EQ(RecordedWriteState(places_), UnfinishedWriteState::None);
    EXPECT_EQ(FindUnfinishedWrite(places_, device_).state, UnfinishedWriteState::None);
    EXPECT_EQ(FinishUnfinishedWrite(places_, device_), kResultSuccess);
    EXPECT_THAT(device_.calls, IsEmpty());
}

TEST_F(WriteRecordTest, TheComparisonNamesWhatArrivedAndWhatFinishingSends) {
    Record(write_);
    HoldPartOf(write_);
    const UnfinishedWrite found = FindUnfinishedWrite(places_, device_);
    EXPECT_EQ(found.state, UnfinishedWriteState::Unfinished);
    EXPECT_EQ(found.readResult, kResultSuccess);
    EXPECT_TRUE(found.hasMacroArea);
    EXPECT_TRUE(found.macroAreaReached);
    EXPECT_THAT(found.keyMapsReached, ElementsAre(0));
    EXPECT_THAT(found.keyMapsMissing, ElementsAre(1));
    // The area goes again, so that no old key plays from the new list meanwhile.
    EXPECT_EQ(found.rest, (KeyboardWrite{write_.macroArea, {write_.keyMaps[1]}}));

    device_.macroArea = MacroAreaWithEmptyHeader(*write_.macroArea);
    device_.keyMaps[1] = write_.keyMaps[1].keyMap;
    const UnfinishedWrite areaMissing = FindUnfinishedWrite(places_, device_);
    EXPECT_FALSE(areaMissing.macroAreaReached);
    EXPECT_THAT(areaMissing.keyMapsMissing, IsEmpty());
    EXPECT_EQ(areaMissing.rest, (KeyboardWrite{write_.macroArea, {}}));
}

TEST_F(WriteRecordTest, FinishingWritesTheRestInTheSafeOrderAndRemovesTheRecord) {
    Record(write_);
    HoldPartOf(write_);
    EXPECT_EQ(FinishUnfinishedWrite(places_, device_), kResultSuccess);
    EXPECT_FALSE(RecordThere());
    const auto names = device_.CommandNames();
    const std::vector<std::string> writes(std::find(names.begin(), names.end(), "BeginAccess"),
                                          names.end());
    EXPECT_THAT(writes, ElementsAre("BeginAccess", "WriteMacroArea", "WriteKeyMap(1)",
                                    "WriteKeyMap(1)", "WriteMacroArea", "EndAccess"));
    EXPECT_EQ(device_.calls.back().command, "EndAccess");
}

TEST_F(WriteRecordTest, AKeyboardThatHoldsItAllEndsTheRecordWithoutAWrite) {
    Record(write_);
    device_.keyMaps[0] = write_.keyMaps[0].keyMap;
    device_.keyMaps[1] = write_.keyMaps[1].keyMap;
    device_.macroArea = *write_.macroArea;
    EXPECT_EQ(FindUnfinishedWrite(places_, device_).state, UnfinishedWriteState::None);
    EXPECT_FALSE(RecordThere());
}

TEST_F(WriteRecordTest, AFailedReadOrWriteKeepsTheRecord) {
    Record(write_);
    HoldPartOf(write_);
    device_.results = {{"ReadKeyMap(1)", kResultNoValidAnswer}};
    const UnfinishedWrite found = FindUnfinishedWrite(places_, device_);
    EXPECT_EQ(found.state, UnfinishedWriteState::Unfinished);
    EXPECT_EQ(found.readResult, kResultNoValidAnswer);
    EXPECT_THAT(found.keyMapsReached, IsEmpty());
    EXPECT_EQ(found.rest, write_);
    EXPECT_EQ(FinishUnfinishedWrite(places_, device_), kResultNoValidAnswer);
    EXPECT_TRUE(RecordThere());

    device_.results = {{"WriteKeyMap(1)", kResultKeyboardBusy}};
    EXPECT_EQ(FinishUnfinishedWrite(places_, device_), kResultKeyboardBusy);
    EXPECT_TRUE(RecordThere());
}

TEST_F(WriteRecordTest, ADamagedRecordIsToldAndFinishingRemovesIt) {
    ASSERT_TRUE(WriteFileAtomically(WriteRecordPath(places_), std::string_view("TXWR\x01")));
    EXPECT_EQ(RecordedWriteState(places_), UnfinishedWriteState::Damaged);
    EXPECT_EQ(FindUnfinishedWrite(places_, device_).state, UnfinishedWriteState::Damaged);
    EXPECT_EQ(FinishUnfinishedWrite(places_, device_), kResultRecordDamaged);
    EXPECT_FALSE(RecordThere());
    EXPECT_THAT(device_.calls, IsEmpty());
}

} // namespace
} // namespace tesselix
