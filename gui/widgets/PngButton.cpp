/*
 * Draws a button from layers chosen by its current state, and runs its own delayed tooltip. The
 * setters store state and request a repaint; paintEvent then asks CurrentFace for the face, which
 * selects both the surface and the caption colour. The layers go down as face or frame, fading
 * veil, tint, caption and finally the owner's callback. Enter and leave events maintain the hover
 * flag, which feeds the face choice as well as the tooltip timer. Rounded tints come from cached
 * images that SetTint and size changes make stale.
 */
#include "gui/widgets/PngButton.h"

#include <QEnterEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

namespace tesselix {

namespace {

constexpr int kBoldWeight = 956;
constexpr int kRegularWeight = 400;
constexpr int kFrameWidth = 2;
constexpr int kMaxTintStrength = 100;
// A faded face keeps enough of its legend to be read.
constexpr float kFadedVeil = 0.7F;
// The dark skin's panel colour.
constexpr QColor kFadedVeilColour(0x16, 0x19, 0x1E);
constexpr qreal kFadedCornerRadius = 3;

// Faces that a button falls back on when the skin names no face of a font family: the
// skin's own face first, then fonts that every supported system has.
const QStringList& FallbackFamilies() {
    static const QStringList families{QStringLiteral("DejaVu Sans"),
                                      QStringLiteral("Noto Sans CJK SC")};
    return families;
}

} // namespace

CPngButton::CPngButton(QWidget* parent) : QAbstractButton(parent) {
    toolTipTimer_.setSingleShot(true);
    toolTipTimer_.setInterval(kToolTipDelayMs);
    connect(&toolTipTimer_, &QTimer::timeout, this, &CPngButton::ShowToolTip);
}

void CPngButton::SetFacePosition(QPoint position) {
    facePosition_ = position;
    update();
}

void CPngButton::SetFaces(ButtonFaces faces) {
    faces_ = std::move(faces);
    update();
}

void CPngButton::SetTwoStateFaces(SkinSurface on, SkinSurface off, bool state) {
    twoState_ = TwoStateFaces{std::move(on), std::move(off), state};
    update();
}

void CPngButton::SetTwoState(bool on) {
    // Without two-state faces there is nothing to switch, and the call does not remember the value
    // for a later SetTwoStateFaces.
    if (twoState_) {
        twoState_->state = on;
        update();
    }
}

void CPngButton::ClearTwoStateFaces() {
    twoState_.reset();
    update();
}

void CPngButton::SetMarked(bool marked) {
    marked_ = marked;
    update();
}

void CPngButton::SetFaded(bool faded) {
    faded_ = faded;
    update();
}

void CPngButton::SetFadedWhenDisabled(bool on) {
    fadedWhenDisabled_ = on;
    update();
}

bool CPngButton::LooksFaded() const {
    return faded_ || (fadedWhenDisabled_ && !isEnabled());
}

void CPngButton::SetFrameMode(bool on, QColor colour) {
    // The optional doubles as the mode switch: paintEvent draws the frame when it holds a colour
    // and the face when it is empty.
    frameColour_ = on ? std::optional<QColor>(colour) : std::nullopt;
    update();
}

void CPngButton::SetTextStyle(const ButtonTextStyle& style) {
    textStyle_ = style;
    update();
}

void CPngButton::SetTextMargins(QMargins margins) {
    textStyle_.margins = margins;
    update();
}

void CPngButton::SetTextRotation(int tenthsOfDegree, bool bold) {
    textStyle_.rotation = tenthsOfDegree;
    textStyle_.bold = bold;
    update();
}

void CPngButton::SetToolTipText(const QString& text, bool activate) {
    if (text.isEmpty()) {
        // The early return also leaves toolTipActive_ alone, so switching the tooltip off takes a
        // call with a non-empty text.
        return;
    }
    toolTipText_ = text;
    toolTipActive_ = activate;
    // Kept as the widget's tooltip too, for accessibility and for tests to read. A button
    // without a caption is named by the tooltip's first line (a key's name).
    setToolTip(text);
    setAccessibleDescription(text);
    // The parameter hides the inherited text(), hence the qualified call to read the caption.
    if (QAbstractButton::text().isEmpty()) {
        setAccessibleName(text.section(QLatin1Char('\n'), 0, 0));
    }
    if (!activate) {
        // Stopping the timer cancels a tooltip still waiting to appear. One already on screen is
        // hidden only when its text matches, because QToolTip is shared by the whole application
        // and may be showing another widget's text.
        toolTipTimer_.stop();
        if (QToolTip::isVisible() && QToolTip::text() == text) {
            QToolTip::hideText();
        }
    }
}

void CPngButton::SetTint(QColor colour, int strength, int cornerRadius) {
    tintColour_ = colour;
    tintStrength_ = std::clamp(strength, 0, kMaxTintStrength);
    tintCornerRadius_ = std::max(cornerRadius, 0);
    // RoundedTint compares only the size by itself, so a new colour, strength or radius has to be
    // announced through this flag or the old picture would be drawn again.
    roundedTintCurrent_ = false;
    update();
}

void CPngButton::ClearTint() {
    // Zero strength alone means "no tint". The colour and the cached picture may stay, since the
    // next SetTint replaces the one and invalidates the other.
    tintStrength_ = 0;
    update();
}

std::optional<QColor> CPngButton::Tint() const {
    if (tintStrength_ == 0) {
        return std::nullopt;
    }
    return tintColour_;
}

void CPngButton::SetPaintCallback(PaintCallback callback) {
    paintCallback_ = std::move(callback);
    update();
}

ButtonFace CPngButton::CurrentFace() const {
    // The order of these tests is the priority of the states. Disabled beats the two-state faces,
    // and those beat pressed, hover and marked, so a two-state button looks the same under the
    // pointer; a marked button shows its hover face while hovered.
    if (!isEnabled()) {
        return ButtonFace::Disabled;
    }
    if (twoState_) {
        return twoState_->state ? ButtonFace::TwoStateOn : ButtonFace::TwoStateOff;
    }
    if (isDown()) {
        return ButtonFace::Pressed;
    }
    if (hovered_) {
        return ButtonFace::Hover;
    }
    if (marked_) {
        return ButtonFace::Marked;
    }
    return ButtonFace::Normal;
}

const SkinSurface& CPngButton::SurfaceOf(ButtonFace face) const {
    switch (face) {
    case ButtonFace::Disabled:
        return faces_.disabled;
    case ButtonFace::TwoStateOn:
        // The two-state cases dereference twoState_, so they may be asked for only while it is
        // set, as it is when the face comes from CurrentFace.
        return twoState_->on;
    case ButtonFace::TwoStateOff:
        return twoState_->off;
    case ButtonFace::Pressed:
        return faces_.pressed;
    case ButtonFace::Hover:
        return faces_.hover;
    case ButtonFace::Marked:
        return faces_.marked;
    case ButtonFace::Normal:
        break;
    }
    return faces_.normal;
}

const QColor& CPngButton::TextColourOf(ButtonFace face) const {
    const auto& colours = textStyle_.colours;
    switch (face) {
    case ButtonFace::Disabled:
        return colours.disabled;
    case ButtonFace::Pressed:
        return colours.pressed;
    case ButtonFace::Hover:
        return colours.hover;
    case ButtonFace::Marked:
        return colours.marked;
    // Two-state faces have no text colour of their own and share the normal one.
    case ButtonFace::TwoStateOn:
    case ButtonFace::TwoStateOff:
    case ButtonFace::Normal:
        break;
    }
    return colours.normal;
}

void CPngButton::DrawFace(QPainter& painter, const SkinSurface& surface) const {
    if (!surface) {
        return;
    }
    // With face position (11, 21) and a 30 x 20 button, the wanted part is 30 x 20 at (10, 20). It
    // is clipped to the surface, and the drawing offset below keeps the remainder in place: face
    // position (0, 0) wants (-1, -1), gets (0, 0) and draws at (1, 1).
    const QRect wanted(facePosition_ - QPoint(1, 1), size());
    const QRect available = wanted.intersected(surface->rect());
    if (available.isEmpty()) {
        return;
    }
    // The source rectangle is in the picture's own pixels, which a sharper skin has more of.
    const QImage& pixels = surface->Pixels();
    // At a ratio of 2, the area 30 x 20 at (10, 20) is read from 60 x 40 pixels at (20, 40), and
    // still covers 30 x 20 on the button.
    const qreal scale = pixels.devicePixelRatio();
    painter.drawImage(
        QPointF(available.topLeft() - wanted.topLeft()), pixels,
        QRectF(QPointF(available.topLeft()) * scale, QSizeF(available.size()) * scale));
}

void CPngButton::DrawFrame(QPainter& painter) const {
    const QRect outer = rect().adjusted(1, 1, -1, -1);
    const QRect inner = outer.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
    // QPainterPath fills by the odd-even rule by default, so the area inside both rectangles stays
    // empty. A 40 x 30 button gets an outer edge of 38 x 28 and a hole of 34 x 24.
    QPainterPath outline;
    outline.addRect(outer);
    outline.addRect(inner);
    painter.fillPath(outline, *frameColour_);
}

QFont CPngButton::CaptionFont() const {
    QFont font;
    font.setFamilies(QStringList{textStyle_.faceName} + FallbackFamilies());
    // QFont rejects point sizes of zero or less, so such a style falls back to 8.
    font.setPointSizeF(textStyle_.pointSize > 0 ? textStyle_.pointSize : 8);
    font.setWeight(static_cast<QFont::Weight>(textStyle_.bold ? kBoldWeight : kRegularWeight));
    return font;
}

bool CPngButton::CaptionFits() const {
    // Text limit, font and margins must match those in DrawCaption, or the answer would describe a
    // different caption from the one drawn.
    const QString caption = text().left(kMaxCaptionLength);
    if (!textStyle_.drawText || caption.isEmpty()) {
        return true;
    }
    QSize extent = QFontMetrics(CaptionFont()).size(textStyle_.flags, caption);
    // After a quarter turn the text runs along the button's height: a 60 x 12 caption needs an
    // area 12 wide and 60 high.
    if (textStyle_.rotation == 900 || textStyle_.rotation == 2700) {
        extent.transpose();
    }
    const QRect area = rect().marginsRemoved(textStyle_.margins);
    return extent.width() <= area.width() && extent.height() <= area.height();
}

void CPngButton::DrawCaption(QPainter& painter, const QColor& colour) const {
    const QString caption = text().left(kMaxCaptionLength);
    if (caption.isEmpty()) {
        return;
    }
    const QFont font = CaptionFont();

    // The same painter goes on to the paint callback, so the font, pen and rotation set here are
    // undone at the end.
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    const QRect area = rect().marginsRemoved(textStyle_.margins);
    if (textStyle_.rotation == 0) {
        painter.drawText(area, textStyle_.flags, caption);
    } else {
        // Rotated text is laid out around its own centre so that its rotated extent is
        // centred in the text area.
        const QSize extent = QFontMetrics(font).size(textStyle_.flags, caption);
        painter.translate(QRectF(area).center());
        // Qt turns clockwise for positive angles, while the style counts counter-clockwise in
        // tenths: 900 becomes -90 degrees.
        painter.rotate(-textStyle_.rotation / 10.0);
        const QRectF laidOut(-extent.width() / 2.0, -extent.height() / 2.0, extent.width(),
                             extent.height());
        painter.drawText(laidOut, textStyle_.flags, caption);
    }
    painter.restore();
}

void CPngButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ButtonFace face = CurrentFace();
    const bool faded = LooksFaded();
    if (frameColour_) {
        DrawFrame(painter);
    } else {
        DrawFace(painter, SurfaceOf(face));
    }
    // The veil goes over the face but under the tint and the caption, so neither of those is
    // dimmed by it.
    if (faded) {
        // The window's own picture may show the key cap behind the button, so the face is
        // veiled rather than drawn transparent.
        QColor veil = kFadedVeilColour;
        veil.setAlphaF(kFadedVeil);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(veil);
        painter.drawRoundedRect(QRectF(rect()), kFadedCornerRadius, kFadedCornerRadius);
        painter.restore();
    }
    if (tintStrength_ > 0) {
        QColor overlay = tintColour_;
        // Strength 25 gives an alpha of 0.25, and 100 covers what lies beneath.
        overlay.setAlphaF(static_cast<float>(tintStrength_) / kMaxTintStrength);
        if (tintCornerRadius_ == 0) {
            painter.fillRect(rect(), overlay);
        } else {
            painter.drawImage(0, 0, RoundedTint(overlay));
        }
    }
    if (textStyle_.drawText) {
        // A faded button may still be enabled, so its caption colour is forced to the disabled one
        // here instead of following the face.
        DrawCaption(painter, TextColourOf(faded ? ButtonFace::Disabled : face));
    }
    if (paintCallback_) {
        // The flag comes from the state alone, so it is also true for a framed or faded button
        // whose state is normal. The painter ends with this event and must not be kept by the
        // callback.
        paintCallback_(*this, painter, face == ButtonFace::Normal);
    }
}

