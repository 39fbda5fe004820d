/*
 * Runs FittingScale over a table of screens for one fixed skin size. The screen's scale is
 * expected back where the scaled skin fits both ways, or where there is no area or no skin;
 * otherwise a whole scale, or below 1 a value cut to hundredths.
 */
#include "gui/widgets/FittingScale.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

// The main window's skin is 1184 x 484 pixels.
constexpr QSize kMainWindow(1184, 484);

TEST(FittingScale, TheScreensScaleWhereTheWindowFitsElseTheLargestThatFits) {
    struct Case {
        const char* name;
        qreal screenScale;
        QSize available;
        qreal expected;
    };
    // At 1.5 the skin is 1776 wide, more than 1600, so 1 is expected and not 1600 / 1184 = 1.35.
    // Below 1 the cut goes down: 400 / 484 = 0.826 gives 0.82, as 0.83 would need 401.72 pixels.
    const Case cases[] = {
        {"100 % on a common screen", 1, {1920, 1040}, 1},
        {"200 % on a large screen", 2, {3840, 2100}, 2},
        {"200 % exactly as wide as the window", 2, {2368, 968}, 2},
        {"200 % one pixel short", 2, {2367, 1200}, 1},
        {"200 % on a small screen", 2, {1600, 1000}, 1},
        {"300 % where twice fits", 3, {2560, 1400}, 2},
        {"150 % too wide", 1.5, {1600, 1000}, 1},
        {"125 % where it fits", 1.25, {1600, 1000}, 1.25},
        {"100 % on a screen narrower than the window", 1, {1024, 768}, 0.86},
        {"200 % where even 1 is too tall", 2, {1600, 400}, 0.82},
        {"no available area", 2, {0, 0}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(FittingScale(c.screenScale, kMainWindow, c.available), c.expected)
            << c.name;
    }
    EXPECT_DOUBLE_EQ(FittingScale(2, QSize(), {1600, 1000}), 2) << "no skin to fit";
}

} // namespace
} // namespace tesselix
