/*
 * Generates the small bitmaps of the lighting page: switches, direction and drawing tools, colour
 * chips and sliders. GenerateLightingBitmaps reads the size of each kind of control from the
 * SkinSource, has a picture function draw each state at that size, and saves the result under a
 * fixed name. Each picture function starts from PanelPicture and draws with a Canvas at the
 * origin, without the shift used for state faces. Controls of one kind share the size of a single
 * control, so they are expected to be equally large.
 */
#include "Canvas.h"
#include "Skins.h"

#include <string>

namespace tesselix::skingen {

namespace {

// The lighting controls draw these bitmaps over the lighting panel, each at the size of
// the control that shows it.
QImage PanelPicture(QSize size) {
    // Filled with the card colour, so the margins and rounded corners left by the drawing blend
    // into the panel.
    return NewPicture(size, colours::kCard);
}

QImage SwitchPicture(QSize size, bool on) {
    QImage image = PanelPicture(size);
    Canvas canvas(image);
    DrawSwitch(canvas, QRect(QPoint(0, 0), size), on);
    return image;
}

QImage ToolPicture(QSize size, Icon icon, bool pressed) {
    QImage image = PanelPicture(size);
    Canvas canvas(image);
    // The held state uses the Marked look and not Pressed, so an active tool is solid accent with
    // a dark icon.
    DrawIconButton(canvas, QRect(QPoint(0, 0), size), icon, pressed ? Look::Marked : Look::Normal,
                   true);
    return image;
}

QImage ColourChipPicture(QSize size, const QColor& colour, bool chosen) {
    QImage image = PanelPicture(size);
    Canvas canvas(image);
    const QRectF area = QRectF(0, 0, size.width(), size.height()).adjusted(3, 3, -3, -3);
    if (chosen) {
        canvas.FillRounded(area, 7, colour);
        // The ring lies 2 pixels outside the chip and is 2 wide, so it touches the chip and stops
        // 1 pixel short of the bitmap's edge. In a 30 pixel chip the colour runs from 3 to 27 and
        // the ring from 1 to 29.
        canvas.StrokeRounded(area.adjusted(-2, -2, 2, 2), 9, Qt::white, 2);
        DrawIcon(canvas, Icon::Check, QRectF(area.center() - QPointF(8, 8), QSizeF(16, 16)),
                 colours::kOnAccent, 2.2);
    } else {
        // A chip not chosen is dimmed towards the panel, its edge less than its fill, so it still
        // has a clear outline. A red of 229 becomes 138 in the fill and 188 in the edge.
        canvas.FillRounded(area, 7, Mix(colour, colours::kCard, 0.45));
        canvas.StrokeRounded(area, 7, Mix(colour, colours::kCard, 0.2));
    }
    return image;
}

// A five-stop slider with its thumb at `position`.
QImage SliderPicture(QSize size, int position) {
    constexpr int kStops = 5;
    QImage image = PanelPicture(size);
    Canvas canvas(image);
    const double left = 12;
    const double right = size.width() - 12.0;
    const double y = size.height() / 2.0;
    // `position` counts from 0 to 4. With a width of 124 the stops run from 12 to 112 in steps of
    // 25, and position 3 puts the thumb at 87. The margin of 12 leaves room for the thumb, which
    // reaches 7.5 + 1.25 = 8.75 pixels from its centre.
    const double step = (right - left) / (kStops - 1);
    const double thumb = left + step * position;
    canvas.FillRounded(QRectF(left - 2, y - 2, right - left + 4, 4), 2, QColor(0x2C, 0x32, 0x3C));
    // Covers the track up to the thumb, so the accent shows the part already passed. It must
    // follow the full track, which it overlaps.
    canvas.FillRounded(QRectF(left - 2, y - 2, thumb - left + 4, 4), 2, colours::kAccent);
    QPainter& p = canvas.Painter();
    for (int i = 0; i < kStops; ++i) {
        const double x = left + step * i;
        p.setPen(Qt::NoPen);
        p.setBrush(i <= position ? colours::kAccent : QColor(0x3A, 0x42, 0x4E));
        p.drawEllipse(QPointF(x, y), 3, 3);
    }
    // The thumb comes last, to hide the stop beneath it.
    p.setBrush(QColor(0xF2, 0xF5, 0xF7));
    p.setPen(QPen(colours::kAccent, 2.5));
    p.drawEllipse(QPointF(thumb, y), 7.5, 7.5);
    return image;
}

// `name` is the stem of the file names built for this direction.
struct DirectionRow {
    const char* name;
    Icon icon;
};

constexpr DirectionRow kDirections[] = {
    {"left", Icon::ArrowLeft}, {"right", Icon::ArrowRight}, {"up", Icon::ArrowUp},
    {"down", Icon::ArrowDown}, {"kuosan", Icon::Spread},    {"julong", Icon::Gather},
};

struct ColourChoiceRow {
    const char* name;
    QColor colour;
};

} // namespace

void GenerateLightingBitmaps(const SkinSource& source, SkinOutput& output) {
    const QSize lamp = source.Rect("CONTROL_DengStaPic").size();
    output.SaveBmp("dengup.bmp", SwitchPicture(lamp, false));
    output.SaveBmp("dengdown.bmp", SwitchPicture(lamp, true));

    const QSize toggle = source.Rect("CONTROL_HXsjsStaPic").size();
    output.SaveBmp("sjsup.bmp", SwitchPicture(toggle, false));
    output.SaveBmp("sjsdown.bmp", SwitchPicture(toggle, true));

    const QSize direction = source.Rect("CONTROL_BLFXLStaPic").size();
    for (const auto& row : kDirections) {
        const std::string name = row.name;
        // "kuosan" and "julong" name their released form without a suffix.
        const bool plain = name == "kuosan" || name == "julong";
        // "left" gives leftup.bmp and leftdown.bmp, while "kuosan" gives kuosan.bmp and
        // kuosandown.bmp.
        output.SaveBmp(name + (plain ? "" : "up") + ".bmp",
                       ToolPicture(direction, row.icon, false));
        output.SaveBmp(name + "down.bmp", ToolPicture(direction, row.icon, true));
    }

    const QSize chip = source.Rect("CONTROL_HONGPIC").size();
    const ColourChoiceRow choices[] = {{"hong", QColor(0xE5, 0x48, 0x4D)},
                                       {"huang", QColor(0xF2, 0xC1, 0x3D)},
                                       {"lv", QColor(0x3C, 0xC4, 0x6E)},
                                       {"lan", QColor(0x3D, 0x8B, 0xF2)}};
    for (const auto& choice : choices) {
        const std::string name = choice.name;
        // The plain name is the chip at rest and "ok" marks the chosen one, as in hong.bmp and
        // hongok.bmp.
        output.SaveBmp(name + ".bmp", ColourChipPicture(chip, choice.colour, false));
        output.SaveBmp(name + "ok.bmp", ColourChipPicture(chip, choice.colour, true));
    }

    // Slider faces: "0" to "4" for brightness, "5" to "9" for speed, by thumb position.
    const QSize brightness = source.Rect("CONTROL_LightSlider").size();
    const QSize speed = source.Rect("CONTROL_SpeedSlider").size();
    // The count must agree with kStops in SliderPicture and with the offset of 5 below, or the
    // speed names would run into the brightness names. Position 3 writes 3.bmp and 8.bmp.
    for (int position = 0; position < 5; ++position) {
        output.SaveBmp(std::to_string(position) + ".bmp", SliderPicture(brightness, position));
        output.SaveBmp(std::to_string(position + 5) + ".bmp", SliderPicture(speed, position));
    }

    const QSize pen = source.Rect("CONTROL_USERgjStaPic1").size();
    const QSize bucket = source.Rect("CONTROL_USERgjStaPic2").size();
    output.SaveBmp("user1up.bmp", ToolPicture(pen, Icon::Brush, false));
    output.SaveBmp("user1down.bmp", ToolPicture(pen, Icon::Brush, true));
    output.SaveBmp("user2up.bmp", ToolPicture(bucket, Icon::Bucket, false));
    output.SaveBmp("user2down.bmp", ToolPicture(bucket, Icon::Bucket, true));
}

} // namespace tesselix::skingen
