/*
 * Reads layout values with checks and writes pictures under names that fit their scale. Neither
 * class throws for a missing key or a failed write: each adds a message to its own list and goes
 * on, so one run reports many problems and the caller must look at both lists at the end. The
 * scale is held twice, in PictureScale for the pixels and in each SkinOutput for the file names,
 * so SetPictureScale must be called with the output's scale before drawing.
 */
#include "SkinOutput.h"

#include "Canvas.h"

#include <QString>
#include <system_error>

namespace tesselix::skingen {

namespace {

// Going through UTF-16 keeps folder names with non-ASCII letters intact whatever the system's
// narrow encoding is.
QString PathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// One value for the whole process, 1 until SetPictureScale changes it. Pictures that already exist
// keep the scale they were made with.
int& PictureScale() {
    static int scale = 1;
    return scale;
}

// "main.jpg" at scale 2 is "main@2x.jpg", as Qt's own high-resolution pictures are named.
std::string ScaledName(std::string_view name, int scale) {
    if (scale == 1) {
        return std::string(name);
    }
    const std::size_t dot = name.rfind('.');
    const std::string suffix = "@" + std::to_string(scale) + "x";
    return dot == std::string_view::npos
               ? std::string(name) + suffix
               : std::string(name.substr(0, dot)) + suffix + std::string(name.substr(dot));
}

} // namespace

SkinSource::SkinSource(const std::filesystem::path& iniPath, QSize windowSize)
    : iniPath_(iniPath), layout_(CSkinLayout::Load({iniPath, iniPath.parent_path()})),
      windowSize_(windowSize) {
    if (!std::filesystem::is_regular_file(iniPath)) {
        Fail("missing layout file");
    }
}

// Const because the lookups are const; the list is mutable for this. Each failed lookup adds an
// entry, even for a key reported before.
void SkinSource::Fail(std::string message) const {
    errors_.push_back(iniPath_.filename().string() + ": " + std::move(message));
}

QRect SkinSource::Rect(std::string_view key) const {
    // Presence is tested first so that a missing key is reported as missing, not as a bad
    // rectangle.
    if (!layout_.Ini().Find("BUTTONINFO", key)) {
        Fail("no rectangle for " + std::string(key));
        return {};
    }
    const SkinRect rect = layout_.ControlRect(key);
    const QRect area(rect.x, rect.y, rect.width, rect.height);
    // The far edge may touch the window's: in a window 480 wide, x 470 with width 10 passes and
    // width 11 fails. The rectangle is returned either way, so drawing continues.
    if (area.isEmpty() || !QRect(QPoint(0, 0), windowSize_).contains(area)) {
        Fail(std::string(key) + " lies outside the window");
    }
    return area;
}

QPoint SkinSource::FacePosition(std::string_view key) const {
    if (!layout_.Ini().Find("BUTTONINFO2", key)) {
        Fail("no face position for " + std::string(key));
        return {};
    }
    // Only the position is used, and it is not checked against the window because it refers to a
    // place in a picture.
    const SkinRect rect = layout_.FaceRect(key);
    return {rect.x, rect.y};
}

QRect SkinSource::Union(std::initializer_list<std::string_view> keys) const {
    QRect all;
    for (const auto key : keys) {
        all |= Rect(key);
    }
    return all;
}

std::string SkinSource::ScreenValue(std::string_view key) const {
    const auto value = layout_.Ini().Find("SCREEN", key);
    if (!value || value->empty()) {
        Fail("no SCREEN value for " + std::string(key));
        return {};
    }
    return *value;
}

void SkinOutput::Save(std::string_view name, const QImage& picture, const char* format,
                      int quality) {
    const auto path = folder_ / ScaledName(name, scale_);
    if (!picture.save(PathText(path), format, quality)) {
        errors_.push_back("cannot write " + path.string());
    }
}

void SkinOutput::SaveJpeg(std::string_view name, const QImage& picture) {
    // JPEG has no alpha channel, so the picture is made opaque before it is encoded.
    Save(name, picture.convertToFormat(QImage::Format_RGB32), "JPEG", 95);
}

void SkinOutput::SaveBmp(std::string_view name, const QImage& picture) {
    Save(name, picture.convertToFormat(QImage::Format_RGB888), "BMP", -1);
}

void SkinOutput::SavePng(std::string_view name, const QImage& picture) {
    Save(name, picture, "PNG", -1);
}

void SkinOutput::SaveRoundedMask(std::string_view name, QSize size, int radius) {
    // The 1x mask serves all scales, so other outputs skip it without an error.
    if (scale_ != 1) {
        return;
    }
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter painter(&mask);
    // Without antialiasing: the mask is read pixel by pixel as inside or outside.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
    // The painter must let go of the image before it is saved. PNG is lossless, so the pixels stay
    // pure black or white.
    painter.end();
    Save(name, mask, "PNG", -1);
}

void SkinOutput::CopyLayout(const SkinSource& source) {
    if (scale_ != 1) {
        return;
    }
    std::error_code error;
    // Overwriting lets a repeated run refresh the copy. The error code form reports failures
    // instead of throwing, including a skin folder that is the layout folder itself, as a file
    // cannot be copied onto itself.
    std::filesystem::copy_file(source.IniPath(), folder_ / source.IniPath().filename(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        errors_.push_back("cannot copy " + source.IniPath().string() + ": " + error.message());
    }
}

void SetPictureScale(int scale) {
    PictureScale() = scale;
}

QImage NewPicture(QSize size, const QColor& fill) {
    QImage picture(size * PictureScale(), QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, painters opened later work in units: a 1184 x 484 window at scale 2 has
    // 2368 x 968 pixels but is drawn with the same coordinates.
    picture.setDevicePixelRatio(PictureScale());
    picture.fill(fill);
    return picture;
}

QImage NewPicture(QSize size) {
    return NewPicture(size, colours::kWindow);
}

} // namespace tesselix::skingen