// The lighting preview changes the tints of many buttons 20 times a second. Rasterising an
// antialiased rounded rectangle each time costs more than the rest of the paint, so the
// corner coverage is drawn once per size and radius, and the tint as a picture once per
// change of colour.
const QImage& CPngButton::RoundedTint(const QColor& overlay) const {
    // The flag vouches for colour, strength and radius; the size is compared here because resizing
    // the button does not clear the flag.
    if (roundedTintCurrent_ && roundedTint_.size() == size()) {
        return roundedTint_;
    }
    if (tintCoverage_.size() != size() || tintCoverageRadius_ != tintCornerRadius_) {
        QImage coverage(size(), QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Only the alpha survives the conversion to Alpha8 below, so any opaque brush would give
        // the same coverage.
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(rect()), tintCornerRadius_, tintCornerRadius_);
        painter.end();
        tintCoverage_ = coverage.convertToFormat(QImage::Format_Alpha8);
        tintCoverageRadius_ = tintCornerRadius_;
    }
    // Each pixel is the premultiplied tint scaled by the corner coverage, without a painter
    // (whose set-up alone would cost more than the pixels).
    if (roundedTint_.size() != size()) {
        // The buffer is reused across colour changes and needs no clearing, as the loop writes
        // every pixel.
        roundedTint_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    }
    // Scaling all four premultiplied channels alike keeps the pixel premultiplied, as the image
    // format demands. A tint of (200, 100, 0) with alpha 128 becomes (100, 50, 0, 128), and at
    // coverage 51 the pixel is (20, 10, 0, 25).
    const QRgb tint = qPremultiply(overlay.rgba());
    const int width = roundedTint_.width();
    for (int y = 0; y < roundedTint_.height(); ++y) {
        const uchar* coverage = tintCoverage_.constScanLine(y);
        auto* line = reinterpret_cast<QRgb*>(roundedTint_.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = coverage[x];
            line[x] = a == 255 ? tint
                               : qRgba(qRed(tint) * a / 255, qGreen(tint) * a / 255,
                                       qBlue(tint) * a / 255, qAlpha(tint) * a / 255);
        }
    }
    roundedTintCurrent_ = true;
    return roundedTint_;
}

void CPngButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    hovered_ = true;
    update();
    if (toolTipActive_ && !toolTipText_.isEmpty()) {
        toolTipTimer_.start();
    }
    // Emitted last, so that a directly connected slot already finds IsHovered() true.
    emit PointerEntered();
}

void CPngButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    // A pointer that leaves before the delay has passed gets no tooltip.
    toolTipTimer_.stop();
    if (QToolTip::isVisible() && QToolTip::text() == toolTipText_) {
        QToolTip::hideText();
    }
    update();
    emit PointerLeft();
}

bool CPngButton::event(QEvent* event) {
    // The tooltip follows the button's own delay, not the style's wake-up time.
    if (event->type() == QEvent::ToolTip) {
        // Reporting the event as handled keeps the base class from showing the text that
        // SetToolTipText also stored as the widget's tooltip.
        return true;
    }
    return QAbstractButton::event(event);
}

void CPngButton::ShowToolTip() {
    // The conditions are tested again because they may have changed since the timer was started.
    // The rectangle passed on lets Qt hide the tip once the pointer leaves the button.
    if (hovered_ && toolTipActive_ && !toolTipText_.isEmpty()) {
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTipText_, this, rect());
    }
}

} // namespace tesselix
