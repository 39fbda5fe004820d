/*
 * Chooses a scale at which the largest skin window fits the screen and creates the QApplication
 * with it. The screen can only be measured once an application exists, so a first one is made,
 * asked for its scale and, if that is too large, replaced by a second one started with a smaller
 * QT_SCALE_FACTOR. Window sizes are unscaled, while available sizes are in physical pixels.
 */
#include "gui/widgets/FittingScale.h"

#include "core/text/SkinLayout.h"
#include "gui/widgets/SkinPicture.h"

#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tesselix {

namespace {

constexpr const char* kScaleFactorVariable = "QT_SCALE_FACTOR";

bool FitsAt(qreal scale, QSize windowSize, QSize available) {
    return windowSize.width() * scale <= available.width() &&
           windowSize.height() * scale <= available.height();
}

} // namespace

// An empty size leaves the scale alone. Otherwise whole scales below the screen's are tried first,
// from the top. For a 1000 x 800 window on 1366 x 730 pixels at 1.5, scale 1 fails on height, and
// 730 / 800 = 0.9125 gives 0.91.
qreal FittingScale(qreal screenScale, QSize windowSize, QSize available) {
    if (windowSize.isEmpty() || available.isEmpty() || FitsAt(screenScale, windowSize, available)) {
        return screenScale;
    }
    // ceil() - 1 is the largest whole number strictly below the scale: 1 for both 1.5 and 2, 2 for
    // 2.25.
    for (qreal whole = std::ceil(screenScale) - 1; whole >= 1; --whole) {
        if (FitsAt(whole, windowSize, available)) {
            return whole;
        }
    }
    const qreal justFits = std::min(static_cast<qreal>(available.width()) / windowSize.width(),
                                    static_cast<qreal>(available.height()) / windowSize.height());
    // Rounded down to a hundredth, so that rounding up to whole pixels cannot overflow.
    return std::min(screenScale, std::floor(justFits * 100) / 100);
}

QSize LargestSkinWindow(const AppPaths& paths) {
    QSize largest;
    for (const SkinFile* skin : {&paths.mainSkin, &paths.profileSkin, &paths.compositeSkin}) {
        const QSize size = SkinPictureSize(CSkinLayout::Load(*skin).BackgroundPath());
        if (size.isValid()) {
            // Widths and heights grow separately: 800 x 600 and 700 x 650 give 800 x 650.
            largest = largest.isValid() ? largest.expandedTo(size) : size;
        }
    }
    return largest;
}

std::unique_ptr<QApplication> MakeApplicationThatFits(int& argc, char** argv,
                                                      const std::function<QSize()>& largestWindow) {
    // Qt takes its own options out of the arguments; a second application needs them too.
    const std::vector<char*> arguments(argv, argv + argc + 1);
    auto application = std::make_unique<QApplication>(argc, argv);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return application;
    }
    const qreal screenScale = screen->devicePixelRatio();
    // Qt reports the geometry divided by the scale; multiplying gives pixels again, so 1280 x 680
    // at 1.5 is 1920 x 1020.
    const QSize available = (QSizeF(screen->availableGeometry().size()) * screenScale).toSize();
    const qreal scale = FittingScale(screenScale, largestWindow(), available);
    if (scale >= screenScale) {
        return application;
    }
    // The screen's scale is Qt's factor (1 unless set) times the screen's own factor.
    const bool factorWasSet = qEnvironmentVariableIsSet(kScaleFactorVariable);
    const QByteArray factorBefore = qgetenv(kScaleFactorVariable);
    bool factorRead = false;
    qreal factor = QString::fromLocal8Bit(factorBefore).toDouble(&factorRead);
    factor = factorRead && factor > 0 ? factor : 1.0;
    // Only one QApplication may exist at a time, so the first has to go before the second is made.
    application.reset();
    std::copy(arguments.begin(), arguments.end(), argv);
    argc = static_cast<int>(arguments.size()) - 1;
    // Scales the present factor by the wanted change: from 1.5 down to 1 with factor 1 gives
    // 0.666667, and 1.5 times that is 1 again.
    qputenv(kScaleFactorVariable, QByteArray::number(factor * scale / screenScale, 'g', 6));
    application = std::make_unique<QApplication>(argc, argv);
    // The factor is needed only while the application is constructed; putting the old state back
    // keeps it from being inherited by programs started later.
    if (factorWasSet) {
        qputenv(kScaleFactorVariable, factorBefore);
    } else {
        qunsetenv(kScaleFactorVariable);
    }
    return application;
}

} // namespace tesselix
