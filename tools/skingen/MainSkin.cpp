/*
 * Draws the main window's pictures, each as a full window-sized image, so that a control has the
 * same rectangle in the background and in its state pictures. GeometryOf first derives the card
 * and group areas from the layout; RenderMainPicture then paints the chrome, the image buttons and
 * the key caps, in that order because later drawing covers earlier drawing. LookOn decides per
 * control which look a given picture shows. GenerateMainSkin runs this for the background and each
 * state row, then writes the arrow sheet, the mask and the layout copy. Layout problems collect in
 * the source and do not stop the drawing.
 */
#include "Canvas.h"
#include "KeyLegends.h"
#include "Skins.h"
#include "core/text/SkinLayouts.h"

#include <QPainterPath>
#include <array>
#include <cmath>
#include <string>

namespace tesselix::skingen {

namespace {

static_assert(std::size(kKeyLegends) == 105, "one legend per key button");

// What one state picture of the main window is: the picture its faces are cut from, or
// one of the pictures with a look of its own.
enum class MainPictureKind { Background, Face, TwoStateOff, TwoStateOn };

// LookOn compares the letter with a control's faces for the Face kind only; the other kinds are
// decided before the letter is read.
struct MainPictureRow {
    std::string_view name;
    MainPictureKind kind;
    MainPicture letter;
};

// Kept apart from the table below because its file name comes from the layout's SCREEN value
// "Main", not from the row.
constexpr MainPictureRow kBackgroundPicture{"", MainPictureKind::Background, MainPicture::N};
constexpr MainPictureRow kMainPictures[] = {
    {kMainNormalPicture, MainPictureKind::Face, MainPicture::N},
    {kMainOverPicture, MainPictureKind::Face, MainPicture::H},
    {kMainDownPicture, MainPictureKind::Face, MainPicture::P},
    {kMainDisablePicture, MainPictureKind::Face, MainPicture::D},
    {kMainColor0Picture, MainPictureKind::TwoStateOff, MainPicture::N},
    {kMainColor1Picture, MainPictureKind::TwoStateOn, MainPicture::N},
};

// The look a control shows on a picture: the state whose face the control cuts from
// that picture. A picture that is also the normal face shows the normal look.
Look LookOn(const MainFaces& faces, const MainPictureRow& picture) {
    // The enum cases that need no letter return here. Face leaves the switch and goes on to the
    // search below.
    switch (picture.kind) {
    case MainPictureKind::Background:
    case MainPictureKind::TwoStateOff:
        return Look::Normal;
    case MainPictureKind::TwoStateOn:
        // The on picture marks each control except those with the static faces, which have no
        // second state to show and so keep the normal look.
        return faces == main_faces::kStatic ? Look::Normal : Look::Marked;
    case MainPictureKind::Face:
        break;
    }
    // Slot 0 is the normal face and is tested first, so a control that reuses one letter for
    // normal and another state gets the normal look on that picture.
    if (faces[0] == picture.letter) {
        return Look::Normal;
    }
    // Slot i of the faces takes entry i - 1 here: slot 1 is hover, slot 4 is marked. MainFaces may
    // therefore hold at most five entries; a longer one needs a longer table.
    constexpr std::array<Look, 4> kStateLooks{Look::Hover, Look::Pressed, Look::Disabled,
                                              Look::Marked};
    // The first matching slot wins when a letter is repeated. With N in slot 0 and P in slots 1
    // and 2, the P picture shows the hover look, not the pressed one.
    for (std::size_t i = 1; i < faces.size(); ++i) {
        if (faces[i] == picture.letter) {
            return kStateLooks[i - 1];
        }
    }
    // A control that has no face on this picture is still drawn, in its normal look, so the
    // picture has no hole at its place.
    return Look::Normal;
}

// Hover and pressed have their own colours; the disabled and marked looks fall through to the
// normal ones.
void DrawLogo(Canvas& canvas, const QRect& rect, Look look) {
    using namespace colours;
    const QColor mark = look == Look::Hover     ? kAccentLight
                        : look == Look::Pressed ? Mix(kAccent, kWindow, 0.3)
                                                : kAccent;
    const QColor word = look == Look::Hover     ? QColor(Qt::white)
                        : look == Look::Pressed ? kTextDim
                                                : QColor(0xE6, 0xEB, 0xF0);
    // Three hexagonal tiles meeting at a point: the tessellation the name is made of.
    QPainter& p = canvas.Painter();
    // QRect::center() gives a whole pixel, and the added half moves the point to the middle of
    // that pixel's height. The tiles reach about 25 units from the left edge, which leaves a gap
    // before the word at 34.
    const QPointF centre(rect.left() + 14, rect.center().y() + 0.5);
    const double size = 6.2;
    const auto hexagon = [&](QPointF at, const QColor& fill) {
        QPainterPath path;
        for (int i = 0; i < 6; ++i) {
            // Starting at -30 degrees puts corners at the top and bottom and makes the left and
            // right sides vertical, so the two upper tiles stand side by side with parallel edges.
            const double angle = M_PI / 180 * (60 * i - 30);
            const QPointF corner = at + QPointF(size * std::cos(angle), size * std::sin(angle));
            i == 0 ? path.moveTo(corner) : path.lineTo(corner);
        }
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawPath(path);
    };
    // Half a tile's width is 6.2 * 0.866 = 5.37. Adding 0.6 on each side leaves a gap of 1.2
    // between the upper tiles. The third tile sits 1.53 * size lower, slightly more than the 1.5
    // at which the rows would touch.
    const double dx = size * std::sqrt(3.0) / 2 + 0.6;
    hexagon(centre + QPointF(-dx, -size * 0.75), mark);
    hexagon(centre + QPointF(dx, -size * 0.75), Mix(mark, kWindow, 0.35));
    hexagon(centre + QPointF(0, size * 0.78), Mix(mark, kWindow, 0.6));

    QFont font = SkinFont(15, true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    canvas.Text(QRectF(rect).adjusted(34, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QStringLiteral("TESSELIX"), word, font);
}

// A two-letter indicator (bank A/B, flip group F/D): the first letter is lit in the normal
// look, the second in the marked one.
void DrawPairIndicator(Canvas& canvas, const QRect& rect, const QString& first,
                       const QString& second, Look look) {
    using namespace colours;
    // The half-unit inset puts the outline's path on pixel centres. A corner radius of half the
    // height then gives fully round ends.
    const QRectF area = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    canvas.FillRounded(area, area.height() / 2, kControlPressed);
    canvas.StrokeRounded(area, area.height() / 2, kControlEdge);
    // Only the marked look lights the second letter; hover, pressed and disabled light the first
    // one, as normal does.
    const bool secondLit = look == Look::Marked;
    const QRectF left(area.left(), area.top(), area.width() / 2, area.height());
    const QRectF right(area.center().x(), area.top(), area.width() / 2, area.height());
    const QRectF lit = (secondLit ? right : left).adjusted(2.5, 2.5, -2.5, -2.5);
    canvas.FillRounded(lit, lit.height() / 2, WithAlpha(kAccent, 60));
    canvas.CentredText(left, first, secondLit ? kTextDim : kAccentLight, 11, true);
    canvas.CentredText(right, second, secondLit ? kAccentLight : kTextDim, 11, true);
}

// The last field is false for these legends, while the Fn and G key caps pass true.
KeyLegend LegendOf(const KeyLegendRow& row) {
    return {QString::fromUtf8(row.main), QString::fromUtf8(row.upper), false};
}

// Title bar commands are icons without a pill and return early. Any other key gets a pill, so a
// key not known here still shows as an empty button rather than as nothing.
void DrawCommand(Canvas& canvas, std::string_view key, const QRect& rect, Look look) {
    struct IconRow {
        std::string_view key;
        Icon icon;
    };
    constexpr IconRow kTitleIcons[] = {
        {"CONTROL_MENU", Icon::Archive},
        {"CONTROL_HELP", Icon::Help},
        {"CONTROL_MINIMIZE", Icon::Minimise},
        {"CONTROL_CLOSE", Icon::Close},
    };
    for (const auto& row : kTitleIcons) {
        if (row.key == key) {
            DrawIconButton(canvas, rect, row.icon, look, false);
            return;
        }
    }
    DrawPillButton(canvas, rect, look);
    if (key == "FUNC_PROFILES") {
        // Room for the profile name between the icon and the chevron.
        const QColor ink = look == Look::Normal ? colours::kAccent : colours::kAccentLight;
        DrawIcon(canvas, Icon::Profiles, QRectF(rect.left() + 10, rect.top() + 9, 18, 18), ink);
        // right() is the last column inside the rectangle. With left 0 and width 100 it is 99, so
        // the chevron spans 74 to 90 and leaves 10 units, the same margin as the icon has on the
        // left.
        DrawIcon(canvas, Icon::Chevron, QRectF(rect.right() - 25, rect.top() + 10, 16, 16),
                 colours::kTextDim);
    }
}

// Picks the drawing by key. The tests run in order and the last branch takes whatever is left, so
// a new key that needs its own look must be tested before it.
void DrawImageButton(Canvas& canvas, const SkinImageButton& button, const QRect& rect, Look look) {
    const std::string_view key = button.key;
    if (key == "ZOVRIA_LINK") {
        DrawLogo(canvas, rect, look);
    } else if (key == "ZOVRIA_VER" || key == "LOCK_CAPS" || key == "LOCK_NUM" ||
               key == "LOCK_SCROLL") {
        // The window does not read the desktop's lock states, so it shows no lock lamps.
        return;
    } else if (key == "LOCK_AB") {
        DrawPairIndicator(canvas, rect, QStringLiteral("A"), QStringLiteral("B"), look);
    } else if (key == "FLIP_0") {
        DrawPairIndicator(canvas, rect, QStringLiteral("F"), QStringLiteral("D"), look);
    } else if (key == "FLIP_1" || key == "FLIP_2") {
        DrawIconButton(canvas, rect, key == "FLIP_1" ? Icon::ChevronLeft : Icon::ChevronRight, look,
                       true);
    } else if (key == "KEY_FN") {
        // FUNC_PROFILES also starts with "FUNC_PROFILE". Without the exclusion it would be drawn
        // as a segment and never reach DrawCommand, which gives it its icon and chevron.
        DrawKeyCap(canvas, rect, {QStringLiteral("Fn"), {}, true}, look);
    } else if (key.starts_with("FUNC_PROFILE") && key != "FUNC_PROFILES") {
        DrawSegment(canvas, rect, look);
    } else if (key.starts_with("FUNC_REPORT")) {
        DrawSegment(canvas, rect, look);
    } else {
        DrawCommand(canvas, key, rect, look);
    }
}

// Areas that have no layout key of their own, computed once per run of GenerateMainSkin and shared
// by its window pictures. The divider is a y coordinate in window units.
struct MainGeometry {
    QRect keyboard;
    QRect panel;
    int panelDivider;
    QRect profiles;
    QRect reportRates;
};

MainGeometry GeometryOf(const SkinSource& source) {
    MainGeometry geometry;
    QRect keys;
    for (const auto& row : kKeyLegends) {
        // Uniting with a null rectangle leaves the other unchanged, so a missing key records its
        // error in the source without stretching the plate to the window's corner.
        keys |= source.Rect(KeyButtonSkinKey(row.keyIndex));
    }
    // The range 1 to 9 must match the loop in RenderMainPicture, or G key caps would be drawn that
    // the plate was not sized for.
    for (int g = 1; g <= 9; ++g) {
        keys |= source.Rect(GButtonSkinKey(g));
    }
    geometry.keyboard = keys.adjusted(-20, -20, 20, 20);
    const QRect lamp = source.Rect("CONTROL_DengStaPic");
    const QRect effects = source.Rect("CONTROL_XGcombox");
    const QRect palette = source.Union({"CONTROL_Color1", "CONTROL_Color8"});
    // This constructor takes both corners as inside the rectangle, and right() and bottom() are
    // inside too, so the margins come out even: 16 at the sides, 8 above and below.
    geometry.panel = QRect(QPoint(effects.left() - 16, lamp.top() - 8),
                           QPoint(effects.right() + 16, palette.bottom() + 8));
    geometry.panelDivider = effects.top() - 10;
    geometry.profiles = source.Union({"FUNC_PROFILE1", "FUNC_PROFILE2", "FUNC_PROFILE3"});
    geometry.reportRates =
        source.Union({"FUNC_REPORT1", "FUNC_REPORT2", "FUNC_REPORT3", "FUNC_REPORT4"});
    return geometry;
}

void DrawMainChrome(Canvas& canvas, const SkinSource& source, const MainGeometry& geometry) {
    using namespace colours;
    DrawWindowChrome(canvas, source.WindowSize(), kTitleBarHeight);
    for (const auto& [key, icon] :
         {std::pair{"CONTROL_Network", Icon::Globe}, std::pair{"CONTROL_Facebook", Icon::Chat},
          std::pair{"CONTROL_twitter", Icon::Share}}) {
        // A 17-unit icon starting 8 before the centre pixel covers 8 + 1 + 8, so it is centred on
        // that pixel.
        const QRect rect = source.Rect(key);
        DrawIcon(canvas, icon, QRectF(rect.center() - QPoint(8, 8), QSizeF(17, 17)), kTextDim);
    }
    const QRect links = source.Union({"CONTROL_Network", "CONTROL_twitter"});
    // The middle of the free gap. right() is the last column inside, hence the added half: links
    // ending at 99 and a menu starting at 120 leave 100 to 120 free, and (99 + 120) / 2 + 0.5 =
    // 110.
    const double separator = (links.right() + source.Rect("CONTROL_MENU").left()) / 2.0 + 0.5;
    canvas.Line({separator, links.top() + 4.0}, {separator, links.bottom() - 3.0}, kDivider, 1);

    DrawCard(canvas, geometry.keyboard, kPlate);
    DrawCard(canvas, geometry.panel);
    canvas.Line({geometry.panel.left() + 16.0, geometry.panelDivider + 0.5},
                {geometry.panel.right() - 15.0, geometry.panelDivider + 0.5}, kCardEdge);
    // The counts 3 and 4 must match the number of keys united for each group in GeometryOf. The
    // segments themselves are painted later, over these groups.
    DrawSegmentGroup(canvas, geometry.profiles, 3);
    DrawSegmentGroup(canvas, geometry.reportRates, 4);
}

QImage RenderMainPicture(const SkinSource& source, const MainGeometry& geometry,
                         const MainPictureRow& picture) {
    QImage image = NewPicture(source.WindowSize());
    Canvas canvas(image);
    PrepareFor(canvas, picture.kind == MainPictureKind::Background ? Picture::Background
                                                                   : Picture::StateFaces);
    // The chrome must come first, since its cards would otherwise cover the buttons and keys.
    DrawMainChrome(canvas, source, geometry);
    for (const auto& button : kMainImageButtons) {
        DrawImageButton(canvas, button, source.Rect(button.key), LookOn(button.faces, picture));
    }
    // All key caps share one set of faces, so the look is worked out once per picture.
    const Look keyLook = LookOn(kMainKeyButtonFaces, picture);
    for (int g = 1; g <= 9; ++g) {
        DrawKeyCap(canvas, source.Rect(GButtonSkinKey(g)), {QStringLiteral("G%1").arg(g), {}, true},
                   keyLook);
    }
    for (const auto& row : kKeyLegends) {
        DrawKeyCap(canvas, source.Rect(KeyButtonSkinKey(row.keyIndex)), LegendOf(row), keyLook);
    }
    return image;
}

// The arrow faces sit on the keyboard plate beside the flip buttons; each is cut at its
// face position in "Arrow.jpg", one pixel up and to the left.
QImage RenderArrows(const SkinSource& source) {
    // The layout gives only positions for the arrow faces, so the size is taken from one hint
    // control and used for all of them.
    const QSize hint = source.Rect("LEFT_ARROW").size();
    QRect used;
    struct ArrowFace {
        std::string key;
        Icon icon;
    };
    std::vector<ArrowFace> faces;
    for (int n = 1; n <= 2; ++n) {
        for (const auto stem : kMainArrowFaceStems) {
            // Each stem that does not begin with "UP" gets the down arrow.
            const Icon icon = stem.starts_with("UP") ? Icon::ArrowUp : Icon::ArrowDown;
            faces.push_back({ArrowFaceSkinKey(stem, n), icon});
            used |= QRect(source.FacePosition(faces.back().key) - QPoint(1, 1), hint);
        }
    }
    // The sheet starts at the origin and not at the first face, so layout positions can be used on
    // it as they are. bottomRight() lies inside the union: adding 1 gives the size and the second
    // 1 leaves a spare column and row.
    QImage image =
        NewPicture(QSize(used.bottomRight().x() + 2, used.bottomRight().y() + 2), colours::kPlate);
    Canvas canvas(image);
    for (const auto& face : faces) {
        const QRect cell(source.FacePosition(face.key) - QPoint(1, 1), hint);
        // The icon is square and one unit smaller than the cell's shorter side, so it is not
        // distorted in a cell that is not square.
        const double side = std::min(cell.width(), cell.height()) - 1.0;
        DrawIcon(canvas, face.icon,
                 QRectF(QPointF(cell.center()) + QPointF(0.5, 0.5) - QPointF(side / 2, side / 2),
                        QSizeF(side, side)),
                 colours::kAccent, 2.0);
    }
    return image;
}

} // namespace

void GenerateMainSkin(const SkinSource& source, SkinOutput& output) {
    // These lookups are made only for their check: a missing or misplaced key is recorded in the
    // source even when nothing is drawn for it.
    for (const auto& placed : kMainPlacedControls) {
        (void)source.Rect(placed.key);
    }
    for (const auto& alternative : kMainDirectionAlternatives) {
        (void)source.Rect(alternative.key);
    }
    for (const auto& hint : kMainArrowHints) {
        (void)source.Rect(hint.key);
    }
    (void)source.ScreenValue("Link");
    const MainGeometry geometry = GeometryOf(source);
    output.SaveJpeg(source.ScreenValue("Main"),
                    RenderMainPicture(source, geometry, kBackgroundPicture));
    for (const auto& picture : kMainPictures) {
        output.SaveJpeg(picture.name, RenderMainPicture(source, geometry, picture));
    }
    output.SaveJpeg(kMainArrowPicture, RenderArrows(source));
    // The mask and the layout copy do nothing at scales other than 1, so both can be called
    // unconditionally for each scale.
    output.SaveRoundedMask(source.ScreenValue("Mask"), source.WindowSize(), kWindowRadius);
    output.CopyLayout(source);
}

} // namespace tesselix::skingen
