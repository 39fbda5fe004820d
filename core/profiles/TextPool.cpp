/*
 * Converts between a table of key texts and the flat byte pool that a profile stores them in.
 * Building and reading walk the image's text records through one shared helper, so both pair a
 * record with the same table entry. Building writes each offset into its record; reading takes the
 * offsets from there, so the image must be filled in before its pool is read.
 */
#include "core/profiles/TextPool.h"

#include "core/base/LittleEndian.h"

#include <optional>
#include <string>

namespace tesselix {

namespace {

constexpr std::size_t kUnitSize = sizeof(char16_t);

template <typename Visit> void ForEachTextRecord(auto& image, Visit visit) {
    for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
        for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
            auto& record = image.areas[area][index];
            if (CarriesText(record.kind)) {
                visit(record, CKeyTextTable::EntryOf(area, index));
            }
        }
    }
}

void AppendText(std::vector<std::uint8_t>& pool, std::u16string_view text) {
    for (const char16_t unit : text) {
        pool.push_back(static_cast<std::uint8_t>(unit));
        pool.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    // The terminator is one whole UTF-16 unit, so an empty text still takes two bytes.
    pool.insert(pool.end(), kUnitSize, 0);
}

// The zero-terminated text starting at `offset`, or nothing when it does not end inside
// the pool or is longer than a key text can be.
std::optional<std::u16string> TextAt(std::span<const std::uint8_t> pool, std::size_t offset) {
    std::u16string text;
    // The bound asks for a whole unit, so a single odd byte left at the end of the pool is not
    // read.
    for (std::size_t at = offset; at + kUnitSize <= pool.size(); at += kUnitSize) {
        const char16_t unit = ReadLe16(pool, at);
        if (unit == 0) {
            return text;
        }
        // Checked after the terminator, so a text of exactly kMaxKeyTextUnits followed by its zero
        // is still accepted.
        if (text.size() == kMaxKeyTextUnits) {
            return std::nullopt;
        }
        text.push_back(unit);
    }
    return std::nullopt;
}

} // namespace

bool CarriesText(std::uint16_t kind) {
    return kind == kKeyKindProgram || kind == kKeyKindText;
}

std::vector<std::uint8_t> BuildTextPool(ProfileImage& image, const CKeyTextTable& texts) {
    std::vector<std::uint8_t> pool;
    pool.reserve(texts.TotalBytes());
    ForEachTextRecord(image, [&](KeyRecord& record, std::size_t entry) {
        // Must come before the append, while the pool's size is still this text's start: after
        // "ab" (6 bytes with its terminator) the next record gets 6.
        record.value = static_cast<std::uint32_t>(pool.size());
        const CKeyTextTable::Entry& text = texts.At(entry);
        AppendText(pool, text.sizeBytes != 0 ? std::u16string_view(text.text) : u"");
    });
    return pool;
}

bool ReadTextPool(const ProfileImage& image, std::span<const std::uint8_t> pool,
                  CKeyTextTable& texts) {
    bool complete = true;
    std::uint64_t bytesRead = 0;
    ForEachTextRecord(image, [&](const KeyRecord& record, std::size_t entry) {
        // The walk cannot be stopped from inside, so the records after a failure are passed over
        // here.
        if (!complete) {
            return;
        }
        const std::size_t offset = record.value & ~std::uint32_t{1};
        std::optional<std::u16string> text = TextAt(pool, offset);
        if (text) {
            bytesRead += (text->size() + 1) * kUnitSize;
        }
        // Two records sharing a 10-byte text in a 12-byte pool come to 20 bytes and are refused.
        if (!text || bytesRead > pool.size()) {
            complete = false;
            return;
        }
        texts.Set(entry, *text);
    });
    return complete;
}

} // namespace tesselix
