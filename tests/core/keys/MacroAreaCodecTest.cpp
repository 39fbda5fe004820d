/*
 * Checks the byte layout in which a macro list goes to and from the keyboard: a 16-byte header, a
 * table of 16-bit offsets, then a block per macro with its actions and, if included, its name. The
 * tests work outwards from delays and single actions to sizes, the choice between the forms with
 * and without names, and whole areas. Encoder and decoder are then run against each other on
 * random lists, and the decoder alone on damaged areas. Macro numbers are not stored, so decoding
 * numbers macros from 1 in list order.
 */
#include "core/keys/MacroAreaCodec.h"

#include "core/base/LittleEndian.h"
#include "tests/support/RandomConfiguration.h"
#include "tests/support/ScopedTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace tesselix {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr KeyCode kLeftCtrl = 29;
constexpr KeyCode kA = 30;

std::vector<MacroRecord> ThreeMacrosOfTenActions() {
    std::vector<MacroRecord> macros(3);
    // The names add up to 17 characters, or 34 bytes, which is the difference between the two
    // sizes tested below.
    const std::size_t nameLengths[] = {5, 0, 12};
    for (std::size_t i = 0; i < macros.size(); ++i) {
        SetMacroName(macros[i], std::u16string(nameLengths[i], u'n'));
        macros[i].number = static_cast<std::uint16_t>(i + 1);
        macros[i].cycles = 1;
        macros[i].actionCount = 10;
        for (std::size_t a = 0; a < 10; ++a) {
            macros[i].actions[a] = {100, kA, static_cast<std::uint16_t>(a % 2)};
        }
    }
    return macros;
}

std::u16string Ordinal(std::u16string_view prefix, std::size_t number) {
    const std::string digits = std::to_string(number);
    return std::u16string(prefix) + std::u16string(digits.begin(), digits.end());
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> first,
                                 const std::vector<std::uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Keys that a macro action names unambiguously, and "no key".
std::vector<KeyCode> DistinctActionKeys() {
    // No key is included because an action without a key survives the round trip too.
    std::vector<KeyCode> keys{kNoKey};
    for (int code = 1; code < 1024; ++code) {
        const auto key = static_cast<KeyCode>(code);
        const DeviceFunction function = DeviceFunctionOfKey(key);
        // The lookup uses the key's own kind, so system keys such as 350 qualify here. 310 and 326
        // drop out because their device codes lead back to 54 and 69. Mouse keys are accepted
        // without the lookup.
        const bool distinct = function.kind == kDeviceKindMouse ||
                              (function.kind != kDeviceKindNone &&
                               KeyCodeFromDeviceFunction(function.kind, function.value) == key);
        if (IsCatalogueKey(key) && distinct) {
            keys.push_back(key);
        }
    }
    return keys;
}

TEST(MacroAreaCodecTest, DelaysAreHeldIn12BitsOfTenMilliseconds) {
    // Milliseconds are divided by 10, rounded down and capped at 4095. Without the cap 40960 would
    // give 4096, which sets bit 12 and would run into the device kind in the action word.
    const std::pair<std::uint32_t, std::uint16_t> cases[] = {
        {0, 0},        {9, 0},        {10, 1},       {12345, 1234},
        {40000, 4000}, {40950, 4095}, {40960, 4095}, {0xFFFFFFFF, 4095},
    };
    for (const auto& [ms, units] : cases) {
        EXPECT_EQ(DelayUnits(ms), units) << ms;
    }
}

TEST(MacroAreaCodecTest, ActionsBecomeAWordAndTheDataBytesOfTheirDeviceKind) {
    struct Case {
        MacroAction action;
        std::array<std::uint8_t, 4> bytes;
    };
    // The word goes out low byte first, with the delay in bits 0 to 11, the device kind in bits 12
    // to 14 and the press in bit 15. In the first case 1234 units are 0x4D2; 0x2000 for the
    // keyboard and 0x8000 for the press make it 0xA4D2. The two data bytes name the key: 01 and a
    // modifier bit, or 02 and a device code, for a keyboard key.
    const Case cases[] = {
        {{12345, kLeftCtrl, kMacroKeyPressed}, {0xD2, 0xA4, 0x01, 0x01}}, // word 0xA4D2
        {{0, kA, kMacroKeyReleased}, {0x00, 0x20, 0x02, 0x04}},           // word 0x2000
        {{20, 54, kMacroKeyReleased}, {0x02, 0x20, 0x01, 0x20}},          // Right Shift
        {{20, 304, kMacroKeyPressed}, {0x02, 0xA0, 0x02, 0xC0}},          // V+
        {{40950, 371, kMacroKeyPressed}, {0xFF, 0x9F, 0x01, 0x04}},       // middle button
        {{50000, 354, kMacroKeyReleased}, {0xFF, 0x1F, 0x05, 0xFF}},      // wheel down
        {{9, 350, kMacroKeyPressed}, {0x00, 0xC0, 0x81, 0x00}},           // Power
        {{100, 374, kMacroKeyPressed}, {0x0A, 0x80, 0x00, 0x00}},         // Copy: none
        {{100, kA, 5}, {0x0A, 0x20, 0x02, 0x04}},                         // odd kind: no press
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDeviceAction(c.action), c.bytes) << c.action.keyCode;
    }
}

