/*
 * Checks how a macro area and key maps are sent to the keyboard so that a write cut short leaves
 * no macro or entry half described. The area goes first under a header that announces no macros,
 * then each key map, preceded where needed by a copy whose split entries are switched off, and the
 * real header goes last. A recording device logs the commands and can be told to fail at a chosen
 * one, which shows both the order and what WriteProgress reports afterwards.
 */
#include "core/keys/WriteOrder.h"

#include "core/keys/MacroAreaCodec.h"
#include "tests/support/RecordingDevice.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <numeric>

namespace tesselix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::uint8_t> Area(std::size_t size) {
    std::vector<std::uint8_t> area(size);
    // Bytes count up from 0x40 and wrap to 0 after 192 of them. The first six therefore differ
    // from the empty header, so a header that was not replaced shows up.
    std::iota(area.begin(), area.end(), std::uint8_t{0x40});
    return area;
}

KeyMapBytes KeyMapOf(std::uint8_t kind) {
    KeyMapBytes keyMap{};
    for (std::size_t at = 0; at < keyMap.size(); at += kKeyMapEntrySize) {
        // Each entry carries its own byte offset, low byte first, as its data: the one at 279
        // (0x117) holds 0x17 and 0x01. An entry that was moved or mixed with another one is then
        // noticed.
        keyMap[at] = kind;
        keyMap[at + 1] = static_cast<std::uint8_t>(at);
        keyMap[at + 2] = static_cast<std::uint8_t>(at >> 8);
    }
    return keyMap;
}

TEST(WriteOrderTest, TheFirstAreaCarriesAnEmptyHeaderOverTheRealBytes) {
    const auto area = Area(200);
    const auto first = MacroAreaWithEmptyHeader(area);
    // The sizes must match before the iterators below step six bytes in and compare the rest.
    ASSERT_EQ(first.size(), area.size());
    EXPECT_THAT(std::vector(first.begin(), first.begin() + 6),
                ElementsAre(0xAA, 0x55, 0x10, 0x00, 0x00, 0x00));
    EXPECT_EQ(DecodeMacroAreaHeader(first)->count, 0);
    EXPECT_TRUE(std::equal(first.begin() + 6, first.end(), area.begin() + 6));
}

// 56-byte pieces and 3-byte entries: the entries at bytes 54, 111, 222 and 279 lie in two
// pieces (168 and 336 are piece starts).
TEST(WriteOrderTest, OnlyEntriesInTwoPiecesLoseTheirKindAndKeepTheirData) {
    const KeyMapBytes keyMap = KeyMapOf(kEntryMacro);
    const KeyMapBytes first = KeyMapWithSharedEntriesCleared(keyMap);
    std::vector<std::size_t> cleared;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const std::size_t at = slot * kKeyMapEntrySize;
        if (first[at] != keyMap[at]) {
            cleared.push_back(slot);
            EXPECT_EQ(first[at], kEntryNone);
        }
        EXPECT_EQ(first[at + 1], keyMap[at + 1]);
        EXPECT_EQ(first[at + 2], keyMap[at + 2]);
    }
    // An entry is split when a multiple of 56 falls inside its three bytes: slot 18 covers bytes
    // 54 to 56 and slot 93 covers 279 to 281, across 280. Their data already arrives with the
    // first pass, so the second only has to switch the kind on.
    EXPECT_THAT(cleared, ElementsAre(18, 37, 74, 93));
}

class SafeOrderTest : public ::testing::Test {
protected:
    // The same progress_ is handed to each call, so WriteInSafeOrder has to reset it; otherwise
    // results of an earlier write would show up in the next.
    int Write(const KeyboardWrite& write) { return WriteInSafeOrder(device_, write, &progress_); }

    test::CRecordingDevice device_;
    WriteProgress progress_;
};

TEST_F(SafeOrderTest, TheRealHeaderGoesLastAndEachKeyMapTwice) {
    const auto area = Area(130);
    const KeyboardWrite write{area, {{2, KeyMapOf(kEntryKeyboard)}, {0, KeyMapOf(kEntryMacro)}}};
    EXPECT_EQ(Write(write), kResultSuccess);
    EXPECT_THAT(device_.CommandNames(),
                ElementsAre("BeginAccess", "WriteMacroArea", "WriteKeyMap(2)", "WriteKeyMap(2)",
                            "WriteKeyMap(0)", "WriteKeyMap(0)", "WriteMacroArea", "EndAccess"));
    EXPECT_EQ(device_.calls[1].bytes, MacroAreaWithEmptyHeader(area));
    const KeyMapBytes cleared = KeyMapWithSharedEntriesCleared(write.keyMaps[0].keyMap);
    EXPECT_THAT(device_.calls[2].bytes, ElementsAreArray(cleared));
    EXPECT_THAT(device_.calls[3].bytes, ElementsAreArray(write.keyMaps[0].keyMap));
    // Only the first 56-byte piece is sent again, since it holds the header and the remaining 74
    // of the 130 bytes are already in place.
    EXPECT_EQ(device_.calls[6].bytes, std::vector(area.begin(), area.begin() + 56));
    EXPECT_TRUE(progress_.macroAreaWritten);
    EXPECT_THAT(progress_.keyMapsWritten, ElementsAre(2, 0));
    EXPECT_THAT(progress_.keyMapsMissing, ::testing::IsEmpty());
}

