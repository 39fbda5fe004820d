/*
 * Checks the translation between key records and the three-byte entries of a keyboard's key map,
 * in both directions. EncodeKeyMap starts from a default map and rewrites the slots whose default
 * entry names a key, using the record at that key's index. DecodeKeyMap fills a KeyArea from a map
 * that was read and the same defaults. The default map thus decides which record belongs to a
 * slot, and both directions must be given the same one. Macros are stored by position, so the
 * encoder also takes a function that turns a macro number into its position.
 */
#include "core/keys/KeyMapCodec.h"

#include "core/macros/MacroStore.h"
#include "tests/support/RandomConfiguration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace tesselix {
namespace {

using ::testing::ElementsAreArray;

constexpr std::size_t kSlotOfA = 19; // 02 02 04 in the built-in default key map
constexpr KeyCode kA = 30;

// The map is taken by value, so the caller's map stays as it was and calls can be chained. Slot 19
// starts at byte 19 * 3 = 57.
KeyMapBytes WithEntry(KeyMapBytes keyMap, std::size_t slot, const KeyMapEntry& entry) {
    std::ranges::copy(entry, keyMap.begin() + slot * kKeyMapEntrySize);
    return keyMap;
}

std::unique_ptr<KeyArea> FreshArea() {
    auto area = std::make_unique<KeyArea>();
    ResetKeyArea(*area);
    return area;
}

// Keys whose key-map entry names them and nothing else.
std::vector<KeyCode> DistinctKeyMapKeys() {
    std::vector<KeyCode> keys;
    for (int code = 1; code < 1024; ++code) {
        const auto key = static_cast<KeyCode>(code);
        const DeviceFunction function = DeviceFunctionOfKey(key);
        // Drops 310 and 326, whose device codes come back as 54 and 69. System key 350 meets none
        // of the conditions below; a key record for it writes 02 02 00, which names no key.
        const bool keyboardKey =
            function.kind == kDeviceKindKeyboard &&
            KeyCodeFromDeviceFunction(kDeviceKindKeyboard, function.value) == key;
        if (IsCatalogueKey(key) &&
            (keyboardKey || function.kind == kDeviceKindMouse || ModifierBitOf(key) != 0)) {
            keys.push_back(key);
        }
    }
    return keys;
}

TEST(KeyMapCodecTest, EntriesNameTheirKeys) {
    struct Case {
        KeyMapEntry entry;
        KeyCode code;
    };
    // The first byte picks the group. 01 01 holds a mouse button bit, so 03, two buttons, names no
    // key; 01 05 is the wheel, with 01 or FF. 02 02 holds a device code, while 02 01 holds a
    // modifier mask whose lowest bit decides. 03 and 04 hold a 16-bit value, low byte first, so 04
    // 81 01 is 0x0181 and not key 350. 06 A2 n gives G key code 511 + n: 0x12 is 18 and gives 529.
    const Case cases[] = {
        {{0x01, 0x01, 0x01}, 369}, {{0x01, 0x01, 0x02}, 370}, {{0x01, 0x01, 0x04}, 371},
        {{0x01, 0x01, 0x03}, 0},   {{0x01, 0x05, 0x01}, 353}, {{0x01, 0x05, 0xFF}, 354},
        {{0x01, 0x05, 0x02}, 0},   {{0x02, 0x02, 0x04}, kA},  {{0x02, 0x02, 0xE5}, 54},
        {{0x02, 0x02, 0x48}, 69},  {{0x02, 0x02, 0x00}, 0},   {{0x02, 0x02, 0xC0}, 304},
        {{0x02, 0x01, 0x02}, 42},  {{0x02, 0x01, 0x06}, 42},  {{0x02, 0x01, 0x00}, 0},
        {{0x02, 0x07, 0x20}, 54},  {{0x03, 0xE9, 0x00}, 304}, {{0x03, 0x70, 0x00}, 0},
        {{0x03, 0x00, 0x00}, 0},   {{0x04, 0x81, 0x00}, 350}, {{0x04, 0x84, 0x00}, 0},
        {{0x04, 0x81, 0x01}, 0},   {{0x06, 0xA2, 0x01}, 512}, {{0x06, 0xA2, 0x12}, 529},
        {{0x06, 0xA1, 0x01}, 0},   {{0x05, 0x01, 0x00}, 0},   {{0x00, 0x00, 0x00}, 0},
        {{0x07, 0x02, 0x04}, 0},   {{0xFF, 0xFF, 0xFF}, 0},
    };
    for (const auto& c : cases) {
        // The unary plus promotes the bytes to int, so that they print as hex numbers and not as
        // characters.
        EXPECT_EQ(KeyCodeFromDeviceEntry(c.entry), c.code)
            << std::hex << +c.entry[0] << " " << +c.entry[1] << " " << +c.entry[2];
    }
}

TEST(KeyMapCodecTest, ARecordWritesTheEntryOfItsKind) {
    struct Case {
        const char* what;
        KeyRecord record;
        KeyMapEntry entry;
    };
    // The record's third field is its value, and it is checked at full width: cut to 16 bits,
    // 0x1002A would be 42, Left Shift, and 0x10000 would be multimedia choice 0. A macro is
    // written as its position in the list, so number 7 among 3, 7, 9 gives 1. V+ has two forms, 02
    // 02 C0 as a key and 03 E9 00 as a multimedia choice.
    const Case cases[] = {
        {"default", {kKeyKindDefault, 0, 0, 0, 0}, {0x02, 0x02, 0x04}},
        {"disabled", {kKeyKindDisabled, 0, 0, 0, 0}, {0x00, 0x00, 0x00}},
        {"Left Shift", {kKeyKindKey, 0, 42, 0, 0}, {0x02, 0x01, 0x02}},
        {"Right Win", {kKeyKindKey, 0, 348, 0, 0}, {0x02, 0x01, 0x80}},
        {"Right Ctrl", {kKeyKindKey, 0, 285, 0, 0}, {0x02, 0x01, 0x10}},
        {"middle button", {kKeyKindKey, 0, 371, 0, 0}, {0x01, 0x01, 0x04}},
        {"wheel down", {kKeyKindKey, 0, 354, 0, 0}, {0x01, 0x05, 0xFF}},
        {"B", {kKeyKindKey, 0, 48, 0, 0}, {0x02, 0x02, 0x05}},
        {"V+ as a key", {kKeyKindKey, 0, 304, 0, 0}, {0x02, 0x02, 0xC0}},
        {"Copy has no device code", {kKeyKindKey, 0, 374, 0, 0}, {0x02, 0x02, 0x00}},
        {"Power is no keyboard key", {kKeyKindKey, 0, 350, 0, 0}, {0x02, 0x02, 0x00}},
        {"key code beyond 16 bits", {kKeyKindKey, 0, 0x1002A, 0, 0}, {0x02, 0x02, 0x00}},
        {"program", {kKeyKindProgram, 0, 96, 0, 0}, {0x02, 0x02, 0x04}},
        {"macro 7 of 3, 7, 9", {kKeyKindMacro, 2, 7, 0, 0}, {0x05, 0x01, 0x01}},
        {"unknown macro", {kKeyKindMacro, 0, 8, 0, 0}, {0x05, 0x01, 0x00}},
        {"stop macro", {kKeyKindStopMacro, 0, 0, 0, 0}, {0x05, 0x02, 0x00}},
        {"text", {kKeyKindText, 0, 8, 0, 0}, {0x00, 0x00, 0x00}},
        {"V+", {kKeyKindMultimedia, 0, 6, 0, 0}, {0x03, 0xE9, 0x00}},
        {"Next Track", {kKeyKindMultimedia, 0, 4, 0, 0}, {0x03, 0xB5, 0x00}},
        {"multimedia past the list keeps A", {kKeyKindMultimedia, 0, 18, 0, 0}, {0x02, 0x02, 0x04}},
        {"multimedia far past the list",
         {kKeyKindMultimedia, 0, 0x10000, 0, 0},
         {0x02, 0x02, 0x04}},
        {"function 11", {kKeyKindFunction, 0, 10, 0, 0}, {0x05, 0x05, 0x0A}},
        {"unknown kind", {9, 0, 1, 0, 0}, {0x02, 0x02, 0x04}},
    };
    std::vector<MacroRecord> macros(3);
    macros[0].number = 3;
    macros[1].number = 7;
    macros[2].number = 9;
    const auto positionOf = [&macros](std::uint32_t n) { return MacroPositionOf(macros, n); };
    for (const auto& c : cases) {
        auto area = FreshArea();
        (*area)[kA] = c.record;
        const KeyMapBytes keyMap = EncodeKeyMap(BuiltInDefaultKeyMap(), *area, positionOf);
        EXPECT_EQ(KeyMapEntryAt(keyMap, kSlotOfA), c.entry) << c.what;
        // Comparing the whole map also catches a change in a slot other than the one of A.
        EXPECT_EQ(keyMap, WithEntry(BuiltInDefaultKeyMap(), kSlotOfA, c.entry)) << c.what;
    }
}

TEST(KeyMapCodecTest, OnlySlotsWhoseDefaultNamesAKeyChange) {
    // A keyboard's default map: G1 of bank A in slot 100, G1 of bank B in slot 101, and
    // entries that name no key.
    KeyMapBytes defaults = BuiltInDefaultKeyMap();
    defaults = WithEntry(defaults, 100, {0x06, 0xA2, 0x01});
    defaults = WithEntry(defaults, 101, {0x06, 0xA2, 0x0A});
    defaults = WithEntry(defaults, 102, {0x06, 0xA2, 0x00}); // 511: no key index
    defaults = WithEntry(defaults, 103, {0x01, 0x01, 0x03});
    auto area = FreshArea();
    // A reset area assigns no macros, so an empty position function will do.
    EXPECT_EQ(EncodeKeyMap(defaults, *area, {}), defaults);

    for (auto& record : *area) {
        record.kind = kKeyKindDisabled;
    }
    const KeyMapBytes keyMap = EncodeKeyMap(defaults, *area, {});
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const KeyMapEntry defaultEntry = KeyMapEntryAt(defaults, slot);
        // The slot is judged by key index and not by key code: 06 A2 00 gives code 511, which is
        // not 0 but has no index, so that slot keeps its default.
        const bool namesKey = KeyIndexOf(KeyCodeFromDeviceEntry(defaultEntry)) != 0;
        EXPECT_EQ(KeyMapEntryAt(keyMap, slot), namesKey ? KeyMapEntry{} : defaultEntry) << slot;
    }
    EXPECT_EQ(KeyMapEntryAt(keyMap, 100), KeyMapEntry{});
    // Slot 53 holds 05 02 02 by default. That names no key, so disabling the records leaves it
    // alone.
    EXPECT_EQ(KeyMapEntryAt(keyMap, 53), KeyMapEntry({0x05, 0x02, 0x02}));
}

