#include "gui/widgets/SkinPicture.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <utility>
#include <vector>

namespace tesselix {

namespace {

// The extra room around a window's client area that state surfaces have, so that faces
// cut at positions near the right and bottom edges stay inside them.
constexpr int kSurfaceMargin = 100;

constexpr QRgb kOutsideColour = 0xFFFFFFFFu;

// Skin pictures are known by their contents, whatever their file names say.
class CSkinPictureReader : public QImageReader {
public:
    explicit CSkinPictureReader(const std::filesystem::path& path) : QImageReader(ToQString(path)) {
        setDecideFormatFromContent(true);
    }
};

} // namespace

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::optional<qreal>& ChosenSkinScale() {
    static std::optional<qreal> scale;
    return scale;
}

qreal SkinScale() {
    if (ChosenSkinScale()) {
        return *ChosenSkinScale();
    }
    return qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
}

void SetSkinScale(std::optional<qreal> scale) {
    ChosenSkinScale() = scale;
}

QImage LoadSkinPictureAsIs(const std::filesystem::path& path) {
    return CSkinPictureReader(path).read();
}

QImage LoadSkinPicture(const std::filesystem::path& path) {
    constexpr int kHighScale = 2;
    if (SkinScale() > 1) {
        std::filesystem::path sharper = path;
        sharper.replace_filename(path.stem().native() + "@2x" + path.extension().native());
        QImage picture = LoadSkinPictureAsIs(sharper);
        if (!picture.isNull()) {
            picture.setDevicePixelRatio(kHighScale);
            return picture;
        }
    }
    return LoadSkinPictureAsIs(path);
}

bool IsKnownSkinPicture(const std::filesystem::path& path) {
    return CSkinPictureReader(path).canRead();
}

QSize SkinPictureSize(const std::filesystem::path& path) {
    CSkinPictureReader reader(path);
    return reader.canRead() ? reader.size() : QSize();
}

CSkinSurface::CSkinSurface(QImage pixels) : size_(pixels.size()), pixels_(std::move(pixels)) {}

CSkinSurface::CSkinSurface(std::filesystem::path picture, QSize clientSize)
    : picture_(std::move(picture)), size_(std::max(clientSize.width(), 0) + kSurfaceMargin,
                                          std::max(clientSize.height(), 0) + kSurfaceMargin) {}

const QImage& CSkinSurface::Pixels() const {
    if (!pixels_.isNull() || picture_.empty()) {
        return pixels_;
    }
    const QImage decoded = LoadSkinPicture(picture_);
    const qreal scale = decoded.isNull() ? 1.0 : decoded.devicePixelRatio();
    pixels_ = QImage((QSizeF(size_) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (pixels_.isNull()) {
        return pixels_;
    }
    pixels_.setDevicePixelRatio(scale);
    pixels_.fill(Qt::transparent);
    if (!decoded.isNull()) {
        QPainter painter(&pixels_);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, 0), decoded);
    }
    return pixels_;
}

void CSkinSurface::Release() const {
    if (!picture_.empty()) {
        pixels_ = QImage();
    }
}

StateSurface MakeStateSurface(const std::filesystem::path& picture, QSize clientSize) {
    return {std::make_shared<const CSkinSurface>(picture, clientSize), IsKnownSkinPicture(picture)};
}

QRegion RegionFromMask(const QImage& mask) {
    const QImage pixels = mask.convertToFormat(QImage::Format_RGB32);
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> previousRuns;
    std::size_t bandStart = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        std::vector<std::pair<int, int>> runs;
        int x = 0;
        while (x < pixels.width()) {
            if (row[x] == kOutsideColour) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < pixels.width() && row[x] != kOutsideColour) {
                ++x;
            }
            runs.emplace_back(start, x - start);
        }
        if (!runs.empty() && runs == previousRuns) {
            // A row like the one above grows that row's rectangles instead of adding its
            // own: the same pixels, far fewer rectangles for the window system.
            for (std::size_t i = bandStart; i < rects.size(); ++i) {
                rects[i].setHeight(rects[i].height() + 1);
            }
        } else {
            bandStart = rects.size();
            for (const auto& [start, width] : runs) {
                rects.emplace_back(start, y, width, 1);
            }
        }
        previousRuns = std::move(runs);
    }
    QRegion region;
    if (!rects.empty()) {
        // Bands sorted by y, runs in a band sorted by x, apart and of one height: the
        // form that setRects() takes as it is.
        region.setRects(rects.data(), static_cast<int>(rects.size()));
    }
    return region;
}

} // namespace tesselix