TEST_F(SafeOrderTest, AKeyMapWithNothingSharedToClearAndASmallAreaGoOnce) {
    const auto area = Area(16);
    // Entries of kind kEntryNone have nothing to switch off, so the cleared copy would equal the
    // real map and is skipped. The area still goes twice, and as 16 bytes fit into one piece, the
    // last write carries all of it.
    EXPECT_EQ(Write({area, {{1, KeyMapOf(kEntryNone)}}}), kResultSuccess);
    EXPECT_THAT(device_.CommandNames(),
                ElementsAre("BeginAccess", "WriteMacroArea", "WriteKeyMap(1)", "WriteMacroArea",
                            "EndAccess"));
    EXPECT_EQ(device_.calls[3].bytes, area);

    // The device keeps adding to its log, so the first write has to be removed before the second
    // is compared.
    device_.calls.clear();
    EXPECT_EQ(Write({std::nullopt, {{1, KeyMapOf(kEntryMacro)}}}), kResultSuccess);
    EXPECT_THAT(device_.CommandNames(),
                ElementsAre("BeginAccess", "WriteKeyMap(1)", "WriteKeyMap(1)", "EndAccess"));
    EXPECT_FALSE(progress_.hasMacroArea);
}

// The first failure ends the writes (the bracket still closes) and the progress names what
// the keyboard took whole.
TEST_F(SafeOrderTest, AFailureStopsTheWriteAndTheProgressSaysWhatArrived) {
    struct Case {
        std::string failing;
        int nth; // which call of that command fails, from 1
        std::size_t writes;
        std::vector<int> written;
        std::vector<int> missing;
        bool areaWritten;
    };
    // A complete run makes six writes: area, map 0 twice, map 1 twice, header. The writes column
    // includes the failing one, so the second write of map 1 gives 5. A map counts as written only
    // after its second pass, and the area only after the real header.
    const Case cases[] = {
        {"WriteMacroArea", 1, 1, {}, {0, 1}, false}, {"WriteKeyMap(0)", 1, 2, {}, {0, 1}, false},
        {"WriteKeyMap(0)", 2, 3, {}, {0, 1}, false}, {"WriteKeyMap(1)", 2, 5, {0}, {1}, false},
        {"WriteMacroArea", 2, 6, {0, 1}, {}, false}, {"", 0, 6, {0, 1}, {}, true},
    };
    const KeyboardWrite write{Area(100), {{0, KeyMapOf(kEntryMacro)}, {1, KeyMapOf(kEntryMacro)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing + " " + std::to_string(c.nth));
        device_.calls.clear();
        // Results set for one case stay in the device, so without this the next case would fail at
        // the wrong command.
        device_.results.clear();
        // Before each write: once n - 1 of the failing command went, the next one fails.
        device_.onWrite = [&] {
            const auto names = device_.CommandNames();
            if (!c.failing.empty() &&
                std::count(names.begin(), names.end(), c.failing) == c.nth - 1) {
                device_.results[c.failing] = kResultKeyboardBusy;
            }
        };
        EXPECT_EQ(Write(write), c.failing.empty() ? kResultSuccess : kResultKeyboardBusy);
        const auto names = device_.CommandNames();
        // The two extra commands are BeginAccess and EndAccess, which are expected even after a
        // failure.
        EXPECT_EQ(names.size(), c.writes + 2) << ::testing::PrintToString(names);
        EXPECT_EQ(names.back(), "EndAccess");
        EXPECT_TRUE(progress_.started);
        EXPECT_EQ(progress_.macroAreaWritten, c.areaWritten);
        EXPECT_THAT(progress_.keyMapsWritten, ElementsAreArray(c.written));
        EXPECT_THAT(progress_.keyMapsMissing, ElementsAreArray(c.missing));
    }
}

} // namespace
} // namespace tesselix
