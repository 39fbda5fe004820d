/*
 * Computes a dialog's top-left corner with integer arithmetic, either touching a corner of a key
 * or centred in a screen area.
 */
#include "core/geometry/DialogPlacement.h"

namespace tesselix {

ScreenPoint PlaceBesideKey(const ScreenRect& key, int width, int height, const ScreenRect& screen) {
    // The right edge is exclusive, so an exact fit counts: a key ending at 1800 on a screen ending
    // at 1920 has room for a width of 120.
    const bool roomRight = screen.Right() - key.Right() >= width;
    const bool roomBelow = screen.Bottom() - key.Bottom() >= height;
    const bool roomLeft = key.x - screen.x >= width;
    const bool roomAbove = key.y - screen.y >= height;
    const ScreenPoint belowRight{key.Right(), key.Bottom()};
    if (roomRight && roomBelow) {
        return belowRight;
    }
    if (roomRight && roomAbove) {
        return {key.Right(), key.y - height};
    }
    if (roomLeft && roomBelow) {
        return {key.x - width, key.Bottom()};
    }
    if (roomLeft && roomAbove) {
        return {key.x - width, key.y - height};
    }
    return belowRight;
}

ScreenPoint CentreOnScreen(int width, int height, const ScreenRect& screen) {
    return {screen.x + (screen.width - width) / 2, screen.y + (screen.height - height) / 2};
}

} // namespace tesselix
