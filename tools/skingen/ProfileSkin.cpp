/*
 * Draws the profile dialog four times at full window size and saves each picture under the name
 * its state is loaded by. RenderProfileDialog paints the frame, the title badge, the list card and
 * then the buttons, with one look for all buttons. GenerateProfileSkin checks the layout keys
 * first, then writes the pictures, the mask and the layout copy.
 */
#include "Canvas.h"
#include "Skins.h"
#include "core/text/SkinLayouts.h"

namespace tesselix::skingen {

namespace {

struct IconButtonRow {
    std::string_view key;
    Icon icon;
};

constexpr IconButtonRow kListButtons[] = {
    {"FUNC_ADD", Icon::Plus},
    {"FUNC_LOAD", Icon::Folder},
    {"FUNC_DELETE", Icon::Trash},
};

constexpr std::string_view kDialogButtons[] = {"CONTROL2_APPLY", "CONTROL_OK", "CONTROL_CANCEL"};

QImage RenderProfileDialog(const SkinSource& source, Look state, Picture picture) {
    QImage image = NewPicture(source.WindowSize());
    Canvas canvas(image);
    PrepareFor(canvas, picture);
    DrawWindowChrome(canvas, source.WindowSize(), kTitleBarHeight);
    // 28 units high at y 10 leaves 10 below it in the 48-unit title bar, so the badge is centred.
    const QRect title(16, 10, 28, 28);
    canvas.FillRounded(QRectF(title).adjusted(1, 1, -1, -1), 7, colours::kAccent);
    DrawIcon(canvas, Icon::Profiles, QRectF(title).adjusted(5, 5, -5, -5), colours::kOnAccent, 2);
    // The card is one unit larger on each side than the list, so its edge stays visible around the
    // control.
    DrawCard(canvas, source.Rect("PROGRAM_LIST").adjusted(-1, -1, 1, 1));
    for (const auto& button : kListButtons) {
        DrawIconButton(canvas, source.Rect(button.key), button.icon, state, true);
    }
    for (const auto key : kDialogButtons) {
        DrawPillButton(canvas, source.Rect(key), state);
    }
    return image;
}

} // namespace

void GenerateProfileSkin(const SkinSource& source, SkinOutput& output) {
    for (const auto& control : kProfileControls) {
        (void)source.Rect(control.key);
    }
    output.SaveJpeg(kProfilePictures.normal,
                    RenderProfileDialog(source, Look::Normal, Picture::StateFaces));
    output.SaveJpeg(kProfilePictures.over,
                    RenderProfileDialog(source, Look::Hover, Picture::StateFaces));
    output.SaveJpeg(kProfilePictures.down,
                    RenderProfileDialog(source, Look::Pressed, Picture::StateFaces));
    // The look is normal again, but the picture is prepared as a background, so it is rendered
    // anew rather than reusing the normal faces.
    output.SaveJpeg(source.ScreenValue("Main"),
                    RenderProfileDialog(source, Look::Normal, Picture::Background));
    output.SaveRoundedMask(source.ScreenValue("Mask"), source.WindowSize(), kWindowRadius);
    output.CopyLayout(source);
}

} // namespace tesselix::skingen
