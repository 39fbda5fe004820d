/*
 * Checks the checksum and the request layout of a frame, first against hand-computed sums and then
 * against frames built by the test helper.
 */
#include "core/device/Frame.h"

#include "tests/core/device/ScriptedDevPipe.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(Frame, ChecksumAddsBytesThreeToSixtyThreeOnly) {
    Frame frame;
    frame.fill(0xFF);
    EXPECT_EQ(FrameChecksum(frame), 61 * 255); // the largest sum still fits in 16 bits
    frame.fill(0);
    frame[0] = frame[1] = frame[2] = 0xFF;
    EXPECT_EQ(FrameChecksum(frame), 0);
    frame[3] = 0x11;
    frame[63] = 0x22;
    EXPECT_EQ(FrameChecksum(frame), 0x33);
}

TEST(Frame, RequestsAreBuiltOnAZeroFrameWithTheChecksumLast) {
    const std::uint8_t payload[] = {0xAA, 0xBB, 0xCC};
    const Frame frame = BuildRequest(6, 3, 0x0139, payload);
    EXPECT_EQ(frame, test::RequestFrame(6, 3, 0x0139, payload)) << test::Hex(frame);
    // The sum is stored low byte first: here it is 628, or 0x0274, so frame[1] holds 0x74 and
    // frame[2] holds 0x02.
    EXPECT_EQ(frame[1] | (frame[2] << 8), 6 + 3 + 0x39 + 0x01 + 0xAA + 0xBB + 0xCC);

    const std::vector<std::uint8_t> tooLong(60, 0x01);
    const Frame cut = BuildRequest(6, 56, 0, tooLong);
    EXPECT_EQ(cut, test::RequestFrame(6, 56, 0, std::span(tooLong).first(56)));
}

} // namespace
} // namespace tesselix