TEST(KeyMapCodecTest, AReadEntryBecomesTheRecordOfItsSlotsKey) {
    struct Case {
        KeyMapEntry entry;
        std::uint16_t kind;
        std::uint32_t value;
    };
    // Macro numbers count from 1 in the records, so position 02 gives number 3 and FF gives 256.
    // 04 81 00 and 06 A2 01 become disabled although KeyCodeFromDeviceEntry finds a key for them.
    // The mouse entry 01 07 07 instead gives a key record with value 0.
    const Case cases[] = {
        {{0x05, 0x01, 0x02}, kKeyKindMacro, 3},      {{0x05, 0x01, 0xFF}, kKeyKindMacro, 256},
        {{0x05, 0x02, 0x07}, kKeyKindStopMacro, 0},  {{0x05, 0x05, 0x03}, kKeyKindFunction, 3},
        {{0x05, 0x09, 0x00}, kKeyKindDisabled, 0},   {{0x03, 0xB5, 0x00}, kKeyKindMultimedia, 4},
        {{0x03, 0xE9, 0x00}, kKeyKindMultimedia, 6}, {{0x03, 0x34, 0x12}, kKeyKindDisabled, 0},
        {{0x01, 0x01, 0x04}, kKeyKindKey, 371},      {{0x01, 0x05, 0xFF}, kKeyKindKey, 354},
        {{0x01, 0x07, 0x07}, kKeyKindKey, 0},        {{0x02, 0x02, 0x05}, kKeyKindKey, 48},
        {{0x02, 0x02, 0x00}, kKeyKindDisabled, 0},   {{0x02, 0x01, 0x20}, kKeyKindKey, 54},
        {{0x02, 0x03, 0x20}, kKeyKindDisabled, 0},   {{0x00, 0x00, 0x00}, kKeyKindDisabled, 0},
        {{0x04, 0x81, 0x00}, kKeyKindDisabled, 0},   {{0x06, 0xA2, 0x01}, kKeyKindDisabled, 0},
    };
    for (const auto& c : cases) {
        auto area = FreshArea();
        (*area)[77] = {kKeyKindKey, 0, 5, 1, 0}; // whatever was there goes
        // The other slots read as their defaults, so the record of A is the one place where the
        // area may differ from a reset one.
        DecodeKeyMap(WithEntry(BuiltInDefaultKeyMap(), kSlotOfA, c.entry), BuiltInDefaultKeyMap(),
                     *area);
        auto expected = FreshArea();
        (*expected)[kA] = {c.kind, 0, c.value, 0, 0};
        EXPECT_EQ(*area, *expected)
            << std::hex << +c.entry[0] << " " << +c.entry[1] << " " << +c.entry[2];
    }
}

