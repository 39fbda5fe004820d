/*
 * Builds fixed-size request frames with little-endian 16-bit fields and a byte-sum checksum.
 */
#include "device/Frame.h"

#include <algorithm>

namespace tesselix {

// Both `at` and `at + 1` must lie inside the span.
std::uint16_t ReadU16Le(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void WriteU16Le(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t FrameChecksum(const Frame& frame) {
    unsigned sum = 0;
    for (std::size_t i = kFrameCommandAt; i < kFrameSize; ++i) {
        sum += frame[i];
    }
    // Keeps the low 16 bits of the sum.
    return static_cast<std::uint16_t>(sum);
}

Frame BuildRequest(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                   std::span<const std::uint8_t> payload) {
    // Zeroed first, so unused payload bytes add nothing to the checksum.
    Frame frame{};
    frame[0] = kRequestReportId;
    frame[kFrameCommandAt] = command;
    // Stored as given, not derived from the payload, which is cut at kFrameMaxPayload.
    frame[kFrameLengthAt] = length;
    WriteU16Le(frame, kFrameOffsetAt, offset);
    const auto count = std::min(payload.size(), kFrameMaxPayload);
    std::copy_n(payload.begin(), count, frame.begin() + kFramePayloadAt);
    // Last, because the bytes it sums must already be in place.
    WriteU16Le(frame, kFrameChecksumAt, FrameChecksum(frame));
    return frame;
}

} // namespace tesselix
