#pragma once

#include "core/keys/ProfileImage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tesselix {

// The texts of the program and text keys (kinds 3 and 6) as a profile file carries them:
// one after another in key-record order (area by area, key index by key index), each in
// UTF-16 little-endian with its terminating zero; the record's value holds the byte offset
// of its text in the pool.

// The longest text a key carries, in UTF-16 units without the terminator: the longest
// path or line of text the system's own fields hold. A pool holds at most one such text
// per key record.
inline constexpr std::size_t kMaxKeyTextUnits = 32767;
inline constexpr std::uint64_t kMaxTextPoolBytes =
    std::uint64_t{kKeyRecordCount} * (kMaxKeyTextUnits + 1) * sizeof(char16_t);

// True for the kinds whose records carry a text.
bool CarriesText(std::uint16_t kind);

// Lays out the pool for `image` and stores each text's offset in its record. A record of a
// text kind without a text gets the empty text, so that every file written can be read
// back.
std::vector<std::uint8_t> BuildTextPool(ProfileImage& image, const CKeyTextTable& texts);

// Reads the text of every record of a text kind from `pool` into `texts`, at the record's
// offset rounded down to even. False, with `texts` partly filled, when an offset lies
// outside the pool, a text has no terminator inside it or is longer than kMaxKeyTextUnits,
// or the texts read come to more bytes than the pool has (records sharing a text: a file
// that would make each of 2048 records copy one long text is refused).
bool ReadTextPool(const ProfileImage& image, std::span<const std::uint8_t> pool,
                  CKeyTextTable& texts);

} // namespace tesselix