TEST(KeyMapCodecTest, DecodingKeepsGCodesAndSkipsSlotsOfNoKey) {
    KeyMapBytes defaults = WithEntry(BuiltInDefaultKeyMap(), 100, {0x06, 0xA2, 0x0A});
    KeyMapBytes read = defaults;
    read = WithEntry(read, 100, {0x05, 0x01, 0x00}); // G1 of bank B plays macro 1
    read = WithEntry(read, 53, {0x02, 0x02, 0x04});  // default 05 02 02 names no key
    read = WithEntry(read, 125, {0x02, 0x02, 0x04}); // default 00 00 00 names no key
    // The area is not reset here, because DecodeKeyMap has to do that itself. Record 265 ends up
    // with 0x1301, the G code that GCodeOf gives for that index.
    auto area = std::make_unique<KeyArea>();
    DecodeKeyMap(read, defaults, *area);

    auto expected = FreshArea();
    (*expected)[265] = {kKeyKindMacro, 0x1301, 1, 0, 0};
    EXPECT_EQ(*area, *expected);

    // The area is reused, so the macro left by the first call must be gone afterwards.
    DecodeKeyMap(defaults, defaults, *area);
    EXPECT_EQ(*area, *FreshArea());
}

TEST(KeyMapCodecTest, RandomAssignmentsComeBackFromTheKeyboard) {
    const std::vector<KeyCode> keys = DistinctKeyMapKeys();
    const KeyMapBytes& defaults = BuiltInDefaultKeyMap();
    // The inverse of decoding, which reads position n as macro n + 1.
    const auto positionOf = [](std::uint32_t number) { return static_cast<int>(number) - 1; };
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        test::RandomConfiguration random(seed);
        auto area = FreshArea();
        // Records are filled through the slots, since an assignment to a key without a slot would
        // not reach the map and could not come back.
        for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
            const KeyCode own = KeyCodeFromDeviceEntry(KeyMapEntryAt(defaults, slot));
            if (own == kNoKey) {
                continue;
            }
            KeyRecord& record = (*area)[static_cast<std::size_t>(KeyIndexOf(own))];
            switch (random.Between(0, 6)) {
            case 0:
                break;
            case 1:
                record.kind = kKeyKindDisabled;
                break;
            case 2: {
                const KeyCode other = random.PickFrom(keys);
                // A key assigned to itself writes the same bytes as its default entry, and those
                // are read back as a default record. The expected record therefore gets value 0
                // and, below, the default kind.
                record = {kKeyKindKey, 0, other == own ? kNoKey : other, 0, 0};
                if (other == own) {
                    record.kind = kKeyKindDefault;
                }
                break;
            }
            case 3:
                // Numbers from 1 to 100 give positions 0 to 99, which fit into the entry's third
                // byte.
                record = {kKeyKindMacro, 0, static_cast<std::uint32_t>(random.Between(1, 100)), 0,
                          0};
                break;
            case 4:
                record.kind = kKeyKindStopMacro;
                break;
            case 5:
                record = {kKeyKindMultimedia, 0,
                          static_cast<std::uint32_t>(random.Between(0, kMultimediaChoiceCount - 1)),
                          0, 0};
                break;
            default:
                record = {kKeyKindFunction, 0,
                          static_cast<std::uint32_t>(random.Between(0, kFunctionChoiceCount - 1)),
                          0, 0};
                break;
            }
        }
        auto decoded = std::make_unique<KeyArea>();
        DecodeKeyMap(EncodeKeyMap(defaults, *area, positionOf), defaults, *decoded);
        EXPECT_EQ(*decoded, *area) << "seed " << seed;
    }
}

