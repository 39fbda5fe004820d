#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>

namespace tesselix {

// A state picture of a window made ready for image buttons to cut their faces from. The
// buttons of a window share it. A surface of a picture file is drawn when first asked for
// and may give its pixels back while its window is hidden (a tray program should not hold
// a window's worth of pictures it does not show); they are drawn again, the same, when
// next asked for. A surface made from pixels in memory keeps them. Interface thread only.
class CSkinSurface {
public:
    explicit CSkinSurface(QImage pixels);
    CSkinSurface(std::filesystem::path picture, QSize clientSize);

    // Null only when there is no memory for the pixels. At a skin scale above 1 the pixels
    // may be that many times the surface's size, with the image's device pixel ratio set.
    const QImage& Pixels() const;
    QRect rect() const { return QRect(QPoint(0, 0), size_); }
    // Frees the pixels of a surface of a picture file; the next Pixels() draws them again.
    void Release() const;

private:
    std::filesystem::path picture_; // empty for pixels from memory
    QSize size_;
    mutable QImage pixels_;
};

using SkinSurface = std::shared_ptr<const CSkinSurface>;

QString ToQString(const std::filesystem::path& path);

// The scale skin pictures are drawn for: the largest device pixel ratio of the screens
// (2 at 200 %), unless set. Set it before windows load their pictures; nullopt follows the
// screens again.
qreal SkinScale();
void SetSkinScale(std::optional<qreal> scale);

// Decodes a skin picture in any format that the image readers know, recognised by its
// contents. Above scale 1 the picture drawn for twice the resolution ("name@2x.ext") is
// taken where it exists, with its device pixel ratio set, so that it covers the same area
// as the picture itself. A null image when the file is missing or cannot be decoded.
QImage LoadSkinPicture(const std::filesystem::path& path);
// The picture itself at any scale: for pictures that are read pixel by pixel (masks).
QImage LoadSkinPictureAsIs(const std::filesystem::path& path);

struct StateSurface {
    SkinSurface surface;
    // Whether the picture file is there and of a format that the image readers know
    // (read from its first bytes; the pixels are decoded when first drawn).
    bool pictureLoaded = false;
};

// A state picture as a surface as large as the window's client area plus 100 pixels in
// width and in height, the picture at its own size with its top-left corner at the origin.
// What the picture does not cover stays transparent; a picture that cannot be decoded
// leaves the whole surface transparent, so that faces cut from it are blank.
StateSurface MakeStateSurface(const std::filesystem::path& picture, QSize clientSize);

// Whether the file is there and of a format that the image readers know, from its first
// bytes.
bool IsKnownSkinPicture(const std::filesystem::path& path);

// The size of a picture as its header gives it, without decoding; invalid when the file is
// missing, of no known format, or of a format whose reader does not tell the size.
QSize SkinPictureSize(const std::filesystem::path& path);

// The window region that a mask picture describes: every pixel whose colour is exactly
// white is outside, every other pixel inside, one rectangle per horizontal run of
// non-white pixels, rows from top to bottom.
QRegion RegionFromMask(const QImage& mask);

} // namespace tesselix
