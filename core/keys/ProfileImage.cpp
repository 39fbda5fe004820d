/*
 * Converts the profile image between its structured form and its flat bytes, resets key areas, and
 * keeps the texts that belong to key records. Encoding and decoding walk the areas in the same
 * order and share RecordOffset, so they mirror each other. The text table is sparse and maintains
 * its byte total on each change instead of summing on demand.
 */
#include "core/keys/ProfileImage.h"

#include <algorithm>

namespace tesselix {

namespace {

std::size_t RecordOffset(std::size_t area, std::size_t index) {
    // Record 2 of area 1 starts at 64 + (512 + 2) * 16 = 8288. The last record starts at 32816 and
    // ends exactly at the image size, 32832.
    return kImageHeaderAreaSize + (area * kKeyRecordsPerArea + index) * kKeyRecordSize;
}

std::uint32_t TextSizeBytes(std::u16string_view text) {
    // "abc" takes 8 bytes, and an empty text still takes 2 for its terminator.
    return static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
}

} // namespace

void EncodeProfileImage(const ProfileImage& image, std::span<std::uint8_t, kProfileImageSize> out) {
    std::ranges::copy(image.headerArea, out.begin());
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            EncodeKeyRecord(image.areas[area][index],
                            out.subspan(RecordOffset(area, index)).first<kKeyRecordSize>());
        }
    }
}

void DecodeProfileImage(std::span<const std::uint8_t, kProfileImageSize> bytes,
                        ProfileImage& image) {
    std::ranges::copy(bytes.first<kImageHeaderAreaSize>(), image.headerArea.begin());
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            image.areas[area][index] =
                DecodeKeyRecord(bytes.subspan(RecordOffset(area, index)).first<kKeyRecordSize>());
        }
    }
}

void ResetKeyArea(KeyArea& area) {
    // The fill must come first, as it would wipe the G codes written below.
    area.fill(KeyRecord{});
    for (int bank = 0; bank < 2; ++bank) {
        for (int position = 0; position < kGKeyCount; ++position) {
            const int index = GKeyIndex(position, bank == 0 ? GKeyBank::A : GKeyBank::B);
            area[static_cast<std::size_t>(index)].aux = GCodeOf(index);
        }
    }
}

void ResetKeyAreas(ProfileImage& image) {
    ResetKeyArea(image.areas[0]);
    for (std::size_t area = 1; area < kKeyAreaCount; ++area) {
        image.areas[area].fill(KeyRecord{});
    }
}

CKeyTextTable::CKeyTextTable() = default;

const CKeyTextTable::Entry& CKeyTextTable::At(std::size_t entry) const {
    // One shared empty entry stands in for missing ones, so a lookup never adds to the map.
    static const Entry empty;
    const auto found = entries_.find(entry);
    return found != entries_.end() ? found->second : empty;
}

void CKeyTextTable::Set(std::size_t entry, std::u16string_view text) {
    if (entry >= kKeyRecordCount) {
        return;
    }
    // When there is no zero, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(u'\0'));
    Entry& target = entries_[entry];
    target.text.assign(text);
    // A new entry has size 0, so nothing is subtracted. Replacing "abc" with "a" takes 8 off the
    // total and adds 4.
    totalBytes_ -= target.sizeBytes;
    target.sizeBytes = TextSizeBytes(text);
    totalBytes_ += target.sizeBytes;
}

void CKeyTextTable::Clear(std::size_t entry) {
    const auto found = entries_.find(entry);
    if (found == entries_.end()) {
        return;
    }
    totalBytes_ -= found->second.sizeBytes;
    entries_.erase(found);
}

void CKeyTextTable::Release() {
    entries_.clear();
    totalBytes_ = 0;
}

} // namespace tesselix
