#pragma once

namespace tesselix {

// A rectangle in screen pixels; right and bottom lie just outside it.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int Right() const { return x + width; }
    int Bottom() const { return y + height; }
};

struct ScreenPoint {
    int x = 0;
    int y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

// Where a dialog of `width` × `height` opens beside the key button `key` on the screen area
// `screen` (the available part of the screen that holds the key): below and to the right
// of the key when it fits there, else above and to the right, below and to the left, above
// and to the left, and below and to the right when it fits nowhere.
ScreenPoint PlaceBesideKey(const ScreenRect& key, int width, int height, const ScreenRect& screen);

// The top-left corner that centres the dialog on the screen area.
ScreenPoint CentreOnScreen(int width, int height, const ScreenRect& screen);

} // namespace tesselix
