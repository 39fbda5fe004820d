// Where the key assignment dialog opens beside its key: below and to the right where it fits,
// else above or to the left, measured on the screen that holds the key.

#include "core/geometry/DialogPlacement.h"

#include <gtest/gtest.h>

namespace tesselix {
namespace {

TEST(DialogPlacementTest, TheDialogOpensBesideTheKeyWhereItFits) {
    const ScreenRect screen{0, 0, 1280, 1024};
    constexpr int kWidth = 600;
    constexpr int kHeight = 462;
    struct Case {
        const char* where;
        ScreenRect key;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {"top left", {100, 100, 40, 40}, {140, 140}},
        {"bottom left", {100, 900, 40, 40}, {140, 900 - kHeight}},
        {"top right", {1200, 100, 40, 40}, {1200 - kWidth, 140}},
        {"bottom right", {1200, 900, 40, 40}, {1200 - kWidth, 900 - kHeight}},
        {"fits nowhere", {500, 450, 40, 40}, {540, 490}},
        {"exactly fits to the right and below", {0, 0, 680, 562}, {680, 562}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceBesideKey(c.key, kWidth, kHeight, screen), c.expected) << c.where;
    }
    // A second monitor to the right of the first: the room is measured on it.
    const ScreenRect second{1280, 0, 1920, 1080};
    EXPECT_EQ(PlaceBesideKey({3100, 100, 40, 40}, kWidth, kHeight, second),
              (ScreenPoint{3100 - kWidth, 140}));
    EXPECT_EQ(PlaceBesideKey({1300, 100, 40, 40}, kWidth, kHeight, second),
              (ScreenPoint{1340, 140}));
    EXPECT_EQ(CentreOnScreen(kWidth, kHeight, second), (ScreenPoint{1280 + 660, 309}));
}

// Screens whose top is not at y = 0: one below another, and the area a top panel leaves.
// The room above and below is measured from the screen's own top and bottom.
TEST(DialogPlacementTest, TheRoomIsMeasuredOnScreensThatDoNotStartAtTheTop) {
    constexpr int kWidth = 600;
    constexpr int kHeight = 462;
    const ScreenRect below{0, 1080, 1920, 1080}; // a monitor under a 1080-pixel one
    const ScreenRect panel{0, 32, 1280, 992};    // under a 32-pixel top panel
    struct Case {
        const char* where;
        ScreenRect screen;
        ScreenRect key;
        ScreenPoint expected;
    };
    const Case cases[] = {
        {"lower screen, near its top: below", below, {100, 1100, 40, 40}, {140, 1140}},
        {"lower screen, near its bottom: above", below, {100, 2000, 40, 40}, {140, 2000 - kHeight}},
        {"lower screen, one pixel short of room above", below, {100, 1541, 40, 620}, {140, 2161}},
        {"lower screen, exactly room above", below, {100, 1080 + kHeight, 40, 600}, {140, 1080}},
        {"lower screen, bottom right",
         below,
         {1800, 2000, 40, 40},
         {1800 - kWidth, 2000 - kHeight}},
        {"panel: exactly room above", panel, {100, 32 + kHeight, 40, 540}, {140, 32}},
        {"panel: one pixel short of room above",
         panel,
         {100, 32 + kHeight - 1, 40, 540},
         {140, 32 + kHeight - 1 + 540}},
        {"panel: exactly room below (and room above)", panel, {100, 500, 40, 62}, {140, 562}},
        {"panel: one pixel short of room below, room above",
         panel,
         {100, 500, 40, 1024 - kHeight - 499},
         {140, 500 - kHeight}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaceBesideKey(c.key, kWidth, kHeight, c.screen), c.expected) << c.where;
    }
    EXPECT_EQ(CentreOnScreen(kWidth, kHeight, below), (ScreenPoint{660, 1080 + 309}));
    EXPECT_EQ(CentreOnScreen(kWidth, kHeight, panel), (ScreenPoint{340, 32 + 265}));
}

} // namespace
} // namespace tesselix
