/*
 * Translates a parameter block between its 42 raw bytes and named fields. Decode fills the fields
 * by offset and also keeps the whole block; Encode starts from that kept copy and lays the fields
 * over it, so a block that is decoded and encoded without a change comes out the same byte for
 * byte. No value is checked on the way.
 */
#include "core/lighting/ProfileParamBlock.h"

namespace tesselix {

namespace {

Colour ReadColour(std::span<const std::uint8_t, kParamBlockSize> block, int offset) {
    const auto at = static_cast<std::size_t>(offset);
    return {block[at], block[at + 1], block[at + 2]};
}

void WriteColour(std::array<std::uint8_t, kParamBlockSize>& block, int offset, Colour colour) {
    const auto at = static_cast<std::size_t>(offset);
    block[at] = colour.red;
    block[at + 1] = colour.green;
    block[at + 2] = colour.blue;
}

std::uint8_t ReadByte(std::span<const std::uint8_t, kParamBlockSize> block, int offset) {
    return block[static_cast<std::size_t>(offset)];
}

void WriteByte(std::array<std::uint8_t, kParamBlockSize>& block, int offset, std::uint8_t value) {
    block[static_cast<std::size_t>(offset)] = value;
}

} // namespace

// The span's fixed extent makes the caller pass exactly 42 bytes, and the highest field offset,
// 33, stays inside it.
ProfileParamBlock ProfileParamBlock::Decode(std::span<const std::uint8_t, kParamBlockSize> block) {
    using namespace paramfield;
    ProfileParamBlock decoded;
    decoded.effect = ReadByte(block, kEffect);
    decoded.brightness = ReadByte(block, kBrightness);
    decoded.speed = ReadByte(block, kSpeed);
    decoded.direction = ReadByte(block, kDirection);
    decoded.multiColour = ReadByte(block, kMultiColour);
    decoded.singleColour = ReadColour(block, kSingleColour);
    decoded.userBaseColour = ReadColour(block, kUserBaseColour);
    decoded.reportRate = ReadByte(block, kReportRate);
    decoded.colourChoice = ReadByte(block, kColourChoice);
    decoded.trigger = ReadByte(block, kTrigger);
    decoded.secondColour = ReadColour(block, kSecondColour);
    decoded.secondMultiColour = ReadByte(block, kSecondMultiColour);
    decoded.thirdColour = ReadColour(block, kThirdColour);
    decoded.thirdMultiColour = ReadByte(block, kThirdMultiColour);
    for (std::size_t i = 0; i < kParamBlockSize; ++i) {
        decoded.bytes[i] = block[i];
    }
    return decoded;
}

// A changed speed reaches offset 2 although bytes[2] still holds the old value. Such an object is
// not equal to the one decoded from its own result, because == compares bytes too.
std::array<std::uint8_t, kParamBlockSize> ProfileParamBlock::Encode() const {
    using namespace paramfield;
    // Carries over the offsets without a field, such as 8, 12 to 14 and 34 to 41; starting from
    // zeros would lose them.
    std::array<std::uint8_t, kParamBlockSize> block = bytes;
    WriteByte(block, kEffect, effect);
    WriteByte(block, kBrightness, brightness);
    WriteByte(block, kSpeed, speed);
    WriteByte(block, kDirection, direction);
    WriteByte(block, kMultiColour, multiColour);
    WriteColour(block, kSingleColour, singleColour);
    WriteColour(block, kUserBaseColour, userBaseColour);
    WriteByte(block, kReportRate, reportRate);
    WriteByte(block, kColourChoice, colourChoice);
    WriteByte(block, kTrigger, trigger);
    WriteColour(block, kSecondColour, secondColour);
    WriteByte(block, kSecondMultiColour, secondMultiColour);
    WriteColour(block, kThirdColour, thirdColour);
    WriteByte(block, kThirdMultiColour, thirdMultiColour);
    return block;
}

} // namespace tesselix
