#pragma once

#include "core/keys/ProfileImage.h"

#include <cstdint>
#include <span>
#include <vector>

namespace tesselix {

// The texts of the program and text keys (kinds 3 and 6) as a profile file carries them:
// one after another in key-record order (area by area, key index by key index), each in
// UTF-16 little-endian with its terminating zero; the record's value holds the byte offset
// of its text in the pool.

// True for the kinds whose records carry a text.
bool CarriesText(std::uint16_t kind);

// Lays out the pool for `image` and stores each text's offset in its record. A record of a
// text kind without a text gets the empty text, so that every file written can be read
// back.
std::vector<std::uint8_t> BuildTextPool(ProfileImage& image, const CKeyTextTable& texts);

// Reads the text of every record of a text kind from `pool` into `texts`, at the record's
// offset rounded down to even. False, with `texts` partly filled, when an offset lies
// outside the pool or a text has no terminator inside it.
bool ReadTextPool(const ProfileImage& image, std::span<const std::uint8_t> pool,
                  CKeyTextTable& texts);

} // namespace tesselix
