/*
 * Builds the key layouts, colour wheels and level curves of the preview at compile time and hands
 * them out as references to constants. The curves and wheels are joined or mirrored from short
 * literal runs, so a changed literal alters everything built on it. The work at run time lies in
 * StepPhase, which moves a position round a cycle, ScaleColour, which dims a colour by a level,
 * and the two fades, which wear a level down to zero.
 */
#include "core/lighting/PreviewTables.h"

#include "core/lighting/KeyButtonIds.h"

namespace tesselix {

namespace {

using namespace keybutton;
// Short ring and sweep rows are filled up with the same 0 by aggregate initialisation, so no real
// key may have the id 0.
constexpr int kGap = 0;

// Walking the cells meets some keys twice, such as kEnter in row 2, columns 14 and 15, but kSpace
// once, in column 6 with gaps beside it; kPath has each key once.
constexpr PreviewGrid kGrid{{
    {kGap, kGap, kEsc, kF1,  kF2,          kF3,         kF4,    kGap, kF5,  kF6,  kF7, kF8,
     kF9,  kF10, kF11, kF12, kPrintScreen, kScrollLock, kPause, kGap, kGap, kGap, kGap},
    {kGap,    kGrave,  kDigit1, kDigit2,  kDigit3,       kDigit4,         kDigit5,     kDigit6,
     kDigit7, kDigit8, kDigit9, kDigit0,  kMinus,        kEquals,         kBackspace,  kBackspace,
     kInsert, kHome,   kPageUp, kNumLock, kKeypadDivide, kKeypadMultiply, kKeypadMinus},
    {kGap,     kTab,   kQ,      kW,   kE,        kR,           kT,
     kY,       kU,     kI,      kO,   kP,        kLeftBracket, kRightBracket,
     kEnter,   kEnter, kDelete, kEnd, kPageDown, kKeypad7,     kKeypad8,
     kKeypad9, kGap},
    {kGap, kCapsLock, kA,   kS,         kD,       kF,         kG,         kH,
     kJ,   kK,        kL,   kSemicolon, kQuote,   kBackslash, kGap,       kGap,
     kGap, kGap,      kGap, kKeypad4,   kKeypad5, kKeypad6,   kKeypadPlus},
    {kLeftShift, kExtra, kZ,      kX,       kC,       kV,       kB,          kN,
     kM,         kComma, kPeriod, kSlash,   kGap,     kGap,     kRightShift, kRightShift,
     kGap,       kUp,    kGap,    kKeypad1, kKeypad2, kKeypad3, kKeypadEnter},
    {kLeftCtrl, kLeftWin,  kLeftAlt,  kGap,     kGap,     kGap,           kSpace,     kGap,
     kGap,      kRightAlt, kRightAlt, kFn,      kMenu,    kGap,           kRightCtrl, kRightCtrl,
     kLeft,     kDown,     kRight,    kKeypad0, kKeypad0, kKeypadDecimal, kGap},
}};

// Positions matter: kPause is 0 and kKeypad5 is 104. A surplus entry does not compile, but a
// missing one would leave a 0 at the end unnoticed.
constexpr std::array<int, kPreviewPathLength> kPath{
    kPause,
    kScrollLock,
    kPrintScreen,
    kF12,
    kF11,
    kF10,
    kF9,
    kF8,
    kF7,
    kF6,
    kF5,
    kF4,
    kF3,
    kF2,
    kF1,
    kEsc,
    // down the left side, along the bottom and up the keypad
    kGrave,
    kTab,
    kCapsLock,
    kLeftShift,
    kLeftCtrl,
    kLeftWin,
    kLeftAlt,
    kSpace,
    kRightAlt,
    kFn,
    kMenu,
    kRightCtrl,
    kLeft,
    kDown,
    kRight,
    kKeypad0,
    kKeypadDecimal,
    kKeypadEnter,
    kKeypadPlus,
    kKeypadMinus,
    kKeypadMultiply,
    kKeypadDivide,
    kNumLock,
    kPageUp,
    kHome,
    kInsert,
    kBackspace,
    kEquals,
    kMinus,
    kDigit0,
    kDigit9,
    kDigit8,
    kDigit7,
    kDigit6,
    kDigit5,
    kDigit4,
    kDigit3,
    kDigit2,
    kDigit1,
    // along the lower letters and back through the upper ones
    kQ,
    kA,
    kExtra,
    kZ,
    kX,
    kC,
    kV,
    kB,
    kN,
    kM,
    kComma,
    kPeriod,
    kSlash,
    kRightShift,
    kUp,
    kKeypad1,
    kKeypad2,
    kKeypad3,
    kKeypad6,
    kKeypad9,
    kKeypad8,
    kKeypad7,
    kPageDown,
    kEnd,
    kDelete,
    kEnter,
    kRightBracket,
    kLeftBracket,
    kP,
    kO,
    kI,
    kU,
    kY,
    kT,
    kR,
    kE,
    kW,
    // the home row
    kS,
    kD,
    kF,
    kG,
    kH,
    kJ,
    kK,
    kL,
    kSemicolon,
    kQuote,
    kBackslash,
    kKeypad4,
    kKeypad5,
};

constexpr std::array<std::uint8_t, 32> kRising{
    1,  3,  5,  7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
constexpr std::array<std::uint8_t, 32> kFalling{
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
    69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

// The rising half of W.
constexpr std::array<std::uint8_t, 48> kRisingW{
    22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
    77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
constexpr std::array<std::uint8_t, 16> kBreathFloor{3,  3,  4,  5,  6,  7,  8,  9,
                                                    10, 11, 12, 13, 14, 16, 18, 20};
constexpr std::array<std::uint8_t, 17> kPulseRise{0,  4,   8,   14,  22,  33,  45,  61, 77,
                                                  94, 114, 134, 158, 182, 206, 234, 255};
constexpr std::array<std::uint8_t, 17> kPulseTail{20, 18, 16, 14, 12, 10, 9, 8, 7,
                                                  6,  5,  4,  3,  2,  2,  1, 0};

// Each pass fills the same place in all six segments, with one channel moving while the others
// stand at 0 or 255. Rising runs start at 1 and falling ones at 248, so no colour repeats at a
// joint: 31 is {255, 255, 0} and 32 is {248, 255, 0}. Pure red comes only at 191, just before the
// wrap.
constexpr std::array<Colour, kWheelSize> BuildWheel() {
    std::array<Colour, kWheelSize> wheel{};
    for (std::size_t i = 0; i < 32; ++i) {
        const std::uint8_t u = kRising[i];
        const std::uint8_t d = kFalling[i];
        wheel[i] = {255, u, 0};
        wheel[32 + i] = {d, 255, 0};
        wheel[64 + i] = {0, 255, u};
        wheel[96 + i] = {0, d, 255};
        wheel[128 + i] = {u, 0, 255};
        wheel[160 + i] = {255, 0, d};
    }
    return wheel;
}

constexpr std::array<Colour, kWheelSize> kWheel = BuildWheel();

// With 256 entries every std::uint8_t hue is a valid index. Entry 255 equals entry 63, pure green,
// so a hue that overflows to 0 jumps from green to red.
constexpr std::array<Colour, kExtendedWheelSize> BuildExtendedWheel() {
    std::array<Colour, kExtendedWheelSize> wheel{};
    for (std::size_t i = 0; i < kExtendedWheelSize; ++i) {
        wheel[i] = kWheel[i % kWheelSize];
    }
    return wheel;
}

// Writing each value from both ends puts 22 at indices 0 and 95 and holds the peak of 255 for two
// steps, 47 and 48.
constexpr std::array<std::uint8_t, 96> BuildCurveW() {
    std::array<std::uint8_t, 96> curve{};
    for (std::size_t i = 0; i < 48; ++i) {
        curve[i] = kRisingW[i];
        curve[95 - i] = kRisingW[i];
    }
    return curve;
}

// The 16 floor values and the 48 of kRisingW fill exactly the first 64 places, which must be
// complete before the last loop mirrors them. The lowest level is 3, never darkness.
constexpr std::array<std::uint8_t, 128> BuildCurveB() {
    std::array<std::uint8_t, 128> curve{};
    std::size_t at = 0;
    for (const auto level : kBreathFloor) {
        curve[at++] = level;
    }
    for (const auto level : kRisingW) {
        curve[at++] = level;
    }
    for (std::size_t i = 0; i < 64; ++i) {
        curve[127 - i] = curve[i];
    }
    return curve;
}

// Joins 17 rising values at 0 to 16, 47 falling ones at 17 to 63 and the 17 of the tail at 64 to
// 80. The other 48 places keep the zeros of the initialiser.
constexpr std::array<std::uint8_t, 129> BuildCurveP() {
    std::array<std::uint8_t, 129> curve{};
    std::size_t at = 0;
    for (const auto level : kPulseRise) {
        curve[at++] = level;
    }
    // The falling half of W without its first value: 248 down to 22.
    for (std::size_t i = 1; i < 48; ++i) {
        // i starts at 1 because kRisingW[47] is the 255 that kPulseRise has just written; i = 1
        // takes kRisingW[46], which is 248.
        curve[at++] = kRisingW[47 - i];
    }
    for (const auto level : kPulseTail) {
        curve[at++] = level;
    }
    return curve; // zero from index 81 to 128
}

constexpr auto kCurveW = BuildCurveW();
constexpr auto kCurveB = BuildCurveB();
constexpr auto kCurveP = BuildCurveP();
static_assert(kCurveP[80] == 0 && kCurveP[17] == 248 && kCurveP[63] == 22);

// Each of the 105 path keys stands in exactly one ring, so a key added to one must leave another.
// Ring 4 is full with twelve ids.
constexpr RingTable kRings{{
    {kO},
    {kDigit9, kI, kK, kL, kP, kDigit0},
    {kF8, kDigit8, kU, kJ, kM, kComma, kPeriod, kSemicolon, kLeftBracket, kMinus},
    {kF7, kDigit7, kY, kH, kN, kRightAlt, kSlash, kQuote, kRightBracket, kEquals, kF9},
    {kF6, kDigit6, kT, kG, kB, kFn, kRightShift, kEnter, kBackslash, kBackspace, kF10, kF11},
    {kF5, kDigit5, kR, kF, kV, kSpace, kMenu, kRightCtrl, kDelete, kInsert, kF12},
    {kF4, kDigit4, kE, kD, kC, kLeft, kUp, kEnd, kHome, kPrintScreen},
    {kF3, kDigit3, kW, kS, kX, kDown, kRight, kPageDown, kPageUp, kPause, kScrollLock},
    {kF2, kDigit2, kQ, kA, kZ, kLeftAlt, kKeypad1, kKeypad4, kKeypad7, kNumLock},
    {kF1, kDigit1, kTab, kCapsLock, kLeftShift, kLeftWin, kKeypad0, kKeypad2, kKeypad5, kKeypad8,
     kKeypadDivide},
    {kEsc, kGrave, kLeftCtrl, kKeypadDecimal, kKeypad3, kKeypad6, kKeypad9, kKeypadMultiply,
     kExtra},
    {kKeypadEnter, kKeypadPlus, kKeypadMinus},
}};

// Rows 0 to 3 start at the two ends (Esc and keypad Enter); the rest continue two fronts,
// one from the left (function keys, digits, letters) and one from the right (keypad,
// arrows, navigation keys), until they meet around the middle of the letters.
constexpr SweepTable kSweep{{
    {kEsc, kKeypadEnter},
    {kF1, kKeypadDecimal},
    {kF2, kKeypad0},
    {kF3, kRight, kGrave, kKeypadEnter},
    {kF4, kDigit1, kTab, kDown, kKeypad3, kKeypadPlus},
    {kDigit2, kQ, kCapsLock, kLeft, kKeypad2, kKeypad6},
    {kF5, kDigit3, kW, kKeypad1, kKeypad5, kKeypad9},
    {kA, kLeftShift, kLeftCtrl, kUp, kKeypad4, kKeypad8},
    {kF6, kDigit4, kE, kRightCtrl, kKeypad7, kKeypadMinus},
    {kS, kExtra, kLeftWin, kPageDown, kKeypadMultiply, kNumLock},
    {kF7, kDigit5, kR, kEnd, kKeypadDivide, kPageUp},
    {kD, kZ, kLeftAlt, kDelete, kHome, kPause},
    {kF8, kDigit6, kT, kInsert, kScrollLock, kMenu},
    {kF, kX, kC, kPrintScreen, kRightShift, kFn},
    {kDigit7, kY, kG, kF12, kBackspace, kEnter},
    {kV, kB, kH, kF11, kEquals, kRightBracket},
    {kF9, kDigit8, kU, kBackslash, kSlash, kRightAlt},
    {kJ, kN, kSpace, kF10, kMinus, kLeftBracket},
    {kDigit9, kI, kK, kQuote, kPeriod, kDigit0},
    {kM, kComma, kO, kSemicolon, kL, kP},
}};

// A line through the middle of the letters that turns a little each step; the last pairs
// are the keys at its centre.
constexpr PairTable kPairs{{
    {kDigit9, kSlash},
    {kDigit0, kPeriod},
    {kMinus, kComma},
    {kEquals, kK},
    {kRightBracket, kJ},
    {kBackslash, kU},
    {kQuote, kI},
    {kSemicolon, kDigit8},
    {kSlash, kDigit9},
    {kPeriod, kDigit0},
    {kComma, kMinus},
    {kK, kEquals},
    {kJ, kRightBracket},
    {kU, kBackslash},
    {kL, kO},
    {kP, kSemicolon},
}};

// Path positions in steps of 37 (coprime to 105), so that successive sparkles land far
// apart and every key comes round once in 105 sparkles.
constexpr std::array<int, kPreviewPathLength> BuildSparkleSequence() {
    std::array<int, kPreviewPathLength> sequence{};
    for (int i = 0; i < kPreviewPathLength; ++i) {
        // i = 0, 1, 2, 3 gives 0, 37, 74 and 111 − 105 = 6, in kPath the keys kPause,
        // kKeypadDivide, kKeypad9 and kF9. A step of 35 would reach only three positions.
        sequence[static_cast<std::size_t>(i)] = (37 * i) % kPreviewPathLength;
    }
    return sequence;
}

constexpr auto kSparkleSequence = BuildSparkleSequence();

} // namespace

const PreviewGrid& PreviewKeyGrid() {
    return kGrid;
}

const std::array<int, kPreviewPathLength>& PreviewPath() {
    return kPath;
}

const std::array<Colour, kWheelSize>& ColourWheel() {
    return kWheel;
}

const std::array<Colour, kExtendedWheelSize>& ExtendedColourWheel() {
    static constexpr auto wheel = BuildExtendedWheel();
    return wheel;
}

const std::array<std::uint8_t, 96>& CurveW() {
    return kCurveW;
}

const std::array<std::uint8_t, 128>& CurveB() {
    return kCurveB;
}

const std::array<std::uint8_t, 129>& CurveP() {
    return kCurveP;
}

const RingTable& PreviewRings() {
    return kRings;
}

// Rows 0 to 2 hold two ids and row 3 four, the rest of their six places being 0; kKeypadEnter
// stands in both row 0 and row 3.
const SweepTable& PreviewSweep() {
    return kSweep;
}

// Pairs 8 to 13 are pairs 0 to 5 with the two keys swapped, as after half a turn: pair 0 is
// kDigit9 and kSlash, pair 8 kSlash and kDigit9.
const PairTable& PreviewPairs() {
    return kPairs;
}

const std::array<int, kPreviewPathLength>& SparkleSequence() {
    return kSparkleSequence;
}

// Wraps once at most, so value must lie in 0 to modulus − 1 and amount must not exceed modulus.
// With modulus 192 and amount 4, 190 goes forward to 2 and 1 goes back to 189.
int StepPhase(int value, int amount, int modulus, int direction) {
    if (direction != 0) {
        const int next = value + amount;
        return next >= modulus ? next - modulus : next;
    }
    const int next = value - amount;
    return next < 0 ? next + modulus : next;
}

// Multiplies in int before dividing, which keeps the precision, and rounds down: 200 at level 100
// becomes 78. Level must stay within 0 to 255 for the result to fit a byte.
Colour ScaleColour(Colour colour, int level) {
    return {static_cast<std::uint8_t>(colour.red * level / 255),
            static_cast<std::uint8_t>(colour.green * level / 255),
            static_cast<std::uint8_t>(colour.blue * level / 255)};
}

namespace {

// Each loss must not exceed the lowest level of its band, or the result would wrap round to a
// bright value: 64 loses at most 20, 17 loses 5 and 1 loses 1. Level 0 stays 0.
std::uint8_t Fade(std::uint8_t level, int fromHigh, int fromMiddle) {
    int loss = 0;
    if (level >= 128) {
        loss = fromHigh;
    } else if (level >= 64) {
        loss = fromMiddle;
    } else if (level >= 32) {
        loss = 10;
    } else if (level >= 17) {
        loss = 5;
    } else if (level >= 1) {
        loss = 1;
    }
    return static_cast<std::uint8_t>(level - loss);
}

} // namespace

// From 255 a level is down to 16 after 16 steps and at 0 after 32.
std::uint8_t FadeA(std::uint8_t level) {
    return Fade(level, 20, 16);
}

// From 255 a level reaches 15 after 12 steps and 0 after 27.
std::uint8_t FadeB(std::uint8_t level) {
    return Fade(level, 30, 20);
}

} // namespace tesselix