TEST(MacroAreaCodecTest, SizesWithAndWithoutNames) {
    const auto macros = ThreeMacrosOfTenActions();
    // 16 header bytes, 3 offsets of 2 bytes, 3 block headers of 4 and 30 actions of 4 make 154.
    // The names add 17 characters of 2 bytes each.
    EXPECT_EQ(MacroAreaSize(macros, false), 154u);
    EXPECT_EQ(MacroAreaSize(macros, true), 188u);
    EXPECT_EQ(EncodeMacroArea(macros, false)->size(), 154u);
    EXPECT_EQ(EncodeMacroArea(macros, true)->size(), 188u);
    EXPECT_EQ(MacroAreaSize({}, true), 16u);
}

TEST(MacroAreaCodecTest, TheAreaTakesItsNamesOnlyWhenTheyFit) {
    // 154 bytes without the names, 188 with them.
    const std::vector<MacroRecord> macros = ThreeMacrosOfTenActions();
    struct Case {
        std::size_t capacity;
        MacroAreaUse use;
    };
    // The names are dropped before the area is given up. TooLong still reports 154, the size
    // without names, which is the least capacity that would do.
    const Case cases[] = {
        {0, {154, MacroAreaFit::TooLong}},        {153, {154, MacroAreaFit::TooLong}},
        {154, {154, MacroAreaFit::WithoutNames}}, {187, {154, MacroAreaFit::WithoutNames}},
        {188, {188, MacroAreaFit::WithNames}},    {2048, {188, MacroAreaFit::WithNames}},
    };
    for (const Case& c : cases) {
        const MacroAreaUse use = FitMacroArea(macros, c.capacity);
        EXPECT_EQ(use.bytes, c.use.bytes) << c.capacity;
        EXPECT_EQ(use.fit, c.use.fit) << c.capacity;
    }
    EXPECT_EQ(FitMacroArea({}, 16).fit, MacroAreaFit::WithNames) << "an empty area is 16 bytes";
    EXPECT_EQ(FitMacroArea({}, 0).fit, MacroAreaFit::TooLong) << "nothing fits an unread capacity";
}

TEST(MacroAreaCodecTest, TheAreaHoldsHeaderOffsetsAndBlocksInListOrder) {
    EXPECT_THAT(*EncodeMacroArea({}, true), ElementsAre(0xAA, 0x55, 0x10, 0x00, 0x00, 0x00, 0x01,
                                                        0x00, 0, 0, 0, 0, 0, 0, 0, 0));

    std::vector<MacroRecord> macros(2);
    SetMacroName(macros[0], u"Ab");
    macros[0].cycles = 3;
    macros[0].actionCount = 1;
    macros[0].actions[0] = {12345, kLeftCtrl, kMacroKeyPressed};
    macros[1].cycles = 255;
    // After the magic come the total size, the macro count and the names flag, 16 bits each with
    // the low byte first, then eight zero bytes. The size 0x24 is 16 for the header, 4 for the
    // offsets, 12 for the first block and 4 for the second.
    const std::vector<std::uint8_t> header{0xAA, 0x55, 0x24, 0x00, 0x02, 0x00, 0x01, 0x00,
                                           0,    0,    0,    0,    0,    0,    0,    0};
    std::vector<std::uint8_t> withNames = header;
    // Offsets count from the start of the area: the first block lies at 16 + 2 * 2 = 0x14 and the
    // second 12 bytes later at 0x20. A block opens with a 16-bit action count, the cycles and the
    // name length in characters.
    withNames.insert(withNames.end(), {0x14, 0x00, 0x20, 0x00,                         // offsets
                                       0x01, 0x00, 0x03, 0x02, 0xD2, 0xA4, 0x01, 0x01, // block 1
                                       0x41, 0x00, 0x62, 0x00,                         // "Ab"
                                       0x00, 0x00, 0xFF, 0x00});                       // block 2
    EXPECT_THAT(*EncodeMacroArea(macros, true), ElementsAreArray(withNames));

    // Leaving the names out also clears the names flag and the name length in the block, and the
    // second block moves up from 0x20 to 0x1C.
    const std::vector<std::uint8_t> withoutNames{0xAA, 0x55, 0x20, 0x00, 0x02, 0x00, 0x00, 0x00,
                                                 0,    0,    0,    0,    0,    0,    0,    0,
                                                 0x14, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x03, 0x00,
                                                 0xD2, 0xA4, 0x01, 0x01, 0x00, 0x00, 0xFF, 0x00};
    EXPECT_THAT(*EncodeMacroArea(macros, false), ElementsAreArray(withoutNames));
}

