/*
 * Draws the skin's controls into images with QPainter: key caps, buttons, segments, switches,
 * cards, window chrome and line icons. Canvas wraps one painter and offers the basic fills,
 * strokes and fitted text; the Draw functions build on these and go to the painter directly for
 * gradients and ellipses. A Look is turned into a set of colours by ShadesOf for key caps and
 * ButtonShadesOf for buttons and segments, so the drawing code itself holds few state colours. The
 * painter's pen, brush and transform are shared by all callers of a Canvas, so most helpers set
 * the pen and brush they need, and PrepareFor must run before the first stroke.
 */
#include "Canvas.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace tesselix::skingen {

// Interpolates each channel, alpha included, in a straight line from `a` to `b`: 0 gives `a`, 1
// gives `b`. Keep the amount within 0 to 1, because nothing clamps the channels and QColor accepts
// only 0 to 255. With channels 40 and 140 and an amount of 0.25 the result is 40 + 100 * 0.25 =
// 65.
QColor Mix(const QColor& a, const QColor& b, double amountOfB) {
    const auto channel = [amountOfB](int x, int y) {
        return static_cast<int>(std::lround(x + (y - x) * amountOfB));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()), channel(a.alpha(), b.alpha()));
}

QColor WithAlpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

// Must run after the Qt GUI application object exists and before text is measured or drawn. A file
// that can't be loaded only makes addApplicationFont return -1, which is ignored here; the family
// name in SkinFont is then resolved against the installed fonts.
void LoadSkinFonts() {
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"}) {
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    }
}