TEST(KeyMapCodecTest, HostileMapsOnlyChangeSlotsOfKeysAndOnlyTheirRecords) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        test::RandomConfiguration random(seed);
        KeyMapBytes defaults{};
        KeyMapBytes read{};
        const auto defaultBytes = random.Bytes(kKeyMapSize);
        const auto readBytes = random.Bytes(kKeyMapSize);
        std::ranges::copy(defaultBytes, defaults.begin());
        std::ranges::copy(readBytes, read.begin());
        // Make the kind bytes likely to name something.
        for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
            defaults[slot * 3] = static_cast<std::uint8_t>(random.Between(0, 7));
            read[slot * 3] = static_cast<std::uint8_t>(random.Between(0, 7));
            // A G key entry needs A2 as its second byte, which a random byte would hit once in 256
            // times.
            if (defaults[slot * 3] == kEntryGKey && random.Chance(50)) {
                defaults[slot * 3 + 1] = 0xA2;
            }
        }
        auto area = std::make_unique<KeyArea>();
        DecodeKeyMap(read, defaults, *area);
        // Macro records get a fixed position, since the entries they produce are not compared.
        const KeyMapBytes written = EncodeKeyMap(defaults, *area, [](std::uint32_t) { return 0; });
        for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
            const KeyMapEntry defaultEntry = KeyMapEntryAt(defaults, slot);
            // A slot without a key must come through unchanged, whatever was read for it. Slots
            // with a key are not compared: random defaults may name one key in two slots, and a
            // single record then serves both.
            if (KeyIndexOf(KeyCodeFromDeviceEntry(defaultEntry)) == 0) {
                EXPECT_EQ(KeyMapEntryAt(written, slot), defaultEntry) << seed << "/" << slot;
            }
        }
    }
}

} // namespace
} // namespace tesselix
