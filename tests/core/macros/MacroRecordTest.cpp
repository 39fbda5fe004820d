/*
 * Pins the byte layout of a macro record and the limits on its name and action count. Encoded
 * turns a record into bytes, so the layout is checked both ways: known fields at fixed offsets,
 * then arbitrary bytes decoded and encoded again. The remaining tests work on the record in
 * memory, where long names are cut and an oversized action count is capped when read.
 */
#include "core/macros/MacroRecord.h"

#include "core/base/LittleEndian.h"
#include "tests/support/RandomConfiguration.h"

#include <gtest/gtest.h>
#include <vector>

namespace tesselix {
namespace {

std::vector<std::uint8_t> Encoded(const MacroRecord& record) {
    std::vector<std::uint8_t> bytes(kMacroRecordSize);
    EncodeMacroRecord(record, std::span<std::uint8_t, kMacroRecordSize>(bytes));
    return bytes;
}

TEST(MacroRecordTest, EveryFieldSitsAtItsOffsetLittleEndian) {
    auto record = std::make_unique<MacroRecord>();
    record->name[0] = u'A';
    record->name[249] = 0xBEEF; // a field read from a file may lack its terminator
    record->cycles = 0x11;
    record->reserved501 = 0x22;
    record->isNew = 0x3344;
    record->reserved504 = 0x5566;
    record->number = 0x7788;
    record->actionCount = 0x99AA;
    record->reserved510 = 0xBBCC;
    // The first and last slots pin both ends of the array: at 8 bytes per action from offset 512,
    // slot 1999 starts at 512 + 1999 * 8 = 16504.
    record->actions[0] = {0x01020304, 0x0506, 0x0708};
    record->actions[1999] = {0xA1A2A3A4, 0xA5A6, 0xA7A8};

    const auto bytes = Encoded(*record);
    struct Field {
        std::size_t offset;
        std::size_t width;
        std::uint32_t value;
    };
    const Field fields[] = {
        {0, 2, u'A'},           {498, 2, 0xBEEF},     {500, 1, 0x11},     {501, 1, 0x22},
        {502, 2, 0x3344},       {504, 2, 0x5566},     {506, 2, 0x7788},   {508, 2, 0x99AA},
        {510, 2, 0xBBCC},       {512, 4, 0x01020304}, {516, 2, 0x0506},   {518, 2, 0x0708},
        {16504, 4, 0xA1A2A3A4}, {16508, 2, 0xA5A6},   {16510, 2, 0xA7A8},
    };
    for (const auto& field : fields) {
        const std::uint32_t actual = field.width == 1   ? bytes[field.offset]
                                     : field.width == 2 ? ReadLe16(bytes, field.offset)
                                                        : ReadLe32(bytes, field.offset);
        EXPECT_EQ(actual, field.value) << "offset " << field.offset;
    }

    auto decoded = std::make_unique<MacroRecord>();
    DecodeMacroRecord(std::span<const std::uint8_t, kMacroRecordSize>(bytes), *decoded);
    EXPECT_EQ(*decoded, *record);
}

TEST(MacroRecordTest, AnyBytesGoBackUnchanged) {
    for (std::uint32_t seed = 1; seed <= 5; ++seed) {
        test::RandomConfiguration random(seed);
        // Random bytes can hold an unterminated name or a count above 2000. Decoding must keep
        // such values as they are, or encoding could not give the same bytes back.
        const auto bytes = random.Bytes(kMacroRecordSize);
        auto record = std::make_unique<MacroRecord>();
        DecodeMacroRecord(std::span<const std::uint8_t, kMacroRecordSize>(bytes), *record);
        EXPECT_EQ(Encoded(*record), bytes) << "seed " << seed;
    }
}

TEST(MacroRecordTest, NamesAreCutTo249UnitsWithoutSplittingAPairOrTouchingOtherFields) {
    const std::u16string pair = u"\U0001F600";
    struct Case {
        std::u16string name;
        std::u16string stored;
    };
    // A surrogate pair takes two units. After 248 units, a cut at 249 would keep half of it, so
    // the whole pair is dropped; after 247 it just fits. The explicit length 5 keeps the NUL
    // inside the last name, which then ends there.
    const Case cases[] = {
        {u"", u""},
        {u"Macro 1", u"Macro 1"},
        {std::u16string(249, u'x'), std::u16string(249, u'x')},
        {std::u16string(250, u'x'), std::u16string(249, u'x')},
        {std::u16string(259, u'x'), std::u16string(249, u'x')},
        {std::u16string(248, u'x') + pair, std::u16string(248, u'x')},
        {std::u16string(247, u'x') + pair, std::u16string(247, u'x') + pair},
        {std::u16string(u"ab\0cd", 5), u"ab"},
    };
    for (const auto& c : cases) {
        auto record = std::make_unique<MacroRecord>();
        // A longer name goes in first, so leftovers behind a shorter one would show as a missing
        // terminator.
        SetMacroName(*record, std::u16string(300, u'y'));
        // cycles sits at byte 500, directly behind the 250 name units, so a write past the name
        // would change it.
        record->cycles = 7;
        SetMacroName(*record, c.name);
        EXPECT_EQ(MacroName(*record), c.stored) << c.name.size();
        EXPECT_EQ(record->name[249], u'\0');
        EXPECT_EQ(record->name[c.stored.size()], u'\0');
        EXPECT_EQ(record->cycles, 7);
    }

    auto unterminated = std::make_unique<MacroRecord>();
    unterminated->name.fill(u'z');
    // Unit 249 is kept for the terminator, so it is not read as text even when it holds a
    // character.
    EXPECT_EQ(MacroName(*unterminated), std::u16string(249, u'z'));
}

TEST(MacroRecordTest, ValidActionsNeverReachPastTheTwoThousandSlots) {
    auto record = std::make_unique<MacroRecord>();
    const std::pair<std::uint16_t, std::size_t> cases[] = {
        {0, 0}, {5, 5}, {2000, 2000}, {2001, 2000}, {0xFFFF, 2000}};
    for (const auto& [count, valid] : cases) {
        record->actionCount = count;
        EXPECT_EQ(ValidActions(*record).size(), valid) << count;
    }
}

} // namespace
} // namespace tesselix