QFont SkinFont(double pixelSize, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Qt takes whole pixel sizes only and rejects sizes of zero or less, hence the rounding and
    // the floor of 1. Halves round up, so 10.5 becomes 11, and neighbouring half steps can give
    // the same font: 12 and 11.5 both give 12.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStretch(QFont::Unstretched);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The painter keeps a pointer to the image, so the image must outlive the Canvas. Declaring the
// image first in a scope ensures that, since locals are destroyed in reverse order.
Canvas::Canvas(QImage& image) : painter_(&image) {
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
}

void Canvas::FillRounded(const QRectF& rect, double radius, const QColor& fill) {
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(fill);
    painter_.drawRoundedRect(rect, radius, radius);
}

void Canvas::StrokeRounded(const QRectF& rect, double radius, const QColor& edge, double width) {
    painter_.setPen(QPen(edge, width));
    painter_.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so half of the stroke would fall outside `rect`. Moving the
    // path inwards by half the width keeps the whole edge inside: a width of 2 insets the path by
    // 1. The radius is not reduced along with it.
    const double half = width / 2;
    painter_.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
}

void Canvas::Line(QPointF from, QPointF to, const QColor& colour, double width) {
    // The round caps extend the line by half its width beyond each end point.
    painter_.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    painter_.drawLine(from, to);
}

void Canvas::CentredText(const QRectF& rect, const QString& text, const QColor& colour,
                         double pixelSize, bool bold) {
    // Too wide a text is first narrowed a little, then set smaller: small legends stay
    // legible where a smaller size alone would blur them.
    constexpr double kNarrowest = 0.74;
    // The floor applies to shrinking only: a text that starts at 8 or less keeps its size and can
    // only be narrowed.
    constexpr double kSmallest = 8;
    QFont font = SkinFont(pixelSize, bold);
    double width = QFontMetricsF(font).horizontalAdvance(text);
    // Shrinks only while the text would overflow even at the strongest narrowing. In a rectangle
    // 40 wide, a text 50 wide passes at once, as 50 * 0.74 = 37; a text 60 wide needs 44.4 and is
    // set smaller. The width is measured again after each step because it doesn't scale exactly
    // with the rounded pixel size.
    while (pixelSize > kSmallest && width * kNarrowest > rect.width()) {
        pixelSize -= 0.5;
        font = SkinFont(pixelSize, bold);
        width = QFontMetricsF(font).horizontalAdvance(text);
    }
    // Narrows just as far as needed: 50 in a width of 40 gives 0.8. A text still too wide at the
    // smallest size is held at 0.74 and runs over the rectangle on both sides. Empty text has no
    // width and stays at 1.
    const double narrowing = width > rect.width() ? std::max(kNarrowest, rect.width() / width) : 1;
    painter_.save();
    // The origin moves to the centre before scaling, so the text is squeezed towards its own
    // middle and doesn't drift sideways.
    painter_.translate(rect.center());
    painter_.scale(narrowing, 1);
    // The layout rectangle is widened by the inverse of the scale, so on the picture it covers
    // `rect` again: 40 / 0.8 = 50 units, which are drawn 40 wide.
    const QRectF centred(-rect.width() / narrowing / 2, -rect.height() / 2,
                         rect.width() / narrowing, rect.height());
    Text(centred, Qt::AlignCenter, text, colour, font);
    painter_.restore();
}

void Canvas::Text(const QRectF& rect, int flags, const QString& text, const QColor& colour,
                  const QFont& font) {
    painter_.setFont(font);
    painter_.setPen(colour);
    painter_.drawText(rect, flags, text);
}

namespace {

// Icons are drawn on a 24 x 24 grid scaled into their box.
class IconPen {
public:
    // Saves the painter state here and restores it in the destructor, so an icon leaves no
    // transform, pen or brush behind for the next drawing call. While an IconPen lives, all
    // coordinates given to the painter are grid units.
    IconPen(Canvas& canvas, const QRectF& box, const QColor& colour, double width)
        : painter_(canvas.Painter()), colour_(colour) {
        painter_.save();
        // In a box that isn't square the icon takes the shorter side and is centred along the
        // longer one.
        const double side = std::min(box.width(), box.height());
        painter_.translate(box.center().x() - side / 2, box.center().y() - side / 2);
        painter_.scale(side / 24.0, side / 24.0);
        // The side cancels out, leaving `width` * 1.5 grid units, which the scale turns into
        // `width` * side / 16 pixels. The stroke width is therefore exact for a 16 pixel box and
        // grows with the icon: 1.7 gives 1.7 pixels at 16 and 3.4 at 32.
        painter_.setPen(QPen(colour, width * 24.0 / side * (side / 16.0), Qt::SolidLine,
                             Qt::RoundCap, Qt::RoundJoin));
        painter_.setBrush(Qt::NoBrush);
    }
    ~IconPen() { painter_.restore(); }

    QPainter& P() { return painter_; }
    // Changes the brush only; shapes keep their stroked outline unless the pen is also removed.
    void Fill() { painter_.setBrush(colour_); }
    void Line(double x1, double y1, double x2, double y2) {
        painter_.drawLine(QPointF(x1, y1), QPointF(x2, y2));
    }
    // Neither closes nor fills the shape. A closed outline must repeat its first point at the end,
    // as the folder and the eraser do.
    void Polyline(std::initializer_list<QPointF> points) {
        painter_.drawPolyline(points.begin(), static_cast<int>(points.size()));
    }

private:
    QPainter& painter_;
    QColor colour_;
};

} // namespace

void DrawIcon(Canvas& canvas, Icon icon, const QRectF& box, const QColor& colour,
              double strokeWidth) {
    // This object must stay alive for the whole switch, since its destructor takes the grid
    // transform away again. The switch has no default, so an Icon value without a case draws
    // nothing.
    IconPen pen(canvas, box, colour, strokeWidth);
    QPainter& p = pen.P();
    switch (icon) {
    case Icon::Close:
        pen.Line(6, 6, 18, 18);
        pen.Line(18, 6, 6, 18);
        break;
    case Icon::Minimise:
        pen.Line(6, 12, 18, 12);
        break;
    case Icon::Help: {
        QPainterPath hook;
        hook.moveTo(8.5, 9);
        hook.cubicTo(8.5, 5, 15.5, 5, 15.5, 9);
        hook.cubicTo(15.5, 12, 12, 12, 12, 15);
        p.drawPath(hook);
        // The dot is filled and loses its outline, which would otherwise make it larger than its
        // radius of 1.4. The pen can be dropped only now that the hook has been stroked.
        pen.Fill();
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 19), 1.4, 1.4);
        break;
    }
    case Icon::Archive:
        p.drawRoundedRect(QRectF(4, 5, 16, 5), 1.5, 1.5);
        pen.Polyline({{5.5, 10}, {5.5, 19}, {18.5, 19}, {18.5, 10}});
        pen.Line(10, 14, 14, 14);
        break;
    case Icon::Globe:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawEllipse(QPointF(12, 12), 3.5, 8);
        pen.Line(4, 12, 20, 12);
        break;
    case Icon::Chat: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(4, 5, 16, 11), 3, 3);
        p.drawPath(bubble);
        pen.Polyline({{8, 16}, {7.5, 20}, {12, 16}});
        break;
    }
    case Icon::Share:
        p.drawEllipse(QPointF(7, 12), 2.3, 2.3);
        p.drawEllipse(QPointF(17, 6.5), 2.3, 2.3);
        p.drawEllipse(QPointF(17, 17.5), 2.3, 2.3);
        pen.Line(9, 11, 15, 7.5);
        pen.Line(9, 13, 15, 16.5);
        break;
    case Icon::Plus:
        pen.Line(12, 6, 12, 18);
        pen.Line(6, 12, 18, 12);
        break;
    case Icon::Minus:
        pen.Line(6, 12, 18, 12);
        break;
    case Icon::Trash:
        pen.Line(5, 7, 19, 7);
        pen.Polyline({{9.5, 7}, {10, 4.5}, {14, 4.5}, {14.5, 7}});
        pen.Polyline({{6.5, 7}, {7.5, 19.5}, {16.5, 19.5}, {17.5, 7}});
        pen.Line(10.5, 10.5, 10.5, 16);
        pen.Line(13.5, 10.5, 13.5, 16);
        break;
    case Icon::Folder:
        pen.Polyline({{4, 18}, {4, 6}, {9.5, 6}, {11.5, 8.5}, {20, 8.5}, {20, 18}, {4, 18}});
        pen.Line(4, 11, 20, 11);
        break;
    case Icon::Eraser:
        pen.Polyline({{9, 19}, {4.5, 14.5}, {13, 6}, {19.5, 12.5}, {13, 19}, {9, 19}});
        pen.Line(8.5, 10.5, 15, 17);
        pen.Line(13, 19, 20, 19);
        break;
    case Icon::Keyboard:
        p.drawRoundedRect(QRectF(3, 6.5, 18, 11), 2, 2);
        for (double x : {6.5, 10.0, 13.5, 17.0}) {
            // A line of almost no length is drawn as a round dot as wide as the pen, thanks to the
            // round caps. Each dot is one key of the upper row.
            pen.Line(x, 10, x + 0.01, 10);
        }
        pen.Line(8, 14, 16, 14);
        break;
    case Icon::Record:
        pen.Fill();
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 12), 5, 5);
        break;
    case Icon::ToTop:
        pen.Line(6, 5, 18, 5);
        pen.Polyline({{7, 13}, {12, 8}, {17, 13}});
        pen.Line(12, 8, 12, 19);
        break;
    case Icon::Up:
        pen.Polyline({{7, 11}, {12, 6}, {17, 11}});
        pen.Line(12, 6, 12, 18);
        break;
    case Icon::Down:
        pen.Polyline({{7, 13}, {12, 18}, {17, 13}});
        pen.Line(12, 6, 12, 18);
        break;
    case Icon::ToBottom:
        pen.Line(6, 19, 18, 19);
        pen.Polyline({{7, 11}, {12, 16}, {17, 11}});
        pen.Line(12, 5, 12, 16);
        break;
    case Icon::ClearList:
        pen.Line(4, 7, 14, 7);
        pen.Line(4, 12, 11, 12);
        pen.Line(4, 17, 11, 17);
        pen.Line(14.5, 12.5, 19.5, 17.5);
        pen.Line(19.5, 12.5, 14.5, 17.5);
        break;
    case Icon::Profiles:
        pen.Polyline({{12, 4}, {20, 8}, {12, 12}, {4, 8}, {12, 4}});
        pen.Polyline({{4, 12}, {12, 16}, {20, 12}});
        pen.Polyline({{4, 16}, {12, 20}, {20, 16}});
        break;
    case Icon::Chevron:
        pen.Polyline({{7, 10}, {12, 15}, {17, 10}});
        break;
    case Icon::ChevronLeft:
        pen.Polyline({{14.5, 6}, {8.5, 12}, {14.5, 18}});
        break;
    case Icon::ChevronRight:
        pen.Polyline({{9.5, 6}, {15.5, 12}, {9.5, 18}});
        break;
    case Icon::ArrowLeft:
        pen.Line(5, 12, 19, 12);
        pen.Polyline({{10, 7}, {5, 12}, {10, 17}});
        break;
    case Icon::ArrowRight:
        pen.Line(5, 12, 19, 12);
        pen.Polyline({{14, 7}, {19, 12}, {14, 17}});
        break;
    case Icon::ArrowUp:
        pen.Line(12, 5, 12, 19);
        pen.Polyline({{7, 10}, {12, 5}, {17, 10}});
        break;
    case Icon::ArrowDown:
        pen.Line(12, 5, 12, 19);
        pen.Polyline({{7, 14}, {12, 19}, {17, 14}});
        break;
    case Icon::Spread:
        // The heads of this icon point outwards, with tips at 2.5 and 21.5. Gather uses the same
        // head height but turns them inwards, with tips at 9.5 and 14.5 on either side of the
        // middle.
        pen.Line(3, 12, 10, 12);
        pen.Polyline({{6, 8.5}, {2.5, 12}, {6, 15.5}});
        pen.Line(14, 12, 21, 12);
        pen.Polyline({{18, 8.5}, {21.5, 12}, {18, 15.5}});
        break;
    case Icon::Gather:
        pen.Line(2.5, 12, 9.5, 12);
        pen.Polyline({{6, 8.5}, {9.5, 12}, {6, 15.5}});
        pen.Line(14.5, 12, 21.5, 12);
        pen.Polyline({{18, 8.5}, {14.5, 12}, {18, 15.5}});
        break;
    case Icon::Brush:
        // A pencil lying from bottom left to top right.
        pen.Polyline({{5, 19}, {6, 15}, {16, 5}, {19, 8}, {9, 18}, {5, 19}});
        pen.Line(14, 7, 17, 10);
        break;
    case Icon::Bucket: {
        // A drop of colour: the base colour that fills every key.
        QPainterPath drop;
        drop.moveTo(12, 4);
        // The first control point coincides with the start, and the last curve ends the same way,
        // which gives the drop a pointed tip instead of a round top.
        drop.cubicTo(12, 4, 6, 11, 6, 14.5);
        drop.cubicTo(6, 18, 8.7, 20.5, 12, 20.5);
        drop.cubicTo(15.3, 20.5, 18, 18, 18, 14.5);
        drop.cubicTo(18, 11, 12, 4, 12, 4);
        p.drawPath(drop);
        break;
    }
    case Icon::Check:
        pen.Polyline({{6, 12.5}, {10.5, 17}, {18, 7.5}});
        break;
    case Icon::Key:
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 3.5, 3.5);
        p.drawRoundedRect(QRectF(7, 6.5, 10, 9.5), 2, 2);
        break;
    case Icon::Macro:
        pen.Fill();
        // The pen is still set, so the bullet is both filled and outlined and comes out half a
        // stroke larger than its radius.
        p.drawEllipse(QPointF(7, 8), 2.2, 2.2);
        p.setBrush(Qt::NoBrush);
        pen.Line(12, 8, 20, 8);
        pen.Line(5, 13, 20, 13);
        pen.Line(5, 18, 15, 18);
        break;
    case Icon::Note:
        pen.Line(10, 17, 10, 5);
        pen.Line(10, 5, 19, 3.5);
        pen.Line(19, 3.5, 19, 15);
        pen.Fill();
        // The heads reach just past the stems: 7.5 + 2.6 = 10.1 against the stem at 10, and 16.5 +
        // 2.6 = 19.1 against the stem at 19. Moving one without the other would open a gap.
        p.drawEllipse(QPointF(7.5, 17.5), 2.6, 2.1);
        p.drawEllipse(QPointF(16.5, 15.5), 2.6, 2.1);
        break;
    }
}

