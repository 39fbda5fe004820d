#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix::test {

// A request frame as the host builds it, written out independently of the program's own
// frame code so that tests compare against bytes they did not produce with it: report id
// 4, checksum of bytes 3..63 (little-endian at 1), command, length, offset (little-endian),
// status 0, payload from byte 8.
inline std::array<std::uint8_t, 64> HostRequestFrame(std::uint8_t command, std::uint8_t length,
                                                     std::uint16_t offset,
                                                     std::span<const std::uint8_t> payload) {
    std::array<std::uint8_t, 64> frame{};
    frame[0] = 4;
    frame[3] = command;
    frame[4] = length;
    frame[5] = static_cast<std::uint8_t>(offset & 0xFF);
    frame[6] = static_cast<std::uint8_t>(offset >> 8);
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 56), frame.begin() + 8);
    unsigned sum = 0;
    for (std::size_t i = 3; i < frame.size(); ++i) {
        sum += frame[i];
    }
    frame[1] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[2] = static_cast<std::uint8_t>(sum >> 8);
    return frame;
}

} // namespace tesselix::test
