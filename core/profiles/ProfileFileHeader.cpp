/*
 * Turns the header at the start of a profile file into fields and back, and decides whether a
 * header fits a file of a given size. Writing and validating share ProfileFileSize and
 * ProfileHeaderChecksum, so a change to either affects both which files are produced and which are
 * accepted. The device block behind the header is filled from a constant table. The functions keep
 * no state and work only on the bytes the caller passes.
 */
#include "core/profiles/ProfileFileHeader.h"

#include "core/base/LittleEndian.h"
#include "core/keys/ProfileImage.h"
#include "core/macros/MacroRecord.h"

#include <algorithm>
#include <numeric>

namespace tesselix {

namespace {

// Header field offsets.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kHeaderSizeAt = 2;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kSubVersionAt = 6;
constexpr std::size_t kTotalSizeAt = 8;
constexpr std::size_t kKeyRecordCountAt = 12;
constexpr std::size_t kMacroCountAt = 14;
constexpr std::size_t kTextBytesAt = 16;
// Bytes 20 to 29 have no field. They are written as 0, but the checksum still covers them.
constexpr std::size_t kFlagAt = 30;
constexpr std::size_t kChecksumAt = 31;

struct DeviceBlockField {
    std::size_t offset; // in the image
    std::size_t size;
    std::uint32_t value;
};

// The device block; bytes not listed are 0.
// clang-format off
constexpr DeviceBlockField kDeviceBlockFields[] = {
    {32, 4, 0x0020484B},
    {36, 4, 0x00008020},
    {40, 4, 0x02000004},
    {48, 2, 0x0C45}, // the keyboard's USB vendor id
    {50, 2, 0x767E}, // and product id
    {52, 4, 0x000E1C4F},
};
// clang-format on

} // namespace

ProfileHeader ReadProfileHeader(std::span<const std::uint8_t, kProfileHeaderSize> bytes) {
    ProfileHeader header;
    header.magic = ReadLe16(bytes, kMagicAt);
    header.headerSize = ReadLe16(bytes, kHeaderSizeAt);
    header.version = ReadLe16(bytes, kVersionAt);
    header.subVersion = ReadLe16(bytes, kSubVersionAt);
    header.totalSize = ReadLe32(bytes, kTotalSizeAt);
    header.keyRecordCount = ReadLe16(bytes, kKeyRecordCountAt);
    header.macroCount = ReadLe16(bytes, kMacroCountAt);
    header.textBytes = ReadLe32(bytes, kTextBytesAt);
    header.flag = bytes[kFlagAt];
    header.checksum = bytes[kChecksumAt];
    return header;
}

void WriteProfileHeader(std::span<std::uint8_t, kProfileHeaderSize> bytes, std::uint16_t macroCount,
                        std::uint32_t textBytes) {
    // Clearing first gives the flag and the reserved bytes their 0, since no later line writes
    // them.
    std::fill(bytes.begin(), bytes.end(), 0);
    WriteLe16(bytes, kMagicAt, kProfileMagic);
    WriteLe16(bytes, kHeaderSizeAt, kProfileHeaderSize);
    WriteLe16(bytes, kVersionAt, kProfileVersion);
    WriteLe16(bytes, kSubVersionAt, kProfileSubVersion);
    // The cast keeps the low 32 bits of a 64-bit sum, so the caller must keep the file below
    // kProfileFileSizeLimit.
    WriteLe32(bytes, kTotalSizeAt,
              static_cast<std::uint32_t>(ProfileFileSize(macroCount, textBytes)));
    WriteLe16(bytes, kKeyRecordCountAt, kKeyRecordCount);
    WriteLe16(bytes, kMacroCountAt, macroCount);
    WriteLe32(bytes, kTextBytesAt, textBytes);
    // Sums the bytes already in the buffer, so every other field must be in place before this.
    bytes[kChecksumAt] = ProfileHeaderChecksum(bytes);
}

// The sum stays far inside unsigned (at most 31 * 255 = 7905) and the cast keeps its low byte: a
// sum of 0x1234 gives 0x34.
std::uint8_t ProfileHeaderChecksum(std::span<const std::uint8_t, kProfileHeaderSize> bytes) {
    return static_cast<std::uint8_t>(
        std::accumulate(bytes.begin(), bytes.begin() + kChecksumAt, 0u));
}

std::uint64_t ProfileFileSize(std::uint64_t macroCount, std::uint64_t textBytes) {
    return kProfileImageSize + macroCount * kMacroRecordSize + textBytes;
}

bool IsValidProfileHeader(std::span<const std::uint8_t, kProfileHeaderSize> bytes,
                          std::uint64_t fileSize) {
    // A textBytes of 0xFFFFFFFF makes the 64-bit sum larger than totalSize can hold, so the
    // comparison below fails instead of wrapping round to a match.
    const ProfileHeader header = ReadProfileHeader(bytes);
    return header.magic == kProfileMagic && header.headerSize == kProfileHeaderSize &&
           header.version == kProfileVersion && header.subVersion == kProfileSubVersion &&
           header.keyRecordCount == kKeyRecordCount && header.macroCount <= kMaxMacros &&
           header.flag < 2 &&
           header.totalSize == ProfileFileSize(header.macroCount, header.textBytes) &&
           header.totalSize == fileSize && header.checksum == ProfileHeaderChecksum(bytes);
}

void WriteDeviceBlock(std::span<std::uint8_t, kDeviceBlockSize> bytes) {
    std::fill(bytes.begin(), bytes.end(), 0);
    for (const auto& field : kDeviceBlockFields) {
        // Table offsets count from the start of the image, the span from the start of the block:
        // offset 48 becomes 16.
        const std::size_t at = field.offset - kDeviceBlockOffset;
        if (field.size == 2) {
            WriteLe16(bytes, at, static_cast<std::uint16_t>(field.value));
        } else {
            WriteLe32(bytes, at, field.value);
        }
    }
}

} // namespace tesselix