// Shifts everything drawn afterwards, so a face at (100, 40) lands at (99, 39). Later save and
// restore pairs nest inside the shift and keep it. A background picture stays unshifted.
void PrepareFor(Canvas& canvas, Picture picture) {
    if (picture == Picture::StateFaces) {
        canvas.Painter().translate(-1, -1);
    }
}

namespace {

// Colours of one key cap in one look. `skirt` is the base that shows around the raised face,
// `upper` colours the smaller legend above the main one, and `sink` is how many pixels the top of
// the face moves down.
struct CapShades {
    QColor top;
    QColor bottom;
    QColor edge;
    QColor skirt;
    QColor legend;
    QColor upper;
    double sink;
};

CapShades ShadesOf(Look look, bool accentLegend) {
    using namespace colours;
    // Used by the Normal look only; the other looks set their own legend colour, so an accent
    // legend loses its accent there.
    const QColor legend = accentLegend ? kAccent : QColor(0xD6, 0xDD, 0xE5);
    switch (look) {
    case Look::Hover:
        return {QColor(0x3A, 0x42, 0x4F),
                QColor(0x32, 0x39, 0x45),
                WithAlpha(kAccent, 200),
                QColor(0x1F, 0x24, 0x2B),
                Qt::white,
                QColor(0xB8, 0xC1, 0xCC),
                0};
    case Look::Pressed:
        return {QColor(0x24, 0x29, 0x31),
                QColor(0x22, 0x27, 0x2E),
                kAccent,
                QColor(0x1A, 0x1E, 0x24),
                kAccentLight,
                Mix(kAccentLight, kTextDim, 0.4),
                2};
    case Look::Marked:
        // Tints the Normal surface with the accent rather than using a separate colour. The top
        // goes from (48, 55, 67) to (47, 94, 99), so a change to the Normal colours below should
        // be repeated here.
        return {Mix(QColor(0x30, 0x37, 0x43), kAccent, 0.28),
                Mix(QColor(0x2A, 0x30, 0x39), kAccent, 0.22),
                kAccent,
                Mix(QColor(0x1C, 0x20, 0x26), kAccent, 0.18),
                Qt::white,
                QColor(0xC6, 0xF2, 0xEC),
                0};
    case Look::Disabled:
        return {QColor(0x23, 0x27, 0x2E),
                QColor(0x21, 0x25, 0x2B),
                QColor(0x2B, 0x30, 0x37),
                QColor(0x1A, 0x1D, 0x22),
                kTextFaint,
                kTextFaint,
                0};
    case Look::Normal:
        break;
    }
    return {QColor(0x30, 0x37, 0x43),
            QColor(0x2A, 0x30, 0x39),
            QColor(0x3B, 0x43, 0x4F),
            QColor(0x1C, 0x20, 0x26),
            legend,
            kTextDim,
            0};
}

} // namespace