TEST(MacroAreaCodecTest, AnAreaBeyondSixteenBitSizesIsNotBuilt) {
    std::vector<MacroRecord> macros(9);
    for (auto& macro : macros) {
        macro.actionCount = 2000;
    }
    // This comes to 72070 bytes, past the 65535 that the 16-bit size field can hold. The size is
    // still computed in full, while the encoder returns nothing.
    EXPECT_EQ(MacroAreaSize(macros, false), 16u + 18u + 9u * 8004u);
    EXPECT_FALSE(EncodeMacroArea(macros, false).has_value());
}

TEST(MacroAreaCodecTest, RandomListsComeBackFromTheKeyboard) {
    const auto keys = DistinctActionKeys();
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        test::RandomConfiguration random(seed);
        std::vector<MacroRecord> macros;
        const int count = random.Between(0, 12);
        for (int i = 0; i < count; ++i) {
            // The numbers must run from 1 in list order, because that is how decoding assigns
            // them.
            macros.push_back(random.KeyboardMacro(static_cast<std::uint16_t>(i + 1), keys, 300));
            if (MacroName(macros.back()).empty()) { // comes back named by the prefix
                SetMacroName(macros.back(), Ordinal(u"M", macros.size()));
            }
        }
        const auto area = EncodeMacroArea(macros, true);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(DecodeMacroArea(*area, u"M"), macros) << "seed " << seed;

        // Without names in the area the decoder builds them from the prefix. Once those are
        // checked, the real names are put back, so that the final comparison covers the remaining
        // fields.
        auto unnamed = DecodeMacroArea(*EncodeMacroArea(macros, false), u"Macro ");
        ASSERT_EQ(unnamed.size(), macros.size());
        for (std::size_t i = 0; i < macros.size(); ++i) {
            EXPECT_EQ(MacroName(unnamed[i]), Ordinal(u"Macro ", i + 1));
            SetMacroName(unnamed[i], MacroName(macros[i]));
        }
        EXPECT_EQ(unnamed, macros) << "seed " << seed;
    }
}

TEST(MacroAreaCodecTest, UnnamedMacrosAreNamedByTheLanguagesPrefixAndTheirOrdinal) {
    test::ScopedTexts texts;
    // C2 B0 is the degree sign in UTF-8; in the macro name it must become the single UTF-16 unit
    // 00B0.
    texts.WriteTextSection(0x0409, "MACRO_NEW_PREFIX=Makro n\xC2\xB0\n");
    std::vector<MacroRecord> macros(2);
    SetMacroName(macros[0], u"Named");
    // Without a prefix argument the installed language's MACRO_NEW_PREFIX is used. The ordinal is
    // the place in the list, so the second macro gets 2 although it is the first one without a
    // name.
    const auto decoded = DecodeMacroArea(*EncodeMacroArea(macros, true));
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(MacroName(decoded[0]), u"Named");
    EXPECT_EQ(MacroName(decoded[1]), u"Makro n\u00B02");
}

// A macro area written byte by byte, for the hostile cases.
std::vector<std::uint8_t> Area(std::uint16_t count, std::vector<std::uint16_t> offsets,
                               std::vector<std::uint8_t> blocks) {
    std::vector<std::uint8_t> area(16);
    WriteLe16(area, 0, kMacroAreaMagic);
    // The count is written as given, even where it disagrees with the number of offsets that
    // follow.
    WriteLe16(area, 4, count);
    WriteLe16(area, 6, 1);
    for (const auto offset : offsets) {
        area.push_back(static_cast<std::uint8_t>(offset));
        area.push_back(static_cast<std::uint8_t>(offset >> 8));
    }
    area.insert(area.end(), blocks.begin(), blocks.end());
    // The size goes in last, once the offsets and blocks have been appended.
    WriteLe16(area, 2, static_cast<std::uint16_t>(area.size()));
    return area;
}

std::vector<std::uint8_t> Repeated(std::size_t count, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.insert(result.end(), bytes.begin(), bytes.end());
    }
    return result;
}

