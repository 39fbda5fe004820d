/*
 * Fills a zeroed request frame field by field and seals it with a plain byte sum.
 */
#include "core/device/Frame.h"

#include "core/base/LittleEndian.h"

#include <algorithm>

namespace tesselix {

std::uint16_t FrameChecksum(const Frame& frame) {
    unsigned sum = 0;
    for (std::size_t i = kFrameCommandAt; i < kFrameSize; ++i) {
        sum += frame[i];
    }
    return static_cast<std::uint16_t>(sum);
}

Frame BuildRequest(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
                   std::span<const std::uint8_t> payload) {
    Frame frame{};
    frame[0] = kRequestReportId;
    frame[kFrameCommandAt] = command;
    frame[kFrameLengthAt] = length;
    WriteLe16(frame, kFrameOffsetAt, offset);
    // A longer payload is cut without an error, and the length byte stays as the caller gave it.
    const auto count = std::min(payload.size(), kFrameMaxPayload);
    std::copy_n(payload.begin(), count, frame.begin() + kFramePayloadAt);
    // The sum skips bytes 0-2, so storing it does not alter it, but a later write to bytes 3..63
    // would make it stale. Command 5, length 2, offset 0x0100 and no payload give 5+2+0+1 = 8.
    WriteLe16(frame, kFrameChecksumAt, FrameChecksum(frame));
    return frame;
}

} // namespace tesselix