// Paints from the bottom up: skirt, face, edges, then legends. Each layer covers part of the one
// before, so the order matters.
void DrawKeyCap(Canvas& canvas, const QRect& rect, const KeyLegend& legend, Look look) {
    const CapShades shades = ShadesOf(look, legend.accent);
    QPainter& p = canvas.Painter();
    const QRectF outer(rect);
    canvas.FillRounded(outer, 5, shades.skirt);

    const double sink = shades.sink;
    // Leaves 2 pixels of skirt at the sides, 1 above and 4 below, which makes the cap look raised.
    // When pressed, the sink of 2 changes the insets to 3 and 3: in a cap 40 high the face moves
    // from 1..36 to 3..37, so less skirt shows below it.
    const QRectF top = outer.adjusted(2, 1 + sink, -2, -4 + sink / 2);
    QLinearGradient surface(top.topLeft(), top.bottomLeft());
    surface.setColorAt(0, shades.top);
    surface.setColorAt(1, shades.bottom);
    // Drawn directly because FillRounded takes a plain colour and not a gradient.
    p.setPen(Qt::NoPen);
    p.setBrush(surface);
    p.drawRoundedRect(top, 4, 4);
    canvas.StrokeRounded(top, 4, shades.edge, look == Look::Normal ? 1 : 1.3);
    if (look == Look::Marked) {
        canvas.StrokeRounded(outer, 5, colours::kAccent, 2);
    }

    const QRectF text = top.adjusted(1, 1, -1, -1);
    // A lone character such as "A" is set bold at 14; longer names such as "Esc" are set regular
    // at 10. With an upper legend this flag is false and unused.
    const bool letter = legend.main.size() == 1 && legend.upper.isEmpty();
    if (legend.upper.isEmpty()) {
        canvas.CentredText(text, legend.main, shades.legend, letter ? 14 : 10, letter);
    } else {
        // The halves overlap by 2 pixels, since the upper starts 1 below the top and the lower 1
        // above the middle. This draws the two legends closer together than an even split would.
        const QRectF upperHalf(text.left(), text.top() + 1, text.width(), text.height() / 2);
        const QRectF lowerHalf(text.left(), text.center().y() - 1, text.width(), text.height() / 2);
        canvas.CentredText(upperHalf, legend.upper, shades.upper, 10.5);
        canvas.CentredText(lowerHalf, legend.main, shades.legend, 12.5, true);
    }
}