TEST(MacroAreaCodecTest, HostileAreasAreReadOnlyInsideTheirBytes) {
    const std::vector<std::uint8_t> action{0x0A, 0xA0, 0x02, 0x04}; // press A, 100 ms
    // The declared count and the name length go into the block header, while the other two
    // arguments set how many actions and characters really follow. A case is damaged by letting
    // them differ.
    auto block = [&action](std::uint16_t declared, std::size_t present, std::uint8_t nameLength,
                           std::size_t nameUnits) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(declared),
                                        static_cast<std::uint8_t>(declared >> 8), 2, nameLength};
        const auto actions = Repeated(present, action);
        bytes.insert(bytes.end(), actions.begin(), actions.end());
        const auto name = Repeated(nameUnits, {u'x', 0});
        bytes.insert(bytes.end(), name.begin(), name.end());
        return bytes;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::size_t> actions; // action count of each decoded macro
        std::vector<std::size_t> names;   // stored name length of each (0: named by prefix)
    };
    // A single block starts at 16 + 2 = 18, behind the header and one offset. With two offsets the
    // first block starts at 20, and with 300 at 616.
    const auto whole = Area(1, {18}, block(2, 2, 3, 3));
    // A bad offset or a cut block header yields no macro but leaves the earlier one. With 40
    // actions declared, 14 bytes follow the block header: 3 whole actions, and no room for the
    // name. The count 0xFFFF is limited to 100 before the offset table is checked, since 65535
    // offsets would not fit. Offset 0 reads the area's own header as a block: AA 55 gives the
    // count 0x55AA, and the 14 bytes after the first four hold 3 actions.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"header cut", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 15), {}, {}},
        {"offset table past the end", Area(3, {}, {}), {}, {}},
        {"offset table cut", Area(3, {22}, {0, 0}), {}, {}},
        {"well formed", whole, {2}, {3}},
        {"offset past the end", Area(2, {20, 0xFFFF}, block(1, 1, 0, 0)), {1}, {0}},
        {"block header cut", Area(2, {20, 28}, Joined(block(1, 1, 0, 0), {1, 0})), {1}, {0}},
        {"action count past the end", Area(1, {18}, block(0xFFFF, 3, 0, 0)), {3}, {0}},
        {"action cut in half", Area(1, {18}, Joined(block(2, 1, 0, 0), {1, 2})), {1}, {0}},
        {"name past the end", Area(1, {18}, block(1, 1, 200, 3)), {1}, {3}},
        // The name's bytes are read as actions, but nothing past the area.
        {"name after a count past the end", Area(1, {18}, block(40, 1, 5, 5)), {3}, {0}},
        {"name of 255 characters", Area(1, {18}, block(0, 0, 255, 255)), {0}, {249}},
        {"overlapping blocks, huge count",
         Area(0xFFFF, std::vector<std::uint16_t>(300, 616), block(1, 1, 0, 0)),
         std::vector<std::size_t>(100, 1), std::vector<std::size_t>(100, 0)},
        {"block inside the header", Area(1, {0}, {}), {3}, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the bytes the case has, so that the sanitizer sees any over-read.
        const auto bytes = std::make_unique<std::uint8_t[]>(c.bytes.size());
        std::ranges::copy(c.bytes, bytes.get());
        const auto macros = DecodeMacroArea(std::span(bytes.get(), c.bytes.size()), u"P");
        std::vector<std::size_t> actions;
        std::vector<std::size_t> names;
        for (std::size_t i = 0; i < macros.size(); ++i) {
            actions.push_back(macros[i].actionCount);
            const auto name = MacroName(macros[i]);
            // A name equal to the prefix and the ordinal, such as P1, is counted as length 0,
            // because the decoder made it up.
            names.push_back(name == Ordinal(u"P", i + 1) ? 0 : name.size());
            EXPECT_EQ(macros[i].number, i + 1);
        }
        EXPECT_THAT(actions, ElementsAreArray(c.actions));
        EXPECT_THAT(names, ElementsAreArray(c.names));
    }
}

TEST(MacroAreaCodecTest, AnActionNamingNoCatalogueKeyPlaysAsNoKeyAndIsWrittenBackSo) {
    // Press "G3" (06 A2 03), then release A: a G key means nothing inside a macro.
    const std::vector<std::uint8_t> block{2,    0,    1,    0,    0x0A, 0xE0,
                                          0xA2, 0x03, 0x0A, 0x20, 0x02, 0x04};
    const auto macros = DecodeMacroArea(Area(1, {18}, block), u"P");
    ASSERT_EQ(macros.size(), 1u);
    ASSERT_EQ(macros[0].actionCount, 2);
    EXPECT_EQ(macros[0].actions[0].keyCode, kNoKey);
    EXPECT_EQ(macros[0].actions[1].keyCode, kA);
    // In this second pass the made-up name P1 is written as a stored name, and the action without
    // a key has to come back as one without a key.
    const auto area = EncodeMacroArea(macros, true);
    ASSERT_TRUE(area);
    EXPECT_EQ(DecodeMacroArea(*area, u"P"), macros);
}

} // namespace
} // namespace tesselix
