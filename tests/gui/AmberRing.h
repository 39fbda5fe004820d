#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace tesselix::test {

// Whether a picture of the control shows the amber focus ring along its edge: in the middle
// of its top and of its left side, within the ring's width.
inline bool ShowsAmberRing(QWidget& control) {
    const QImage picture = control.grab().toImage();
    const auto amber = [&](int x, int y) {
        const QColor colour = picture.pixelColor(x, y);
        return colour.red() > 200 && colour.green() > 150 && colour.green() < 215 &&
               colour.blue() < 110;
    };
    const auto anyWithin = [&](auto at) {
        for (int inset = 0; inset < 3; ++inset) {
            if (at(inset)) {
                return true;
            }
        }
        return false;
    };
    const int midX = picture.width() / 2;
    const int midY = picture.height() / 2;
    return picture.width() > 4 && picture.height() > 4 &&
           anyWithin([&](int inset) { return amber(midX, inset); }) &&
           anyWithin([&](int inset) { return amber(inset, midY); });
}

} // namespace tesselix::test
