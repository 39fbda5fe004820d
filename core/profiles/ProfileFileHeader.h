#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix {

// A profile file is the profile image (header, device block, key area), then the macro
// records, then the text pool. The header's totals describe the whole file.
inline constexpr std::size_t kProfileHeaderSize = 32;
inline constexpr std::size_t kDeviceBlockOffset = 32;
inline constexpr std::size_t kDeviceBlockSize = 32;

inline constexpr std::uint16_t kProfileMagic = 0x4446;
inline constexpr std::uint16_t kProfileVersion = 3;
inline constexpr std::uint16_t kProfileSubVersion = 1;
// Files of this size or more are never profile files; the size fields are 32 bits.
inline constexpr std::uint64_t kProfileFileSizeLimit = std::uint64_t{1} << 32;

// The fields of the header; the reserved bytes are always written as 0 and never read.
struct ProfileHeader {
    std::uint16_t magic = 0;
    std::uint16_t headerSize = 0;
    std::uint16_t version = 0;
    std::uint16_t subVersion = 0;
    std::uint32_t totalSize = 0;
    std::uint16_t keyRecordCount = 0;
    std::uint16_t macroCount = 0;
    std::uint32_t textBytes = 0;
    std::uint8_t flag = 0;
    std::uint8_t checksum = 0;
};

ProfileHeader ReadProfileHeader(std::span<const std::uint8_t, kProfileHeaderSize> bytes);

// Writes the header of a file with `macroCount` macros and a pool of `textBytes`, flag 0,
// checksum last.
void WriteProfileHeader(std::span<std::uint8_t, kProfileHeaderSize> bytes, std::uint16_t macroCount,
                        std::uint32_t textBytes);

// The sum of bytes 0 to 30, modulo 256.
std::uint8_t ProfileHeaderChecksum(std::span<const std::uint8_t, kProfileHeaderSize> bytes);

// The size a file with this many macros and pool bytes has, in 64 bits so that lying
// header fields cannot wrap it.
std::uint64_t ProfileFileSize(std::uint64_t macroCount, std::uint64_t textBytes);

// True when the header bytes describe a valid profile file of `fileSize` bytes: every
// fixed field, at most 100 macros, flag 0 or 1, the checksum, and a totalSize that is both
// the sum of the sections and the actual size.
bool IsValidProfileHeader(std::span<const std::uint8_t, kProfileHeaderSize> bytes,
                          std::uint64_t fileSize);

// The device block that every new image carries unchanged from then on.
void WriteDeviceBlock(std::span<std::uint8_t, kDeviceBlockSize> bytes);

} // namespace tesselix
