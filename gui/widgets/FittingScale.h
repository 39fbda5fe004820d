#pragma once

#include "core/base/AppPaths.h"

#include <QApplication>
#include <QSize>
#include <functional>
#include <memory>

namespace tesselix {

// The skinned windows are drawn one skin pixel to `scale` device pixels, and a window larger
// than the screen cannot be reached in part (a small screen at 200 %). The scale to draw a
// window of `windowSize` skin pixels at, on a screen of scale `screenScale` whose available
// area is `available` device pixels: the screen's own where the window fits; else the largest
// whole scale below it that fits, for which the skin has sharp pictures; else the scale at
// which it just fits. A window that fits at no scale (an empty area) keeps the screen's.
qreal FittingScale(qreal screenScale, QSize windowSize, QSize available);

// The size, in skin pixels, that the largest of the program's skinned windows needs: its main
// window, its profile manager and its assignment dialog, each as large as its background
// picture. Invalid when none of the pictures can be read.
QSize LargestSkinWindow(const AppPaths& paths);

// Makes the application as QApplication(argc, argv) does. When windows of `largestWindow()`
// (asked once the application can read pictures) would not fit the primary screen's
// available area at the screen's scale, the application is made again with Qt's scale
// factor lowered to the fitting scale, for every window alike, so that texts keep their
// size beside the pictures. The environment is given back as it was, so that programs
// started from here get the person's own scale. `argc` and `argv` outlive the application.
std::unique_ptr<QApplication> MakeApplicationThatFits(int& argc, char** argv,
                                                      const std::function<QSize()>& largestWindow);

} // namespace tesselix
