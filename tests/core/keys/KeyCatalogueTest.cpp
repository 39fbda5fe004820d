/*
 * Checks the key catalogue by comparing its lookups with fixed numbers and then running many of
 * them back the other way: key code to index, device function, chooser position or on-screen
 * button, and back again. Sweeps over AllCatalogueKeys extend this to the whole table, where a key
 * has to survive the round trip unless two rows share a value, in which case the lower code wins.
 * The KeyNameTest cases write a small language file to a temporary folder and install it through
 * InstallLocalizedText, so that key names, typed lookups and length limits work on known texts.
 */
#include "core/keys/KeyCatalogue.h"

#include "core/base/FileIo.h"
#include "core/base/Settings.h"
#include "core/keys/KeyNames.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"
#include "tests/support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <vector>

namespace tesselix {
namespace {

// Every key code that can name a catalogue key, and then some.
std::vector<KeyCode> AllCatalogueKeys() {
    std::vector<KeyCode> keys;
    // Codes are tried upwards, so the result is sorted. The chooser test relies on that when it
    // takes the first key at a position as the lower code. The last code with an index of its own
    // is 767, so the limit of 1024 also catches a row placed beyond it.
    for (int code = 0; code < 1024; ++code) {
        if (IsCatalogueKey(static_cast<KeyCode>(code))) {
            keys.push_back(static_cast<KeyCode>(code));
        }
    }
    return keys;
}

TEST(KeyCatalogueTest, KeyIndicesCoverTheThreeCodeRangesAndNothingElse) {
    struct Case {
        KeyCode code;
        int index;
    };
    // Codes up to 255 are their own index, 256 to 383 lose 128 and 512 to 767 lose 256: 284 gives
    // 156 and 520 gives 264. The gap from 384 to 511 and the codes from 768 on give 0, which is
    // also the index of code 0.
    const Case cases[] = {
        {0, 0},   {1, 1},     {127, 127}, {255, 255}, {256, 128}, {284, 156}, {383, 255},  {384, 0},
        {511, 0}, {512, 256}, {520, 264}, {521, 265}, {767, 511}, {768, 0},   {0xFFFF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyIndexOf(c.code), c.index) << c.code;
    }
    // The round trip has to start from the index, because two codes can share one: 255 and 383
    // both have index 255, and KeyCodeOf can return only one of them.
    for (int index = 0; index < kKeyIndexCount; ++index) {
        EXPECT_EQ(KeyIndexOf(KeyCodeOf(index)), index) << index;
    }
    EXPECT_EQ(KeyCodeOf(128), 256);
    EXPECT_EQ(KeyCodeOf(256), 512);
    // An index outside the range gives code 0, the same answer as index 0, so a caller that must
    // tell the two apart has to check the range itself.
    EXPECT_EQ(KeyCodeOf(-1), 0);
    EXPECT_EQ(KeyCodeOf(kKeyIndexCount), 0);
}

TEST(KeyCatalogueTest, TheTableHoldsItsKeysOnTheirOwnRows) {
    const auto keys = AllCatalogueKeys();
    // A fixed count makes a row that is added or dropped by accident fail here; a deliberate
    // change to the table has to change this number too.
    EXPECT_EQ(keys.size(), 157u);
    for (KeyCode code : keys) {
        EXPECT_EQ(KeyCodeOf(KeyIndexOf(code)), code);
        EXPECT_FALSE(KeyLabel(code).empty()) << code;
    }
    // Having an index does not make a code a catalogue key: 256 and 520 have the indices 128 and
    // 264 but no row. Such codes must answer with an empty string id and kNoChooserPosition, not
    // with the data of a neighbouring row.
    for (KeyCode outside : {0, 85, 89, 127, 256, 283, 384, 512, 520}) {
        EXPECT_FALSE(IsCatalogueKey(outside)) << outside;
        EXPECT_EQ(KeyStringId(outside), "") << outside;
        EXPECT_EQ(ChooserPositionOf(outside), kNoChooserPosition) << outside;
    }
}

TEST(KeyCatalogueTest, DeviceFunctionsOfKeys) {
    struct Case {
        KeyCode code;
        DeviceFunction function;
    };
    // An empty DeviceFunction stands for two situations: a catalogue key without a device
    // function, such as 100, and a code without a row, such as 85. Multimedia keys are reported
    // under the keyboard kind, with values from 0xC0 up, as 288 shows with 0xCD.
    const Case cases[] = {
        {30, {kDeviceKindKeyboard, 0x04}},
        {1, {kDeviceKindKeyboard, 0x29}},
        {54, {kDeviceKindKeyboard, 0xE5}},
        {348, {kDeviceKindKeyboard, 0xE7}},
        {370, {kDeviceKindMouse, 0xF2}},
        {354, {kDeviceKindMouse, 0xF5}},
        {350, {kDeviceKindSystem, 0x81}},
        {355, {kDeviceKindSystem, 0x83}},
        {288, {kDeviceKindKeyboard, 0xCD}},
        {380, {kDeviceKindKeyboard, 0xD5}},
        {374, {}}, // Copy
        {100, {}}, // F13
        {0, {}},
        {85, {}},
        {512, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceFunctionOfKey(c.code), c.function) << c.code;
    }
}

TEST(KeyCatalogueTest, KeyCodesFromDeviceFunctionsTakeTheLowerOfTwoRows) {
    struct Case {
        std::uint8_t kind;
        std::uint16_t value;
        KeyCode code;
    };
    // Kind 7 accepts the device code of a mouse or system key as well, so 0xF2 finds 370 and 0x81
    // finds 350, while kind 1 finds 350 but not the letter behind 0x04. Kind 12 takes consumer
    // usages, which gives key 304 two ways in: device code 0xC0 and usage 0x00E9. The value 0x104
    // must not be cut to a byte, or it would turn into 0x04 and find key 30.
    const Case cases[] = {
        {7, 0xE5, 54}, // Right Shift, never the fake shift 310
        {7, 0x48, 69}, // Pause, never Break 326
        {7, 0x04, 30},     {7, 0x81, 350},    {7, 0xF2, 370},
        {7, 0xC0, 304},    {7, 0, 0},     // no row answers device code 0, though many hold it
        {7, 0x70, 0},      {7, 0x104, 0}, // no row; wider than a device code
        {1, 0x81, 350},    {1, 0x83, 355},    {1, 0x04, 0},
        {1, 0x84, 0},      {12, 0x00E9, 304}, // V+
        {12, 0x00B5, 281}, {12, 0x0194, 363}, {12, 0x0070, 0},
        {12, 0, 0}, // 0 would match the unused consumer entries
        {2, 0xF1, 0},      {0, 0x04, 0},      {3, 0x00E9, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodeFromDeviceFunction(c.kind, c.value), c.code)
            << int(c.kind) << " " << std::hex << c.value;
    }
}

TEST(KeyCatalogueTest, EveryDeviceCodeLeadsBackToItsKey) {
    for (KeyCode code : AllCatalogueKeys()) {
        const DeviceFunction function = DeviceFunctionOfKey(code);
        if (function.kind == kDeviceKindNone) {
            continue;
        }
        // The keyboard kind is passed even when the key itself is of the mouse or system kind,
        // because the lookup under that kind accepts the device codes of all three.
        const KeyCode back = KeyCodeFromDeviceFunction(kDeviceKindKeyboard, function.value);
        // Keys 310 and 326 share the device codes of 54 and 69, so the lower code comes back. The
        // other keys must return unchanged, which means that a further pair sharing a device code
        // would fail here.
        const KeyCode expected = code == 310 ? 54 : code == 326 ? 69 : code;
        EXPECT_EQ(back, expected) << code;
    }
}

TEST(KeyCatalogueTest, KeyMessagesGiveTheScanCodeOrTheVirtualKeysKey) {
    constexpr std::uint32_t kPress = 0x00000001;   // repeat count 1
    constexpr std::uint32_t kRelease = 0xC0000001; // previous state and transition bits
    // The scan code sits in bits 16 to 23 of a key message's lParam and the extended flag in bit
    // 24, so 0x11C sets both at once: scan code 0x1C plus the flag.
    auto lParam = [](std::uint32_t scan, std::uint32_t flags) { return (scan << 16) | flags; };
    struct Case {
        const char* what;
        std::uint32_t virtualKey;
        std::uint32_t lParam;
        KeyCode code;
    };
    // The extended flag adds 256 to the scan code, so keypad Enter is 256 + 28 = 284. Some results
    // are then folded onto one key: 84 becomes 311, 310 becomes 54 and 326 becomes 69. When the
    // scan code byte is 0 the virtual key decides, even if the extended flag is set; only virtual
    // key 0xFF keeps the bare flag, as code 256. Virtual key 0x141 must give 0 and not wrap round
    // to 0x41, the A key.
    const Case cases[] = {
        {"A", 0x41, lParam(0x1E, kPress), 30},
        {"A released", 0x41, lParam(0x1E, kRelease), 30},
        {"keypad Enter", 0x0D, lParam(0x11C, kPress), 284},
        {"left Windows key", 0x5B, lParam(0x15B, kPress), 347},
        {"Alt+Print Screen", 0x2C, lParam(0x54, kPress), 311},
        {"Ctrl+Pause", 0x03, lParam(0x146, kPress), 69},
        {"fake shift", 0x10, lParam(0x136, kPress), 54},
        {"scan code wins over the virtual key", 0x41, lParam(0x30, kPress), 48},
        {"virtual key 0xFF keeps the scan code", 0xFF, lParam(0x1E, kPress), 30},
        {"virtual key 0xFF without scan code", 0xFF, lParam(0x100, kPress), 256},
        {"injected Enter", 0x0D, lParam(0, kPress), 28},
        {"injected Right Shift", 0xA1, lParam(0, kPress), 54},
        {"injected Print Screen", 0x2C, lParam(0, kPress), 311},
        {"injected Cancel reads as Pause", 0x03, lParam(0, kPress), 69},
        {"injected extended flag only", 0x0D, lParam(0x100, kPress), 28},
        {"injected mouse button", 0x01, lParam(0, kPress), 0},
        {"virtual key out of range", 0x141, lParam(0, kPress), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodeFromKeyMessage(c.virtualKey, c.lParam), c.code) << c.what;
    }
}

TEST(KeyCatalogueTest, VirtualKeysWithAChosenKey) {
    // The virtual keys for Shift, Ctrl and Alt name no side and get the left-hand key. 0x03 gives
    // 326 here, whereas KeyCodeFromKeyMessage folds the same key on to 69, so the two functions
    // are not interchangeable. Mouse buttons 0x02 and 0x04 have no key, and 0x100 lies outside the
    // one-byte range.
    const std::pair<std::uint32_t, KeyCode> cases[] = {
        {0x10, 42},  {0x11, 29},  {0x12, 56},  {0x0D, 28},  {0x2C, 311}, {0x13, 69},
        {0x03, 326}, {0x5F, 351}, {0xC1, 115}, {0xC2, 126}, {0xD1, 353}, {0xD2, 354},
        {0xE2, 86},  {0xE9, 113}, {0xEB, 123}, {0xAF, 304}, {0xB3, 290}, {0xB6, 363},
        {0x02, 0},   {0x04, 0},   {0xFF, 0},   {0x100, 0},
    };
    for (const auto& [virtualKey, code] : cases) {
        EXPECT_EQ(KeyCodeOfVirtualKey(virtualKey), code) << std::hex << virtualKey;
    }
}

TEST(KeyCatalogueTest, ModifierMasksAndTheirKeys) {
    // When several bits are set, the lowest one picks the key: 0x06 holds 0x02 and 0x04 and gives
    // 42, and 0xA0 holds 0x20 and 0x80 and gives 54.
    const std::pair<std::uint8_t, KeyCode> cases[] = {
        {0x00, 0},  {0x01, 29},  {0x02, 42},  {0x04, 56}, {0x08, 347}, {0x10, 285},
        {0x20, 54}, {0x40, 312}, {0x80, 348}, {0x06, 42}, {0xFF, 29},  {0xA0, 54},
    };
    for (const auto& [mask, code] : cases) {
        EXPECT_EQ(ModifierKeyCode(mask), code) << int(mask);
    }
    // With a single bit the mapping works in both directions, so each of the eight modifiers needs
    // a key of its own.
    for (int bit = 0; bit < 8; ++bit) {
        const auto mask = static_cast<std::uint8_t>(1u << bit);
        EXPECT_EQ(ModifierBitOf(ModifierKeyCode(mask)), mask);
    }
    // 310 is read as Right Shift when it arrives as a scan code, yet it carries no modifier bit
    // itself; only 54 does.
    EXPECT_EQ(ModifierBitOf(310), 0);
    EXPECT_EQ(ModifierBitOf(30), 0);
    EXPECT_EQ(ModifierBitOf(0), 0);
}

TEST(KeyCatalogueTest, ChooserPositions) {
    // Positions fall into three bands: the chooser's own from 0, the mouse keys from 107 to 111,
    // and keys outside the chooser with the top bit set, up to 0x802D. Position 106 lies between
    // the first two and holds no key.
    const std::pair<std::uint16_t, KeyCode> cases[] = {
        {0, 30},       {25, 44},     {26, 2},       {35, 11},      {36, 28},    {48, 41},
        {63, 88},      {66, 326},    {79, 325},     {95, 83},      {96, 86},    {97, 349},
        {103, 54},     {105, 348},   {106, 0},      {107, 369},    {111, 354},  {112, 0},
        {0x8001, 350}, {0x8012, 84}, {0x801B, 363}, {0x802D, 100}, {0x802E, 0}, {0xFFFF, 0},
    };
    for (const auto& [position, code] : cases) {
        EXPECT_EQ(KeyCodeOfChooserPosition(position), code) << std::hex << position;
    }
    EXPECT_EQ(ChooserPositionOf(310), 103);

    // Every key has a position of its own; only the two Right Shift rows share one.
    std::map<std::uint16_t, std::vector<KeyCode>> keysByPosition;
    for (KeyCode code : AllCatalogueKeys()) {
        // Keys arrive in ascending order, so the front of a shared list is the lower code, the one
        // KeyCodeOfChooserPosition has to return. For position 103 that is 54, ahead of 310.
        keysByPosition[ChooserPositionOf(code)].push_back(code);
    }
    int offered = 0;
    for (const auto& [position, keys] : keysByPosition) {
        const bool inChooser = position < kChooserEntryCount;
        const bool topBit = (position & 0x8000) != 0 && position <= 0x802D;
        EXPECT_TRUE(inChooser || topBit || (position >= 107 && position <= 111))
            << std::hex << position;
        EXPECT_EQ(keys.size(), position == 103 ? 2u : 1u) << std::hex << position;
        EXPECT_EQ(KeyCodeOfChooserPosition(position), keys.front());
        // Positions are counted here, not keys, so the shared position 103 counts once. With 105
        // in use and 106 empty, the chooser must be filled from 0 to 105 without a gap, which
        // makes 106 entries; the 157 keys take up 156 positions in total.
        offered += inChooser ? 1 : 0;
    }
    EXPECT_EQ(offered, kChooserEntryCount);
}

TEST(KeyCatalogueTest, ChoiceListsAgreeWithTheCatalogue) {
    const KeyCode multimediaKeys[] = {288, 304, 302, 292, 290, 281, 272, 365, 306,
                                      359, 360, 362, 361, 358, 357, 363, 289, 364};
    // A set drops duplicates, so a key listed twice would leave the set one short of the expected
    // eighteen and fail the comparison below.
    std::set<KeyCode> listed;
    for (int index = 0; index < kMultimediaChoiceCount; ++index) {
        const KeyCode code = MultimediaChoiceKeyCode(index);
        listed.insert(code);
        EXPECT_TRUE(IsMultimediaKey(code));
        // The usage the keyboard sends is the one its device code stands for.
        const DeviceFunction function = DeviceFunctionOfKey(code);
        // Device codes of multimedia keys count up from 0xC0, and the distance is the number of
        // the consumer entry. Key 288 has 0xCD, so its usage is entry 13; key 304 has 0xC0 and
        // uses entry 0.
        EXPECT_EQ(MultimediaChoiceUsage(index), ConsumerUsageOf(function.value - 0xC0)) << index;
        EXPECT_EQ(MultimediaChoiceOfUsage(MultimediaChoiceUsage(index)), index);
        EXPECT_EQ(KeyCodeFromDeviceFunction(kDeviceKindConsumer, MultimediaChoiceUsage(index)),
                  code);
    }
    EXPECT_THAT(listed, ::testing::UnorderedElementsAreArray(multimediaKeys));
    EXPECT_EQ(MultimediaChoiceKeyCode(6), 304);
    EXPECT_EQ(MultimediaChoiceKeyCode(18), 0);
    EXPECT_EQ(MultimediaChoiceUsage(-1), 0);
    // Usage 0 must not be searched for, because consumer entries without a usage also read as 0
    // and would match it.
    EXPECT_EQ(MultimediaChoiceOfUsage(0), std::nullopt);
    EXPECT_EQ(MultimediaChoiceOfUsage(0x0070), std::nullopt);
    EXPECT_FALSE(IsMultimediaKey(30));
    EXPECT_FALSE(IsMultimediaKey(0));
    EXPECT_EQ(ConsumerUsageOf(18), 0);
    EXPECT_EQ(ConsumerUsageOf(32), 0);

    const std::pair<KeyCode, std::string_view> mouse[] = {
        {369, "IDS_KEYBOARD_MOU_LEFT"},   {370, "IDS_KEYBOARD_MOU_RIGHT"},
        {371, "IDS_KEYBOARD_MOU_MIDDLE"}, {353, "IDS_KEYBOARD_ROLL_UP"},
        {354, "IDS_KEYBOARD_ROLL_DOWN"},
    };
    // The array above has five rows, so kMouseChoiceCount must not grow past five without new
    // rows, or this loop would read beyond the end.
    for (int index = 0; index < kMouseChoiceCount; ++index) {
        EXPECT_EQ(MouseChoiceKeyCode(index), mouse[index].first);
        EXPECT_EQ(KeyStringId(mouse[index].first), mouse[index].second);
        EXPECT_EQ(MouseChoiceOfKey(mouse[index].first), index);
    }
    EXPECT_EQ(MouseChoiceKeyCode(5), 0);
    // No match is reported as nullopt and not as 0, since 0 is the valid choice of key 369.
    EXPECT_EQ(MouseChoiceOfKey(366), std::nullopt);
    EXPECT_EQ(MouseChoiceOfKey(0), std::nullopt);

    // Choices count from 0 but the numbers in their string ids from 1, so choice 10 is
    // FUNC_KEY_DESC11.
    EXPECT_EQ(FunctionChoiceStringId(0), "FUNC_KEY_DESC1");
    EXPECT_EQ(FunctionChoiceStringId(10), "FUNC_KEY_DESC11");
    EXPECT_EQ(FunctionChoiceStringId(11), "");
}

TEST(KeyCatalogueTest, GKeysAndTheirCodes) {
    // Each bank has nine keys, and bank B follows bank A: key 8 of bank B is 256 + 9 + 8 = 273. A
    // key number outside 0 to 8 gives -1 instead of running into the other bank.
    EXPECT_EQ(GKeyIndex(0, GKeyBank::A), 256);
    EXPECT_EQ(GKeyIndex(8, GKeyBank::B), 273);
    EXPECT_EQ(GKeyIndex(9, GKeyBank::A), -1);
    EXPECT_EQ(GKeyIndex(-1, GKeyBank::B), -1);
    // The low byte of a G code counts the key from 1 and bank B adds 0x1000, so index 273 gives
    // 0x1309. Code 0 means that the index is no G key.
    const std::pair<int, std::uint16_t> codes[] = {
        {255, 0}, {256, 0x0301}, {264, 0x0309}, {265, 0x1301}, {273, 0x1309}, {274, 0},
    };
    for (const auto& [index, gCode] : codes) {
        EXPECT_EQ(GCodeOf(index), gCode) << index;
        EXPECT_EQ(IsGKeyIndex(index), gCode != 0) << index;
    }
}

TEST(KeyCatalogueTest, ButtonsAndKeysFindEachOther) {
    struct Case {
        int controlId;
        GKeyBank bank;
        std::optional<KeyButton> button;
    };
    // The last field of KeyButton is a key index, not a key code, which is why 285 goes through
    // KeyIndexOf and becomes 157. For a G key the bank moves the index: button 5 in bank B is 265
    // + 5 = 270.
    const Case cases[] = {
        {1058, GKeyBank::A, KeyButton{false, 0, 30}},
        {1199, GKeyBank::B, KeyButton{false, 104, 86}},
        {1089, GKeyBank::A, KeyButton{false, 80, KeyIndexOf(285)}},
        {1000, GKeyBank::A, KeyButton{true, 0, 256}},
        {1140, GKeyBank::B, KeyButton{true, 5, 270}},
        {1143, GKeyBank::B, KeyButton{true, 8, 273}},
        {1016, GKeyBank::A, std::nullopt}, // D1
        {1057, GKeyBank::A, std::nullopt}, // hidden button
        {1174, GKeyBank::A, std::nullopt}, // Fn
        {1128, GKeyBank::A, std::nullopt}, // AB
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyOfButton(c.controlId, c.bank), c.button) << c.controlId;
    }

