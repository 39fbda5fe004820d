/*
 * Turns a macro list into the byte area a keyboard stores, and such an area back into macro
 * records. Encoding works in two passes: MacroAreaSize adds up the blocks, then EncodeMacroArea
 * allocates that many bytes and PutBlock fills them one after another, so both passes must agree
 * on which actions and names count. Decoding limits counts and offsets to the bytes present before
 * it reads through them. Both directions share the four-byte action, whose delay, device kind and
 * press bit are packed into one word.
 */
#include "core/keys/MacroAreaCodec.h"

#include "core/base/LittleEndian.h"
#include "core/base/Unicode.h"
#include "core/keys/DeviceEntryTables.h"
#include "core/text/Text.h"

#include <algorithm>

namespace tesselix {

namespace {

// The magic sits at offset 0, before these fields. Encoding leaves bytes 8 to 15 of the header
// zero.
constexpr std::size_t kAreaSizeOffset = 2;
constexpr std::size_t kAreaCountOffset = 4;
constexpr std::size_t kAreaNamesFlagOffset = 6;
constexpr std::size_t kOffsetEntrySize = 2;
constexpr std::size_t kMaxAreaSize = 0xFFFF;

constexpr std::uint8_t kActionKindNone = 0;
constexpr std::uint8_t kActionKindMouse = 1;
constexpr std::uint8_t kActionKindKeyboard = 2;
constexpr std::uint8_t kActionKindSystem = 4;
constexpr std::uint8_t kActionDataModifier = 0x01;
constexpr std::uint8_t kActionDataKeyUsage = 0x02;

// The kind mask applies after the shift, because the press bit is still there as bit 3: 0xA019
// shifted right by 12 is 0xA, and the mask reduces it to kind 2.
constexpr std::uint16_t kActionDelayMask = 0x0FFF;
constexpr int kActionKindShift = 12;
constexpr std::uint16_t kActionKindMask = 0x7;
constexpr std::uint16_t kActionPressBit = 0x8000;
constexpr std::uint32_t kDelayUnitMs = 10;

std::size_t NameLengthOf(const MacroRecord& macro) {
    return MacroName(macro).size();
}

std::size_t BlockSize(const MacroRecord& macro, bool withNames) {
    // This has to count exactly what PutBlock writes, since PutBlock does not check for room. Two
    // actions and a three-letter name take 4 + 8 + 6 = 18 bytes, or 12 without the name.
    return kMacroBlockHeaderSize + ValidActions(macro).size() * kDeviceActionSize +
           (withNames ? NameLengthOf(macro) * sizeof(char16_t) : 0);
}

// Writes one macro's block at `offset` and returns the offset after it.
std::size_t PutBlock(std::span<std::uint8_t> area, std::size_t offset, const MacroRecord& macro,
                     bool withNames) {
    const auto actions = ValidActions(macro);
    // Without names the string stays empty, which gives both a zero length byte and no units after
    // the actions.
    const std::u16string name = withNames ? MacroName(macro) : std::u16string();
    WriteLe16(area, offset, static_cast<std::uint16_t>(actions.size()));
    area[offset + 2] = macro.cycles;
    area[offset + 3] = static_cast<std::uint8_t>(name.size());
    offset += kMacroBlockHeaderSize;
    for (const MacroAction& action : actions) {
        std::ranges::copy(EncodeDeviceAction(action), area.begin() + offset);
        offset += kDeviceActionSize;
    }
    for (const char16_t unit : name) {
        WriteLe16(area, offset, unit);
        offset += sizeof(char16_t);
    }
    return offset;
}

MacroAction DecodeDeviceAction(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The caller makes sure that four bytes are present at `offset`.
    const std::uint16_t word = ReadLe16(bytes, offset);
    const auto kind = static_cast<std::uint8_t>((word >> kActionKindShift) & kActionKindMask);
    MacroAction action;
    // The fraction dropped on encoding does not come back: 1239 ms is held as 123 units and reads
    // as 1230 ms.
    action.delay = (word & kActionDelayMask) * kDelayUnitMs;
    // Entries that name no catalogue key (a G key, say) mean nothing inside a macro and
    // could not be written back; they play as no key.
    const KeyCode code = KeyCodeFromDeviceEntry(kind, bytes[offset + 2], bytes[offset + 3]);
    action.keyCode = IsCatalogueKey(code) ? code : kNoKey;
    action.kind = (word & kActionPressBit) != 0 ? kMacroKeyPressed : kMacroKeyReleased;
    return action;
}

std::u16string Decimal(std::size_t number) {
    const std::string digits = std::to_string(number);
    // Decimal digits are single chars with the same values in UTF-16, so widening them one by one
    // is enough.
    return std::u16string(digits.begin(), digits.end());
}

} // namespace

std::uint16_t DelayUnits(std::uint32_t delayMs) {
    // The limit comes before the narrowing cast. Otherwise 655370 ms, which is 65537 units, would
    // wrap to 1, and anything above 4095 would spill into the kind bits of the action word.
    return static_cast<std::uint16_t>(
        std::min<std::uint32_t>(delayMs / kDelayUnitMs, kMaxDelayUnits));
}

std::array<std::uint8_t, kDeviceActionSize> EncodeDeviceAction(const MacroAction& action) {
    // The kind starts as none with zero data, and a key that matches no branch keeps that. Its
    // delay and press bit are still written, so the action keeps its place and its timing.
    const DeviceFunction function = DeviceFunctionOfKey(action.keyCode);
    std::uint8_t kind = kActionKindNone;
    std::array<std::uint8_t, 2> data{};
    if (function.kind == kDeviceKindKeyboard) {
        kind = kActionKindKeyboard;
        // A modifier key is sent as its bit and other keyboard keys as their usage value; the
        // first data byte tells the two forms apart.
        const std::uint8_t modifier = ModifierBitOf(action.keyCode);
        data = modifier != 0 ? std::array<std::uint8_t, 2>{kActionDataModifier, modifier}
                             : std::array<std::uint8_t, 2>{kActionDataKeyUsage, function.value};
    } else if (function.kind == kDeviceKindSystem) {
        kind = kActionKindSystem;
        data = {function.value, 0};
    } else if (const auto mouse = MouseEntryDataOf(action.keyCode);
               function.kind == kDeviceKindMouse && mouse) {
        kind = kActionKindMouse;
        data = *mouse;
    }
    // A keyboard key pressed with a delay of 250 ms gives 25 | 0x2000 | 0x8000 = 0xA019, stored as
    // 0x19, 0xA0 and the two data bytes.
    const auto word =
        static_cast<std::uint16_t>(DelayUnits(action.delay) | (kind << kActionKindShift) |
                                   (action.kind == kMacroKeyPressed ? kActionPressBit : 0));
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8), data[0],
            data[1]};
}