namespace {

struct ButtonShades {
    QColor fill;
    QColor edge;
};

// Shared by pill buttons and segments, so a change here shows in both. Marked has the same colour
// for fill and edge, which is why a segment can leave its edge out.
ButtonShades ButtonShadesOf(Look look) {
    using namespace colours;
    switch (look) {
    case Look::Hover:
        return {kControlHover, WithAlpha(kAccent, 170)};
    case Look::Pressed:
        return {kControlPressed, kAccent};
    case Look::Marked:
        return {kAccent, kAccent};
    case Look::Disabled:
        return {QColor(0x1C, 0x20, 0x26), QColor(0x25, 0x2A, 0x31)};
    case Look::Normal:
        break;
    }
    return {kControl, kControlEdge};
}

} // namespace

void DrawPillButton(Canvas& canvas, const QRect& rect, Look look, double radius) {
    const ButtonShades shades = ButtonShadesOf(look);
    // Keeps a margin of 1 pixel inside the rectangle, where the background shows: a 30 x 30 button
    // gets a 28 x 28 face.
    const QRectF area = QRectF(rect).adjusted(1, 1, -1, -1);
    canvas.FillRounded(area, radius, shades.fill);
    canvas.StrokeRounded(area, radius, shades.edge);
}

void DrawIconButton(Canvas& canvas, const QRect& rect, Icon icon, Look look, bool framed) {
    using namespace colours;
    QColor ink = kTextDim;
    // An unframed button in the Normal look is just its icon on the background; its face appears
    // once the look changes.
    if (framed || look != Look::Normal) {
        DrawPillButton(canvas, rect, look == Look::Normal && !framed ? Look::Normal : look, 7);
    }
    switch (look) {
    case Look::Hover:
        ink = Qt::white;
        break;
    case Look::Pressed:
        ink = kAccentLight;
        break;
    case Look::Marked:
        // The Marked face is solid accent, so the icon switches to the dark ink to stay readable.
        ink = kOnAccent;
        break;
    case Look::Disabled:
        ink = kTextFaint;
        break;
    case Look::Normal:
        ink = framed ? kText : kTextDim;
        break;
    }
    const double side = std::min(rect.width(), rect.height()) * 0.62;
    // QRect::center() is a whole pixel, and adding 0.5 moves to the middle of that pixel. A width
    // of 21 starting at 0 gives 10 and then 10.5, its exact centre.
    const QRectF box(QPointF(rect.center()) + QPointF(0.5, 0.5) - QPointF(side / 2, side / 2),
                     QSizeF(side, side));
    DrawIcon(canvas, icon, box, ink);
}