    // Both banks visit the same controls, so a set is needed to count each once. The final size
    // only adds up if neither table repeats a control and the two have none in common.
    std::set<int> controlIds;
    for (GKeyBank bank : {GKeyBank::A, GKeyBank::B}) {
        for (int controlId : GKeyButtonTable()) {
            const auto button = KeyOfButton(controlId, bank);
            ASSERT_TRUE(button.has_value());
            // The bank has to be passed in both directions, because one G button stands for two
            // key indices, one in each bank.
            EXPECT_EQ(ButtonOfKey(button->keyIndex, bank), controlId);
            controlIds.insert(controlId);
        }
        for (const auto& row : KeyButtonTable()) {
            const auto button = KeyOfButton(row.controlId, bank);
            ASSERT_TRUE(button.has_value());
            EXPECT_TRUE(IsCatalogueKey(row.code));
            EXPECT_EQ(ButtonOfKey(button->keyIndex, bank), row.controlId);
            controlIds.insert(row.controlId);
        }
    }
    EXPECT_EQ(controlIds.size(), static_cast<std::size_t>(kGKeyCount + kKeyButtonCount));
    EXPECT_EQ(ButtonOfKey(265, GKeyBank::A), std::nullopt); // G1 of the other bank
    EXPECT_EQ(ButtonOfKey(256, GKeyBank::B), std::nullopt);
    EXPECT_EQ(ButtonOfKey(0, GKeyBank::A), std::nullopt);
    EXPECT_EQ(ButtonOfKey(KeyIndexOf(84), GKeyBank::A), std::nullopt); // Sys Req has none
    EXPECT_EQ(ButtonOfKey(274, GKeyBank::A), std::nullopt);
    EXPECT_EQ(ButtonOfKey(-1, GKeyBank::A), std::nullopt);
}

TEST(KeyCatalogueTest, EveryStringIdHasAnEnglishText) {
    // The language file is read from the source tree, so a string id added to the catalogue
    // without an English text fails here.
    const CIniFile english =
        CIniFile::Load(TESSELIX_SOURCE_DIR "/resources/lang/Lang0409.ini", kMaxLanguageFileBytes);
    std::vector<std::string_view> ids = {"UNKNOWN_KEY"};
    for (KeyCode code : AllCatalogueKeys()) {
        if (code != 100) { // F13 is named by UNKNOWN_KEY
            ids.push_back(KeyStringId(code));
        }
    }
    for (int index = 0; index < kFunctionChoiceCount; ++index) {
        ids.push_back(FunctionChoiceStringId(index));
    }
    for (std::string_view id : ids) {
        // An empty id means that a key has lost its string id; the test stops there, as a lookup
        // in the file would say nothing useful.
        ASSERT_FALSE(id.empty());
        const auto text = english.Find("TEXT", id);
        EXPECT_TRUE(text.has_value() && !text->empty()) << id;
    }
}

// Provides one text for each way a name can turn out: plain, empty, with a non-ASCII character,
// and longer than the name limit. The S key is left out on purpose to show what a missing text
// does.
class KeyNameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WriteFileAtomically(dir_ / LanguageFileName(0x0409), "[TEXT]\n"
                                                                         "UNKNOWN_KEY=Key #%d\n"
                                                                         "IDS_KEYBOARD_A=A key\n"
                                                                         "IDS_KEYBOARD_B=\n"
                                                                         "IDS_KEYBOARD_UP=↑ arrow\n"
                                                                         "IDS_KEYBOARD_C=" +
                                                                             std::string(300, 'c') +
                                                                             "\n"));
        InstallLocalizedText(&texts_);
    }
    // The installed pointer refers to a member of the fixture, so it has to be withdrawn before
    // the fixture is destroyed, or later tests would look up names through a dead object.
    void TearDown() override { InstallLocalizedText(nullptr); }

    test::TempDir dir_;
    CMemorySettingsStore store_;
    // Declared last because it takes the folder path and the address of the store; members are
    // built in this order and destroyed in reverse. The callback fixes the language at 0x0409, so
    // the result does not depend on the machine's own language.
    CLocalizedText texts_{dir_.Path(), &store_, [] { return std::uint16_t{0x0409}; }};
};

