#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace tesselix::skingen {

// The look a control is drawn in on one state picture.
enum class Look { Normal, Hover, Pressed, Marked, Disabled };

// The one palette of the skin: calm dark surfaces and a single accent.
namespace colours {
inline const QColor kWindow{0x14, 0x17, 0x1C};
inline const QColor kWindowEdge{0x2A, 0x30, 0x39};
inline const QColor kDivider{0x22, 0x27, 0x2E};
inline const QColor kCard{0x1A, 0x1E, 0x24};
inline const QColor kCardEdge{0x26, 0x2B, 0x33};
inline const QColor kPlate{0x17, 0x1A, 0x1F};
inline const QColor kControl{0x23, 0x28, 0x30};
inline const QColor kControlEdge{0x30, 0x37, 0x42};
inline const QColor kControlHover{0x2B, 0x32, 0x3C};
inline const QColor kControlPressed{0x1B, 0x1F, 0x25};
inline const QColor kText{0xDC, 0xE3, 0xEA};
inline const QColor kTextDim{0x8C, 0x96, 0xA3};
inline const QColor kTextFaint{0x4C, 0x54, 0x5F};
inline const QColor kAccent{0x2E, 0xC4, 0xB6};
inline const QColor kAccentLight{0x8A, 0xEB, 0xE0};
inline const QColor kOnAccent{0x0E, 0x1A, 0x1A};
} // namespace colours

QColor Mix(const QColor& a, const QColor& b, double amountOfB);
QColor WithAlpha(QColor colour, int alpha);

// The skin's type face ("DejaVu Sans"), sized in pixels.
QFont SkinFont(double pixelSize, bool bold = false);
// Registers the faces from the system's font files, so that the pictures look the same
// wherever they are generated.
void LoadSkinFonts();

// An antialiased painter on a picture.
class Canvas {
public:
    explicit Canvas(QImage& image);

    QPainter& Painter() { return painter_; }

    void FillRounded(const QRectF& rect, double radius, const QColor& fill);
    void StrokeRounded(const QRectF& rect, double radius, const QColor& edge, double width = 1);
    void Line(QPointF from, QPointF to, const QColor& colour, double width = 1);
    // Text centred in `rect`, shrunk from `pixelSize` until it fits the width.
    void CentredText(const QRectF& rect, const QString& text, const QColor& colour,
                     double pixelSize, bool bold = false);
    void Text(const QRectF& rect, int flags, const QString& text, const QColor& colour,
              const QFont& font);

private:
    QPainter painter_;
};

// Icons drawn with strokes into a square, in the colour given.
enum class Icon {
    Close,
    Minimise,
    Help,
    Archive,
    Globe,
    Chat,
    Share,
    Plus,
    Minus,
    Trash,
    Folder,
    Eraser,
    Keyboard,
    Record,
    ToTop,
    Up,
    Down,
    ToBottom,
    ClearList,
    Profiles,
    Chevron,
    ChevronLeft,
    ChevronRight,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Spread,
    Gather,
    Brush,
    Bucket,
    Check,
    Key,
    Macro,
    Note,
};
void DrawIcon(Canvas& canvas, Icon icon, const QRectF& box, const QColor& colour,
              double strokeWidth = 1.7);

// Buttons cut their faces from state pictures one pixel up and to the left of their
// place; state pictures are drawn that much shifted so that each face meets the
// background around its button exactly.
enum class Picture { Background, StateFaces };
void PrepareFor(Canvas& canvas, Picture picture);

// The controls of the skin, each drawn to fill its rectangle in a look.
struct KeyLegend {
    QString main;
    // Shown above the main legend, smaller (the shifted symbol).
    QString upper;
    bool accent = false;
};
void DrawKeyCap(Canvas& canvas, const QRect& rect, const KeyLegend& legend, Look look);
void DrawPillButton(Canvas& canvas, const QRect& rect, Look look, double radius = 8);
void DrawIconButton(Canvas& canvas, const QRect& rect, Icon icon, Look look, bool framed);
// A segment of a segmented control whose container the chrome draws around the group.
void DrawSegment(Canvas& canvas, const QRect& rect, Look look);
void DrawSegmentGroup(Canvas& canvas, const QRect& group, int segments);

// A switch: a rounded track with a knob at the left (off) or the right (on).
void DrawSwitch(Canvas& canvas, const QRect& rect, bool on);
// The frame of a card: rounded, filled and edged.
void DrawCard(Canvas& canvas, const QRect& rect, const QColor& fill = colours::kCard);
// A frameless window's surface: rounded, edged, with a title bar line.
void DrawWindowChrome(Canvas& canvas, QSize size, int titleBarHeight);

} // namespace tesselix::skingen
