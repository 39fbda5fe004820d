#pragma once

#include "core/lighting/Colour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix {

// The fixed tables of the on-screen lighting preview. Keys are named by the control ids
// of their key buttons; 0 is an empty place.

inline constexpr int kPreviewRows = 6;
inline constexpr int kPreviewColumns = 23;
inline constexpr int kPreviewPathLength = 105;
inline constexpr std::size_t kWheelSize = 192;
inline constexpr std::size_t kExtendedWheelSize = 256;

// 6 rows by 23 columns, row 0 the function keys; wide keys occupy two cells.
using PreviewGrid = std::array<std::array<int, kPreviewColumns>, kPreviewRows>;
const PreviewGrid& PreviewKeyGrid();

// The 105 keys of the grid in one serpentine order.
const std::array<int, kPreviewPathLength>& PreviewPath();

// Red → yellow → green → cyan → blue → magenta → red in six segments of 32; the extended
// wheel repeats the first 64 entries after the 192.
const std::array<Colour, kWheelSize>& ColourWheel();
const std::array<Colour, kExtendedWheelSize>& ExtendedColourWheel();

// Level curves (0–255): W rises and falls over 96 steps, B breathes over 128, P is a
// short pulse over 129 followed by darkness.
const std::array<std::uint8_t, 96>& CurveW();
const std::array<std::uint8_t, 128>& CurveB();
const std::array<std::uint8_t, 129>& CurveP();

// Effect 18: twelve rings of keys from the centre out (0 pads a ring).
using RingTable = std::array<std::array<int, 12>, 12>;
const RingTable& PreviewRings();

// Effect 14: rows of keys swept from both ends of the keyboard towards its middle, and
// pairs of keys lit one pair a step.
using SweepTable = std::array<std::array<int, 6>, 20>;
const SweepTable& PreviewSweep();
using PairTable = std::array<std::array<int, 2>, 16>;
const PairTable& PreviewPairs();

// Effect 10: the order in which path positions sparkle.
const std::array<int, kPreviewPathLength>& SparkleSequence();

// step(v, n, m, dir): with dir non-zero v + n, minus m when the result is m or more;
// with dir 0, v − n, plus m when the result is negative.
int StepPhase(int value, int amount, int modulus, int direction);
// Each of red, green and blue times level / 255.
Colour ScaleColour(Colour colour, int level);
// One fading step of a glowing key's level; fade B falls faster above 63.
std::uint8_t FadeA(std::uint8_t level);
std::uint8_t FadeB(std::uint8_t level);

} // namespace tesselix