bool IsPlayableInMacro(KeyCode code) {
    if (code == kNoKey) {
        return false;
    }
    // Asking the encoder itself keeps this answer in step with what is really written; the delay
    // and press bit used here do not affect the kind.
    const auto bytes = EncodeDeviceAction({0, code, kMacroKeyPressed});
    const auto word = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    return ((word >> kActionKindShift) & kActionKindMask) != kActionKindNone;
}

std::size_t MacroAreaSize(std::span<const MacroRecord> macros, bool withNames) {
    // One macro of two actions named with three letters needs 16 + 2 + 18 = 36 bytes, or 30
    // without names.
    std::size_t size = kMacroAreaHeaderSize + macros.size() * kOffsetEntrySize;
    for (const MacroRecord& macro : macros) {
        size += BlockSize(macro, withNames);
    }
    return size;
}

MacroAreaUse FitMacroArea(std::span<const MacroRecord> macros, std::size_t capacity) {
    const std::size_t full = MacroAreaSize(macros, true);
    if (full <= capacity) {
        return {full, MacroAreaFit::WithNames};
    }
    // With sizes of 36 and 30 bytes, a capacity of 32 gives 30 and WithoutNames, while a capacity
    // of 20 gives 30 and TooLong.
    const std::size_t minimum = MacroAreaSize(macros, false);
    return {minimum, minimum <= capacity ? MacroAreaFit::WithoutNames : MacroAreaFit::TooLong};
}

