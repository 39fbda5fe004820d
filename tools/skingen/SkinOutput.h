#pragma once

#include "core/text/SkinLayout.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix::skingen {

// One window's layout file as the generator reads it: every key it asks for must be
// there and lie inside the window, or the skin is not generated.
class SkinSource {
public:
    SkinSource(const std::filesystem::path& iniPath, QSize windowSize);

    QSize WindowSize() const { return windowSize_; }
    const std::filesystem::path& IniPath() const { return iniPath_; }
    // The rectangle of a "BUTTONINFO" key; a missing key or one outside the window is an
    // error.
    QRect Rect(std::string_view key) const;
    // The face position of a "BUTTONINFO2" key.
    QPoint FacePosition(std::string_view key) const;
    // The rectangle that holds all of the keys' rectangles.
    QRect Union(std::initializer_list<std::string_view> keys) const;
    std::string ScreenValue(std::string_view key) const;

    const std::vector<std::string>& Errors() const { return errors_; }

private:
    void Fail(std::string message) const;

    std::filesystem::path iniPath_;
    CSkinLayout layout_;
    QSize windowSize_;
    mutable std::vector<std::string> errors_;
};

// Where the generated pictures go. The windows' pictures and the lighting panel's bitmaps
// are drawn once for each scale: at 1 under their own names, at 2 as "name@2x.ext" for
// displays at 125 % and above. Masks and the layout files exist at scale 1 only (a
// window's shape is read pixel by pixel in its own units).
class SkinOutput {
public:
    SkinOutput(std::filesystem::path folder, int scale)
        : folder_(std::move(folder)), scale_(scale) {}

    // JPEG at a quality that keeps small legends crisp.
    void SaveJpeg(std::string_view name, const QImage& picture);
    void SaveBmp(std::string_view name, const QImage& picture);
    void SavePng(std::string_view name, const QImage& picture);
    // A mask picture: white outside a rounded rectangle of the window's size.
    void SaveRoundedMask(std::string_view name, QSize size, int radius);
    void CopyLayout(const SkinSource& source);

    const std::filesystem::path& Folder() const { return folder_; }
    const std::vector<std::string>& Errors() const { return errors_; }

private:
    void Save(std::string_view name, const QImage& picture, const char* format, int quality);

    std::filesystem::path folder_;
    int scale_;
    std::vector<std::string> errors_;
};

// The scale that new pictures are drawn at: their pixels are `scale` times their size, and
// painters on them draw in units of the size.
void SetPictureScale(int scale);
// A picture of `size` units at the picture scale, filled with `fill`.
QImage NewPicture(QSize size, const QColor& fill);
// A window's picture, filled with the window colour.
QImage NewPicture(QSize size);

} // namespace tesselix::skingen
