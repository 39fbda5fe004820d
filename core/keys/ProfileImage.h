#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The image begins with a 64-byte header area (the profile file's 32-byte header and its
// 32-byte device block), which the profile files interpret; here it is carried as bytes.
inline constexpr std::size_t kImageHeaderAreaSize = 64;
inline constexpr std::size_t kKeyRecordsPerArea = kKeyIndexCount; // 512
inline constexpr std::size_t kKeyAreaCount = 4; // areas 0 to 2: onboard profiles; 3: kept only
inline constexpr std::size_t kKeyRecordCount = kKeyRecordsPerArea * kKeyAreaCount; // 2048
inline constexpr std::size_t kProfileImageSize =
    kImageHeaderAreaSize + kKeyRecordCount * kKeyRecordSize; // 32832

using KeyArea = std::array<KeyRecord, kKeyRecordsPerArea>;

// The key assignments of all profiles as the profile files hold them: the header area and
// four areas of 512 key records, 32832 bytes when encoded. Record i of an area
// belongs to key index i: 0 to 255 the catalogue keys, 256 to 264 G1 to G9 of bank A,
// 265 to 273 those of bank B; records 274 to 511 carry nothing.
struct ProfileImage {
    std::array<std::uint8_t, kImageHeaderAreaSize> headerArea{};
    std::array<KeyArea, kKeyAreaCount> areas{};

    bool operator==(const ProfileImage&) const = default;
};

void EncodeProfileImage(const ProfileImage& image, std::span<std::uint8_t, kProfileImageSize> out);
void DecodeProfileImage(std::span<const std::uint8_t, kProfileImageSize> bytes,
                        ProfileImage& image);

// Zeroes every record of the area and gives the G-key records (256 to 273) their G codes.
void ResetKeyArea(KeyArea& area);
// The key areas of a fresh image: every record zero, except that the G-key records of
// area 0 carry their G codes. The header area is left as it is.
void ResetKeyAreas(ProfileImage& image);

// The texts of program-launch and text-block keys (kinds 3 and 6): one entry per key
// record of the four areas (entry = area × 512 + key index), each an owned UTF-16 text
// and its size in bytes including the terminator (0 for no text), and the sum of all
// sizes. Guarded, like the image, by the configuration lock.
class CKeyTextTable {
public:
    struct Entry {
        std::u16string text;
        std::uint32_t sizeBytes = 0;

        bool operator==(const Entry&) const = default;
    };

    CKeyTextTable();

    static std::size_t EntryOf(std::size_t area, std::size_t keyIndex) {
        return area * kKeyRecordsPerArea + keyIndex;
    }

    // Entries at or beyond kKeyRecordCount read as empty.
    const Entry& At(std::size_t entry) const;
    // Stores the text up to its first zero; its size counts the terminator. An entry at or
    // beyond kKeyRecordCount is ignored.
    void Set(std::size_t entry, std::u16string_view text);
    void Clear(std::size_t entry);
    // Empties every entry; the total becomes 0.
    void Release();
    std::uint32_t TotalBytes() const { return totalBytes_; }

    bool operator==(const CKeyTextTable&) const = default;

private:
    // Only the entries that hold a text (the empty text included): most images have none,
    // or a few, and the other entries of 2048 are neither made, copied nor compared.
    std::map<std::size_t, Entry> entries_;
    std::uint32_t totalBytes_ = 0;
};

} // namespace tesselix
