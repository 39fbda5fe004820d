/*
 * Converts a key record to and from its 16 little-endian bytes, with both functions using the same
 * field offsets.
 */
#include "core/keys/KeyRecord.h"

#include "core/base/LittleEndian.h"

namespace tesselix {

void EncodeKeyRecord(const KeyRecord& record, std::span<std::uint8_t, kKeyRecordSize> out) {
    WriteLe16(out, 0, record.kind);
    WriteLe16(out, 2, record.aux);
    WriteLe32(out, 4, record.value);
    WriteLe32(out, 8, record.mark);
    // Carried through unchanged in both directions, so decoding and re-encoding a record
    // reproduces its bytes.
    WriteLe32(out, 12, record.reserved);
}

KeyRecord DecodeKeyRecord(std::span<const std::uint8_t, kKeyRecordSize> bytes) {
    KeyRecord record;
    record.kind = ReadLe16(bytes, 0);
    record.aux = ReadLe16(bytes, 2);
    record.value = ReadLe32(bytes, 4);
    record.mark = ReadLe32(bytes, 8);
    record.reserved = ReadLe32(bytes, 12);
    return record;
}

} // namespace tesselix