void DrawSegmentGroup(Canvas& canvas, const QRect& group, int segments) {
    const QRectF area = QRectF(group).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.FillRounded(area, 9, colours::kControl);
    canvas.StrokeRounded(area, 9, colours::kControlEdge);
    // Dividers are spaced by a fractional width and drawn between segments only: 4 segments in 400
    // pixels give lines at 100, 200 and 300, and a single segment gives none.
    const double width = group.width() / static_cast<double>(segments);
    for (int i = 1; i < segments; ++i) {
        const double x = group.left() + i * width;
        // QRect::bottom() is the last row inside the rectangle, one less than top plus height.
        // With 9 above and 8 below, both gaps are therefore 9 pixels: a group 40 high has lines
        // from 9 to 31.
        canvas.Line({x, group.top() + 9.0}, {x, group.bottom() - 8.0}, colours::kControlEdge);
    }
}

void DrawSegment(Canvas& canvas, const QRect& rect, Look look) {
    // A segment at rest paints nothing and lets the group's container show through, so
    // DrawSegmentGroup must be called first.
    if (look == Look::Normal) {
        return;
    }
    const ButtonShades shades = ButtonShadesOf(look);
    const QRectF area = QRectF(rect).adjusted(3, 3, -3, -3);
    canvas.FillRounded(area, 6, shades.fill);
    if (look != Look::Marked) {
        canvas.StrokeRounded(area, 6, shades.edge);
    }
}

