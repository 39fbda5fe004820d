/*
 * Translates between the key records of one area and the keyboard's key map. Both directions walk
 * the slots and look at the default key map to learn which record a slot belongs to, so the map
 * used for decoding has to be the one used for encoding. Encoding overwrites slots in a copy of
 * the default map. Decoding clears the area, then fills in records only for slots that differ from
 * the default. The trip is not lossless: a text record is written as 00 00 00 and comes back as
 * disabled.
 */
#include "core/keys/KeyMapCodec.h"

#include "core/keys/DeviceEntryTables.h"

#include <algorithm>

namespace tesselix {

namespace {

constexpr std::uint8_t kEntryModifier = 0x01;  // 02 01 m
constexpr std::uint8_t kEntryKeyUsage = 0x02;  // 02 02 u
constexpr std::uint8_t kEntryPlayMacro = 0x01; // 05 01 p
constexpr std::uint8_t kEntryStopMacro = 0x02; // 05 02 00
constexpr std::uint8_t kEntryFunction = 0x05;  // 05 05 v
constexpr std::uint8_t kEntryGKeyTag = 0xA2;   // 06 A2 n
// G key n is named by key code 511 + n, so key index 255 + n.
constexpr KeyCode kGKeyCodeBase = 511;

constexpr KeyMapEntry kNoFunctionEntry{kEntryNone, 0, 0};

// The slot counts entries, not bytes: slot 62 fills bytes 186 to 188.
struct DefaultSlot {
    std::size_t slot;
    KeyMapEntry entry;
};

// The default key map until the keyboard's own is read; every other slot is 00 00 00.
constexpr DefaultSlot kBuiltInDefaultSlots[] = {
    {0, {0x05, 0x00, 0x00}},  {1, {0x05, 0x00, 0x00}},  {2, {0x05, 0x00, 0x00}},
    {3, {0x05, 0x00, 0x00}},  {4, {0x05, 0x00, 0x00}},  {5, {0x05, 0x00, 0x00}},
    {8, {0x02, 0x02, 0x29}},  {9, {0x02, 0x02, 0x35}},  {10, {0x02, 0x02, 0x2B}},
    {11, {0x02, 0x02, 0x39}}, {12, {0x02, 0x01, 0x02}}, {13, {0x02, 0x01, 0x01}},
    {16, {0x02, 0x02, 0x3A}}, {17, {0x02, 0x02, 0x1E}}, {18, {0x02, 0x02, 0x14}},
    {19, {0x02, 0x02, 0x04}}, {20, {0x02, 0x02, 0x1D}}, {21, {0x02, 0x01, 0x08}},
    {24, {0x02, 0x02, 0x3B}}, {25, {0x02, 0x02, 0x1F}}, {26, {0x02, 0x02, 0x1A}},
    {27, {0x02, 0x02, 0x16}}, {28, {0x02, 0x02, 0x1B}}, {29, {0x02, 0x01, 0x04}},
    {32, {0x02, 0x02, 0x3C}}, {33, {0x02, 0x02, 0x20}}, {34, {0x02, 0x02, 0x08}},
    {35, {0x02, 0x02, 0x07}}, {36, {0x02, 0x02, 0x06}}, {37, {0x02, 0x02, 0x2C}},
    {38, {0x02, 0x02, 0x46}}, {40, {0x02, 0x02, 0x3D}}, {41, {0x02, 0x02, 0x21}},
    {42, {0x02, 0x02, 0x15}}, {43, {0x02, 0x02, 0x09}}, {44, {0x02, 0x02, 0x19}},
    {45, {0x02, 0x01, 0x40}}, {46, {0x02, 0x02, 0x47}}, {48, {0x02, 0x02, 0x3E}},
    {49, {0x02, 0x02, 0x22}}, {50, {0x02, 0x02, 0x17}}, {51, {0x02, 0x02, 0x0A}},
    {52, {0x02, 0x02, 0x05}}, {53, {0x05, 0x02, 0x02}}, {54, {0x02, 0x02, 0x2E}},
    {56, {0x02, 0x02, 0x3F}}, {57, {0x02, 0x02, 0x23}}, {58, {0x02, 0x02, 0x1C}},
    {59, {0x02, 0x02, 0x0B}}, {60, {0x02, 0x02, 0x11}}, {61, {0x02, 0x02, 0x65}},
    {62, {0x02, 0x02, 0x48}},
};

KeyMapBytes BuildBuiltInDefaultKeyMap() {
    // The braces zero the whole array, which slots absent from the table rely on.
    KeyMapBytes keyMap{};
    for (const auto& [slot, entry] : kBuiltInDefaultSlots) {
        std::ranges::copy(entry, keyMap.begin() + slot * kKeyMapEntrySize);
    }
    return keyMap;
}

// The slot has to be below kKeyMapSlotCount; nothing here checks it.
void PutEntry(KeyMapBytes& keyMap, std::size_t slot, const KeyMapEntry& entry) {
    std::ranges::copy(entry, keyMap.begin() + slot * kKeyMapEntrySize);
}

// Low byte first: 0x83 and 0x01 give 0x0183. UsageEntry splits a usage in the same order.
std::uint16_t UsageOf(std::uint8_t low, std::uint8_t high) {
    return static_cast<std::uint16_t>(low | (high << 8));
}

KeyMapEntry UsageEntry(std::uint8_t kind, std::uint16_t usage) {
    return {kind, static_cast<std::uint8_t>(usage), static_cast<std::uint8_t>(usage >> 8)};
}

// Index into a choice list from a record's 32-bit value; values past any list stay past it.
int ChoiceIndex(std::uint32_t value) {
    // The cap comes before the conversion because a value such as 0xFFFFFFFF could turn into a
    // negative int and pass the caller's "less than count" test. Capped, it becomes 65535.
    return static_cast<int>(std::min<std::uint32_t>(value, 0xFFFF));
}

// The entry that a key record asks for in a slot whose default entry is `defaultEntry`.
KeyMapEntry EntryOfRecord(const KeyRecord& record, const KeyMapEntry& defaultEntry,
                          const MacroPositionLookup& macroPositionOf) {
    switch (record.kind) {
    case kKeyKindDisabled:
    case kKeyKindText:
        return kNoFunctionEntry;
    case kKeyKindKey:
        // A value wider than 16 bits becomes no key. A plain cast would turn 0x10001 into key code
        // 1.
        return KeyEntryOf(record.value <= 0xFFFF ? static_cast<KeyCode>(record.value) : kNoKey);
    case kKeyKindMacro:
        // An empty lookup is tested for first, since calling an empty std::function throws. The
        // entry has a single byte for the position.
        return {kEntryMacro, kEntryPlayMacro,
                static_cast<std::uint8_t>(macroPositionOf ? macroPositionOf(record.value) : 0)};
    case kKeyKindStopMacro:
        return {kEntryMacro, kEntryStopMacro, 0};
    case kKeyKindMultimedia:
        // An index past the list names no usage; the key keeps its own function rather
        // than becoming dead.
        return ChoiceIndex(record.value) < kMultimediaChoiceCount
                   ? UsageEntry(kEntryConsumer, MultimediaChoiceUsage(ChoiceIndex(record.value)))
                   : defaultEntry;
    case kKeyKindFunction:
        return {kEntryMacro, kEntryFunction, static_cast<std::uint8_t>(record.value)};
    default: // kinds 0 and 3 and unknown kinds keep the key's own function
        return defaultEntry;
    }
}

// The record for a slot whose entry differs from the default one (records start disabled).
void DecodeEntryInto(const KeyMapEntry& entry, KeyRecord& record) {
    // Branches that match nothing leave this result in place, so a system entry (kind 4) also
    // decodes to a disabled key. The record's other fields stay as they were.
    record.kind = kKeyKindDisabled;
    record.value = 0;
    const auto [kind, data0, data1] = entry;
    const auto setKey = [&record](KeyCode code) {
        record.kind = kKeyKindKey;
        record.value = code;
    };
    switch (kind) {
    case kEntryMacro:
        if (data0 == kEntryPlayMacro) {
            record.kind = kKeyKindMacro;
            // 05 01 02 becomes macro number 3. Encoding gives the same entry back only if the
            // caller's lookup maps 3 to position 2.
            record.value = data1 + 1u;
        } else if (data0 == kEntryStopMacro) {
            record.kind = kKeyKindStopMacro;
        } else if (data0 == kEntryFunction) {
            record.kind = kKeyKindFunction;
            record.value = data1;
        }
        break;
    case kEntryConsumer:
        // This tests whether there is a match, not the index itself, so index 0 is a valid choice.
        if (const auto choice = MultimediaChoiceOfUsage(UsageOf(data0, data1))) {
            record.kind = kKeyKindMultimedia;
            record.value = static_cast<std::uint32_t>(*choice);
        }
        break;
    case kEntryMouse:
        setKey(MouseKeyOfEntryData(data0, data1));
        break;
    case kEntryKeyboard:
        if (data0 == kEntryKeyUsage) {
            // Code 0 fails the test, so a usage without a key stays disabled instead of becoming a
            // key record with value 0.
            if (const KeyCode code = KeyCodeFromDeviceFunction(kDeviceKindKeyboard, data1)) {
                setKey(code);
            }
        } else if (data0 == kEntryModifier) {
            setKey(ModifierKeyCode(data1));
        }
        break;
    default:
        break;
    }
}

// The record index that a default entry names; 0 (no key) when it names none.
std::size_t KeyIndexOfDefaultEntry(const KeyMapEntry& defaultEntry) {
    const KeyCode code = KeyCodeFromDeviceEntry(defaultEntry);
    if (code == kNoKey) {
        return 0;
    }
    const int index = KeyIndexOf(code);
    // Callers index the area with this result and take 0 as a miss, so an index out of range has
    // to become 0 as well.
    return index > 0 && index < kKeyIndexCount ? static_cast<std::size_t>(index) : 0;
}

} // namespace

// The slot has to be below kKeyMapSlotCount. Slot 8 reads bytes 24 to 26, which are 02 02 29 in
// the built-in map.
KeyMapEntry KeyMapEntryAt(std::span<const std::uint8_t, kKeyMapSize> keyMap, std::size_t slot) {
    const std::size_t at = slot * kKeyMapEntrySize;
    return {keyMap[at], keyMap[at + 1], keyMap[at + 2]};
}

KeyCode KeyCodeFromDeviceEntry(std::uint8_t kind, std::uint8_t data0, std::uint8_t data1) {
    switch (kind) {
    case kEntryMouse:
        return MouseKeyOfEntryData(data0, data1);
    case kEntryKeyboard:
        return data0 == kEntryKeyUsage ? KeyCodeFromDeviceFunction(kDeviceKindKeyboard, data1)
                                       : ModifierKeyCode(data1);
    case kEntryConsumer:
        return KeyCodeFromDeviceFunction(kDeviceKindConsumer, UsageOf(data0, data1));
    case kEntrySystem:
        return KeyCodeFromDeviceFunction(kDeviceKindSystem, UsageOf(data0, data1));
    case kEntryGKey:
        // 06 A2 01 gives 511 + 1 = 512, which is key index 256.
        return data0 == kEntryGKeyTag ? static_cast<KeyCode>(kGKeyCodeBase + data1) : kNoKey;
    default:
        return kNoKey;
    }
}

KeyCode KeyCodeFromDeviceEntry(const KeyMapEntry& entry) {
    return KeyCodeFromDeviceEntry(entry[0], entry[1], entry[2]);
}

KeyMapEntry KeyEntryOf(KeyCode code) {
    // Modifiers and mouse keys are picked out before the device lookup because their entries have
    // layouts of their own, while the last step can only produce 02 02 d.
    if (const std::uint8_t bit = ModifierBitOf(code)) {
        return {kEntryKeyboard, kEntryModifier, bit};
    }
    if (const auto mouse = MouseEntryDataOf(code)) {
        return {kEntryMouse, (*mouse)[0], (*mouse)[1]};
    }
    const DeviceFunction function = DeviceFunctionOfKey(code);
    // The kind is checked because the value of a consumer or system function would otherwise be
    // sent as if it were a keyboard usage.
    return {kEntryKeyboard, kEntryKeyUsage,
            function.kind == kDeviceKindKeyboard ? function.value : std::uint8_t{0}};
}

const KeyMapBytes& BuiltInDefaultKeyMap() {
    // Built on the first call; C++ makes this initialisation thread-safe, and the reference stays
    // valid until the program's statics are destroyed.
    static const KeyMapBytes keyMap = BuildBuiltInDefaultKeyMap();
    return keyMap;
}

KeyMapBytes EncodeKeyMap(const KeyMapBytes& defaultKeyMap, const KeyArea& area,
                         const MacroPositionLookup& macroPositionOf) {
    KeyMapBytes keyMap = defaultKeyMap;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        // If slot 19 has the default entry 02 02 04 and the record of the key it names is
        // disabled, bytes 57 to 59 become 00 00 00. Slots whose default entries name the same key
        // all take that key's record.
        const KeyMapEntry defaultEntry = KeyMapEntryAt(defaultKeyMap, slot);
        if (const std::size_t index = KeyIndexOfDefaultEntry(defaultEntry)) {
            PutEntry(keyMap, slot, EntryOfRecord(area[index], defaultEntry, macroPositionOf));
        }
    }
    return keyMap;
}

void DecodeKeyMap(std::span<const std::uint8_t, kKeyMapSize> entries,
                  const KeyMapBytes& defaultKeyMap, KeyArea& area) {
    // The reset has to come first: slots equal to the default are skipped below, so old records
    // would otherwise survive for them.
    ResetKeyArea(area);
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const KeyMapEntry entry = KeyMapEntryAt(entries, slot);
        const KeyMapEntry defaultEntry = KeyMapEntryAt(defaultKeyMap, slot);
        // The cleared record already means "keep the key's own function". A record that explicitly
        // asked for the default key therefore comes back cleared, not as a key record.
        if (entry == defaultEntry) {
            continue;
        }
        // The default entry picks the record and the entry read picks its content. If slot 16
        // changes from 02 02 3A to 02 02 3B, the record of the 3A key receives the code of the 3B
        // key. When several changed slots share a default key, the last one wins.
        if (const std::size_t index = KeyIndexOfDefaultEntry(defaultEntry)) {
            DecodeEntryInto(entry, area[index]);
        }
    }
}

} // namespace tesselix
