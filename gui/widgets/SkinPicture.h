#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>
#include <filesystem>
#include <memory>

namespace tesselix {

// A state picture of a window made ready for image buttons to cut their faces from. The
// buttons of a window share it; it is prepared once and never changes.
using SkinSurface = std::shared_ptr<const QImage>;

QString ToQString(const std::filesystem::path& path);

// Decodes a skin picture in any format that the image readers know, recognised by its
// contents. A null image when the file is missing or cannot be decoded.
QImage LoadSkinPicture(const std::filesystem::path& path);

struct StateSurface {
    // Null only when there was no memory for the surface.
    SkinSurface surface;
    bool pictureLoaded = false;
};

// Draws a state picture once, at its own size, into a surface as large as the window's
// client area plus 100 pixels in width and in height, its top-left corner at the origin.
// What the picture does not cover stays transparent; a picture that cannot be loaded
// leaves the whole surface transparent, so that faces cut from it are blank.
StateSurface MakeStateSurface(const std::filesystem::path& picture, QSize clientSize);

// The window region that a mask picture describes: every pixel whose colour is exactly
// white is outside, every other pixel inside, one rectangle per horizontal run of
// non-white pixels, rows from top to bottom.
QRegion RegionFromMask(const QImage& mask);

} // namespace tesselix
