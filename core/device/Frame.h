#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix {

// The 64-byte frame of the control channel, the same layout both ways:
//   0     report id (4 in a request; not examined in an answer)
//   1-2   u16 little-endian sum of bytes 3..63 (not examined in an answer)
//   3     command code; an answer echoes the request's
//   4     length of the payload that matters, or a command-specific value
//   5-6   u16 little-endian offset of the payload in the command's data area
//   7     status: 0 in a request; 255 or 254 in an answer when the keyboard refused
//   8-63  payload
inline constexpr std::size_t kFrameSize = 64;
inline constexpr std::size_t kFrameChecksumAt = 1;
inline constexpr std::size_t kFrameCommandAt = 3;
inline constexpr std::size_t kFrameLengthAt = 4;
inline constexpr std::size_t kFrameOffsetAt = 5;
inline constexpr std::size_t kFrameStatusAt = 7;
inline constexpr std::size_t kFramePayloadAt = 8;
// An answer shorter than this carries no status byte and cannot be checked.
inline constexpr std::size_t kFrameHeaderSize = kFramePayloadAt;
inline constexpr std::size_t kFrameMaxPayload = kFrameSize - kFramePayloadAt;

inline constexpr std::uint8_t kRequestReportId = 4;
inline constexpr std::uint8_t kStatusRefused = 255;
inline constexpr std::uint8_t kStatusBusy = 254;

using Frame = std::array<std::uint8_t, kFrameSize>;

// The sum of bytes 3..63 taken as unsigned bytes; at most 61 × 255, so it fits in 16 bits.
std::uint16_t FrameChecksum(const Frame& frame);

// A request on a zero-filled frame: report id 4, the command, length and offset, the
// payload from byte 8 (at most 56 bytes; the caller keeps it within that), status 0 and
// the checksum computed last.
Frame BuildRequest(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                   std::span<const std::uint8_t> payload = {});

} // namespace tesselix
