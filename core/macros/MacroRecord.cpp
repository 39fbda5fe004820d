/*
 * Converts macro records between the struct and their fixed little-endian block, and gives bounded
 * access to the name and the actions. Encoding and decoding walk the same offsets and correct
 * nothing, so a record with odd values survives a round trip unchanged. Range limits are applied
 * only when MacroName or ValidActions reads a record.
 */
#include "core/macros/MacroRecord.h"

#include "core/base/LittleEndian.h"

#include <algorithm>

namespace tesselix {

namespace {

constexpr std::size_t kCyclesOffset = 500;
constexpr std::size_t kReserved501Offset = 501;
constexpr std::size_t kIsNewOffset = 502;
constexpr std::size_t kReserved504Offset = 504;
constexpr std::size_t kNumberOffset = 506;
constexpr std::size_t kActionCountOffset = 508;
constexpr std::size_t kReserved510Offset = 510;
constexpr std::size_t kActionsOffset = 512;

// 512 + 2000 × 8 = 16512, so the last action ends exactly at the end of the block and the subspans
// in both loops stay inside it.
static_assert(kActionsOffset + kMaxMacroActions * kMacroActionSize == kMacroRecordSize);
static_assert(kMacroNameUnits * sizeof(char16_t) == kCyclesOffset);

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

} // namespace

void EncodeMacroAction(const MacroAction& action, std::span<std::uint8_t, kMacroActionSize> out) {
    WriteLe32(out, 0, action.delay);
    WriteLe16(out, 4, action.keyCode);
    WriteLe16(out, 6, action.kind);
}

MacroAction DecodeMacroAction(std::span<const std::uint8_t, kMacroActionSize> bytes) {
    MacroAction action;
    action.delay = ReadLe32(bytes, 0);
    action.keyCode = ReadLe16(bytes, 4);
    action.kind = ReadLe16(bytes, 6);
    return action;
}

void EncodeMacroRecord(const MacroRecord& record, std::span<std::uint8_t, kMacroRecordSize> out) {
    for (std::size_t unit = 0; unit < kMacroNameUnits; ++unit) {
        WriteLe16(out, unit * sizeof(char16_t), record.name[unit]);
    }
    out[kCyclesOffset] = record.cycles;
    out[kReserved501Offset] = record.reserved501;
    WriteLe16(out, kIsNewOffset, record.isNew);
    WriteLe16(out, kReserved504Offset, record.reserved504);
    WriteLe16(out, kNumberOffset, record.number);
    WriteLe16(out, kActionCountOffset, record.actionCount);
    WriteLe16(out, kReserved510Offset, record.reserved510);
    // All 2000 slots are written, whatever actionCount says, so the output holds no leftover bytes
    // and unused actions are kept too.
    for (std::size_t i = 0; i < kMaxMacroActions; ++i) {
        EncodeMacroAction(
            record.actions[i],
            out.subspan(kActionsOffset + i * kMacroActionSize).first<kMacroActionSize>());
    }
}

void DecodeMacroRecord(std::span<const std::uint8_t, kMacroRecordSize> bytes, MacroRecord& record) {
    for (std::size_t unit = 0; unit < kMacroNameUnits; ++unit) {
        record.name[unit] = ReadLe16(bytes, unit * sizeof(char16_t));
    }
    record.cycles = bytes[kCyclesOffset];
    record.reserved501 = bytes[kReserved501Offset];
    record.isNew = ReadLe16(bytes, kIsNewOffset);
    record.reserved504 = ReadLe16(bytes, kReserved504Offset);
    record.number = ReadLe16(bytes, kNumberOffset);
    record.actionCount = ReadLe16(bytes, kActionCountOffset);
    record.reserved510 = ReadLe16(bytes, kReserved510Offset);
    for (std::size_t i = 0; i < kMaxMacroActions; ++i) {
        record.actions[i] = DecodeMacroAction(
            bytes.subspan(kActionsOffset + i * kMacroActionSize).first<kMacroActionSize>());
    }
}

std::u16string MacroName(const MacroRecord& record) {
    const auto first = record.name.begin();
    // The search leaves out the last unit, so a name without a terminator yields 249 units.
    const auto last = first + kMaxMacroNameLength;
    return std::u16string(first, std::find(first, last, u'\0'));
}

void SetMacroName(MacroRecord& record, std::u16string_view name) {
    name = name.substr(0, name.find(u'\0'));
    std::size_t length = std::min(name.size(), kMaxMacroNameLength);
    // Matters only when the name is cut: with 250 units and a high surrogate at index 248, 248
    // units are stored.
    if (length < name.size() && length > 0 && IsHighSurrogate(name[length - 1])) {
        --length;
    }
    // Clears the remains of a longer old name. `name` must not point into this record's own name
    // field, which is wiped before the copy.
    record.name.fill(u'\0');
    std::copy_n(name.begin(), length, record.name.begin());
}

std::span<const MacroAction> ValidActions(const MacroRecord& record) {
    // A count of 5000 from a file gives 2000 actions. The span points into the record and is valid
    // only as long as the record is.
    return std::span(record.actions)
        .first(std::min<std::size_t>(record.actionCount, kMaxMacroActions));
}

} // namespace tesselix