TEST_F(KeyNameTest, NamesComeFromTheLanguageOrFromUnknownKey) {
    struct Case {
        KeyCode code;
        std::string name;
    };
    const Case cases[] = {
        {30, "A key"},
        {328, "↑ arrow"},
        {31, "#Error"},    // IDS_KEYBOARD_S missing: the lookup's
                           // own default stays
        {48, "Key #48"},   // empty text
        {100, "Key #100"}, // F13 has no string id
        {0, "Key #0"},
        {85, "Key #85"},
        {512, "Key #512"},
        {65535, "Key #65535"},
    };
    for (const auto& c : cases) {
        // Codes without a string id or with an empty text fall back to UNKNOWN_KEY, with the key
        // code in place of %d. A string id that the file lacks takes another path and yields
        // "#Error".
        EXPECT_EQ(KeyName(c.code), c.name) << c.code;
    }
}

TEST_F(KeyNameTest, TypedNamesFollowTheLanguageFileAsItChanges) {
    EXPECT_EQ(FindCatalogueKey("a_KEY"), std::optional<KeyCode>(30));
    EXPECT_EQ(FindCatalogueKey("key #100"), std::optional<KeyCode>(100)) << "an unknown key's name";
    EXPECT_EQ(FindCatalogueKey("A"), std::optional<KeyCode>(30)) << "labels come before names";
    // Names that no step knows, however often asked, stay unknown.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(FindCatalogueKey("unknown" + std::to_string(i)).has_value());
    }

    // The file is replaced without installing the texts again, so the lookup has to notice the
    // change by itself. The C key is now called "esc", yet typing that must still find key 1,
    // because labels and aliases are tried first.
    ASSERT_TRUE(WriteFileAtomically(dir_ / LanguageFileName(0x0409),
                                    "[TEXT]\nIDS_KEYBOARD_A=Touche A\nIDS_KEYBOARD_C=esc\n"));
    EXPECT_EQ(FindCatalogueKey("touche a"), std::optional<KeyCode>(30));
    EXPECT_FALSE(FindCatalogueKey("A key").has_value()) << "the old name is gone";
    EXPECT_EQ(FindCatalogueKey("esc"), std::optional<KeyCode>(1))
        << "labels and aliases come before names";

    InstallLocalizedText(nullptr);
    // Without installed texts the names are gone, but labels and aliases still work, as "Caps
    // Lock" shows.
    EXPECT_FALSE(FindCatalogueKey("touche a").has_value());
    EXPECT_EQ(FindCatalogueKey("Caps Lock"), std::optional<KeyCode>(58));
}