std::optional<std::vector<std::uint8_t>> EncodeMacroArea(std::span<const MacroRecord> macros,
                                                         bool withNames) {
    const std::size_t size = MacroAreaSize(macros, withNames);
    // This one check makes the later casts to 16 bits lossless: no block offset exceeds the size,
    // and the count is far smaller because each macro takes at least six bytes.
    if (size > kMaxAreaSize) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> area(size);
    WriteLe16(area, 0, kMacroAreaMagic);
    WriteLe16(area, kAreaSizeOffset, static_cast<std::uint16_t>(size));
    WriteLe16(area, kAreaCountOffset, static_cast<std::uint16_t>(macros.size()));
    WriteLe16(area, kAreaNamesFlagOffset, withNames ? 1 : 0);
    // Blocks start right behind the offset table, so with three macros the first one is at 16 + 6
    // = 22.
    std::size_t blockOffset = kMacroAreaHeaderSize + macros.size() * kOffsetEntrySize;
    for (std::size_t i = 0; i < macros.size(); ++i) {
        WriteLe16(area, kMacroAreaHeaderSize + i * kOffsetEntrySize,
                  static_cast<std::uint16_t>(blockOffset));
        blockOffset = PutBlock(area, blockOffset, macros[i], withNames);
    }
    return area;
}

std::optional<MacroAreaHeader> DecodeMacroAreaHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kMacroAreaHeaderSize || ReadLe16(bytes, 0) != kMacroAreaMagic) {
        return std::nullopt;
    }
    return MacroAreaHeader{ReadLe16(bytes, kAreaSizeOffset), ReadLe16(bytes, kAreaCountOffset),
                           ReadLe16(bytes, kAreaNamesFlagOffset) != 0};
}

std::vector<MacroRecord> DecodeMacroArea(std::span<const std::uint8_t> bytes,
                                         std::u16string_view unnamedPrefix) {
    std::vector<MacroRecord> macros;
    if (bytes.size() < kMacroAreaHeaderSize) {
        return macros;
    }
    // A declared count may exceed the table that is really there: 22 bytes leave room for three
    // entries, whatever the header says.
    const std::size_t tableRoom = (bytes.size() - kMacroAreaHeaderSize) / kOffsetEntrySize;
    const std::size_t count =
        std::min({std::size_t{ReadLe16(bytes, kAreaCountOffset)}, kMaxMacros, tableRoom});
    macros.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t block = ReadLe16(bytes, kMacroAreaHeaderSize + i * kOffsetEntrySize);
        // Passing this check also keeps the subtraction from `firstAction` below from wrapping
        // around. Stopping rather than skipping keeps the numbers consecutive.
        if (block + kMacroBlockHeaderSize > bytes.size()) {
            break;
        }
        const std::size_t declaredActions = ReadLe16(bytes, block);
        const std::size_t firstAction = block + kMacroBlockHeaderSize;
        const std::size_t actionCount = std::min(
            {declaredActions, kMaxMacroActions, (bytes.size() - firstAction) / kDeviceActionSize});

        MacroRecord& macro = macros.emplace_back();
        macro.number = static_cast<std::uint16_t>(i + 1);
        macro.cycles = bytes[block + 2];
        macro.actionCount = static_cast<std::uint16_t>(actionCount);
        for (std::size_t a = 0; a < actionCount; ++a) {
            macro.actions[a] = DecodeDeviceAction(bytes, firstAction + a * kDeviceActionSize);
        }

        // The name lies behind all declared actions, including those cut off above, so its place
        // follows from the declared count and not from `actionCount`.
        const std::size_t firstUnit = firstAction + declaredActions * kDeviceActionSize;
        const std::size_t unitRoom =
            firstUnit < bytes.size() ? (bytes.size() - firstUnit) / sizeof(char16_t) : 0;
        const std::size_t nameLength =
            std::min({std::size_t{bytes[block + 3]}, unitRoom, kMaxMacroNameLength});
        std::u16string name(nameLength, u'\0');
        for (std::size_t u = 0; u < nameLength; ++u) {
            name[u] = ReadLe16(bytes, firstUnit + u * sizeof(char16_t));
        }
        SetMacroName(macro, name);
        // The test uses the name as MacroName returns it, so a stored name that reads back empty
        // also gets the fallback. With prefix "M" the third macro becomes "M3".
        if (MacroName(macro).empty()) {
            SetMacroName(macro, std::u16string(unnamedPrefix) + Decimal(i + 1));
        }
    }
    return macros;
}

std::vector<MacroRecord> DecodeMacroArea(std::span<const std::uint8_t> bytes) {
    return DecodeMacroArea(bytes, Utf8ToUtf16(Text("MACRO_NEW_PREFIX")));
}

} // namespace tesselix