void DrawSwitch(Canvas& canvas, const QRect& rect, bool on) {
    using namespace colours;
    // The track is at most 22 high and twice as long as it is high. A 60 x 30 rectangle gives 44 x
    // 22, with a knob of 16 and a margin of 3 around it. The rectangle must be more than 12 high,
    // or no knob is left.
    const double height = std::min(rect.height() - 6.0, 22.0);
    const double width = std::min(rect.width() - 4.0, height * 2.0);
    const QRectF track(rect.center().x() + 0.5 - width / 2, rect.center().y() + 0.5 - height / 2,
                       width, height);
    canvas.FillRounded(track, height / 2, on ? kAccent : QColor(0x2A, 0x30, 0x39));
    if (!on) {
        canvas.StrokeRounded(track, height / 2, kControlEdge);
    }
    const double knob = height - 6;
    // QRectF::right() is the true edge, so both ends get the same margin of 3 without a
    // correction.
    const double x = on ? track.right() - 3 - knob : track.left() + 3;
    canvas.Painter().setPen(Qt::NoPen);
    canvas.Painter().setBrush(on ? QColor(Qt::white) : QColor(0x8C, 0x96, 0xA3));
    canvas.Painter().drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

void DrawCard(Canvas& canvas, const QRect& rect, const QColor& fill) {
    const QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.FillRounded(area, 10, fill);
    canvas.StrokeRounded(area, 10, colours::kCardEdge);
}

void DrawWindowChrome(Canvas& canvas, QSize size, int titleBarHeight) {
    using namespace colours;
    QPainter& p = canvas.Painter();
    // Fills the full rectangle, corners included; only the edge stroked at the end is rounded.
    // That edge comes last so that the title gradient doesn't cover it.
    p.fillRect(QRect(QPoint(0, 0), size), kWindow);
    QLinearGradient title(0, 0, 0, titleBarHeight);
    title.setColorAt(0, QColor(0x19, 0x1D, 0x23));
    // The gradient ends in the window colour, so the title bar merges into the surface below
    // without a visible step.
    title.setColorAt(1, kWindow);
    p.fillRect(QRect(0, 0, size.width(), titleBarHeight), title);
    // The half pixel puts the line in the middle of a pixel row, so it stays one row sharp: a
    // title bar 40 high has its line in row 39.
    canvas.Line({12.0, titleBarHeight - 0.5}, {size.width() - 12.0, titleBarHeight - 0.5},
                kDivider);
    canvas.StrokeRounded(QRectF(0, 0, size.width(), size.height()), 12, kWindowEdge);
}

} // namespace tesselix::skingen