TEST_F(KeyNameTest, LongNamesAreCutToTheCapacityLessOne) {
    // The text has 300 characters and 259 remain, so the default capacity is 260, one of which is
    // held back. Capacities 1 and 0 must both give an empty name; taking one from 0 must not wrap
    // round to a huge length.
    EXPECT_EQ(KeyName(46), std::string(259, 'c'));
    EXPECT_EQ(KeyName(46, 10), std::string(9, 'c'));
    EXPECT_EQ(KeyName(30, 6), "A key"); // 5 characters fit in 6
    EXPECT_EQ(KeyName(30, 5), "A ke");
    EXPECT_EQ(KeyName(328, 3), "↑ "); // whole characters, not bytes
    EXPECT_EQ(KeyName(100, 5), "Key ");
    EXPECT_EQ(KeyName(30, 1), "");
    EXPECT_EQ(KeyName(30, 0), "");
}

TEST_F(KeyNameTest, ChooserNamesAreTheTextsOfTheirRows) {
    EXPECT_EQ(KeyNameOfChooserPosition(0), "A key");
    // KeyName turns the same empty text into "Key #48"; the chooser lookup has no such fallback
    // and passes on what the row holds.
    EXPECT_EQ(KeyNameOfChooserPosition(1), ""); // B: an empty text stays empty
    EXPECT_EQ(KeyNameOfChooserPosition(18), "#Error");
    EXPECT_EQ(KeyNameOfChooserPosition(106), "");
    EXPECT_EQ(KeyNameOfChooserPosition(0x802D), ""); // F13: no string id
    EXPECT_EQ(KeyNameOfChooserPosition(0xFFFF), "");
}

} // namespace
} // namespace tesselix
