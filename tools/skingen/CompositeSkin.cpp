/*
 * Renders the pictures of the composite window, one set for each of its five pages.
 * GenerateCompositeSkin walks the page table and has RenderPage draw the whole window once for
 * each look, with the controls in that look, taking every position from the SkinSource. The
 * finished images go to the SkinOutput, followed by the main background, the window mask and the
 * layout. The tables tie control keys to icons, so a control is added by extending its table and
 * not the drawing code.
 */
#include "Canvas.h"
#include "Skins.h"
#include "core/text/SkinLayouts.h"

#include <string_view>

namespace tesselix::skingen {

namespace {

enum class Page { SingleKey, Macro, MacroEditor, Media, Function };

// `tab` is the key of the tab shown as selected, and must match a key in kTabs for any tab to be
// marked. `art` is the emblem on the backdrop.
struct PageRow {
    Page page;
    SkinPictureSet pictures;
    std::string_view tab;
    Icon art;
};

// The first row also supplies the main background picture, so its place matters. Both macro rows
// select the same tab.
constexpr PageRow kPages[] = {
    {Page::SingleKey, kCompositeKeyPictures, "PAGE_SINGLE_KEY", Icon::Keyboard},
    {Page::Macro, kCompositeMacroPictures, "PAGE_MACRO", Icon::Macro},
    {Page::MacroEditor, kCompositeMacroEditorPictures, "PAGE_MACRO", Icon::Macro},
    {Page::Media, kCompositeMediaPictures, "PAGE_MEDIA", Icon::Note},
    {Page::Function, kCompositeFunctionPictures, "PAGE_FUNCTION", Icon::Key},
};

struct TabRow {
    std::string_view key;
    Icon icon;
};

constexpr TabRow kTabs[] = {
    {"PAGE_SINGLE_KEY", Icon::Key},
    {"PAGE_MACRO", Icon::Macro},
    {"PAGE_MEDIA", Icon::Note},
    {"PAGE_FUNCTION", Icon::Keyboard},
};

struct IconButtonRow {
    std::string_view key;
    Icon icon;
};

constexpr IconButtonRow kMacroPageButtons[] = {
    {"FUNC_MACRO_ADD", Icon::Plus},      {"FUNC_MACRO_DELETE", Icon::Minus},
    {"FUNC_MACRO_DELETE2", Icon::Trash}, {"FUNC_MACRO_CLEAR", Icon::ClearList},
    {"FUNC_MACRO_UP_TOP", Icon::ToTop},  {"FUNC_MACRO_UP", Icon::Up},
    {"FUNC_MACRO_DOWN", Icon::Down},     {"FUNC_MACRO_DOWN_BOTTOM", Icon::ToBottom},
};

constexpr IconButtonRow kFooterIconButtons[] = {
    {"FUNC_CLEAR", Icon::Eraser},
    {"FUNC_OSK", Icon::Keyboard},
};

constexpr std::string_view kFooterButtons[] = {"CONTROL_OK", "CONTROL_CANCEL", "CONTROL2_APPLY"};

// Both macro pages show the list buttons and the record button, and both go without the emblem.
bool IsMacroPage(Page page) {
    return page == Page::Macro || page == Page::MacroEditor;
}

void DrawTab(Canvas& canvas, const QRect& rect, Icon icon, Look look) {
    DrawSegment(canvas, rect, look);
    const QColor ink = look == Look::Marked     ? colours::kOnAccent
                       : look == Look::Disabled ? colours::kTextFaint
                       : look == Look::Normal   ? colours::kTextDim
                                                : colours::kAccentLight;
    // A 16 pixel icon near the left end, centred in height. Taking 7.5 rather than 8 allows for
    // QRect::center() being a whole pixel: in a tab 41 high the box runs from 12.5 to 28.5, around
    // the centre at 20.5.
    DrawIcon(canvas, icon, QRectF(rect.left() + 12, rect.center().y() - 7.5, 16, 16), ink);
}

void DrawTitle(Canvas& canvas, const QRect& rect, Icon icon, Look look) {
    const QColor fill = look == Look::Disabled ? QColor(0x2A, 0x30, 0x39) : colours::kAccent;
    canvas.FillRounded(QRectF(rect).adjusted(1, 1, -1, -1), 7, fill);
    DrawIcon(canvas, icon, QRectF(rect).adjusted(6, 6, -6, -6),
             look == Look::Disabled ? colours::kTextFaint : colours::kOnAccent, 2);
}

void DrawPageArt(Canvas& canvas, const QRect& backdrop, const PageRow& page) {
    DrawCard(canvas, backdrop);
    if (IsMacroPage(page.page)) {
        return;
    }
    // A large quiet emblem of the page in the free corner below its controls.
    const QRectF emblem(backdrop.right() - 150, backdrop.bottom() - 140, 120, 120);
    // The mix keeps the emblem barely lighter than the card: (44, 49, 56) on (26, 30, 36). The
    // stroke width grows with the size, so 1.2 in a box of 120 becomes 9 pixels.
    DrawIcon(canvas, page.art, emblem, Mix(colours::kCard, colours::kTextDim, 0.16), 1.2);
}

// Draws one complete window in a single state, from the back to the front. Only shapes and icons
// are drawn here, no captions.
QImage RenderPage(const SkinSource& source, const PageRow& page, Look state, Picture picture) {
    QImage image = NewPicture(source.WindowSize());
    Canvas canvas(image);
    // Must come before any drawing, as the shift affects only what follows.
    PrepareFor(canvas, picture);
    DrawWindowChrome(canvas, source.WindowSize(), kTitleBarHeight);

    const bool editorOnly = page.page == Page::MacroEditor;
    // Only the macro editor disables its title; elsewhere the disabled picture shows it
    // as it is.
    const Look titleLook = state == Look::Disabled && !editorOnly ? Look::Normal : state;
    DrawTitle(canvas, source.Rect("CONTROL_TITLE"), editorOnly ? Icon::Macro : Icon::Key,
              titleLook);

    // The container lies under the tabs, so it is drawn first. The count has to match the number
    // of keys joined here, or the dividers fall inside the tabs.
    DrawSegmentGroup(
        canvas, source.Union({"PAGE_SINGLE_KEY", "PAGE_MACRO", "PAGE_MEDIA", "PAGE_FUNCTION"}), 4);
    for (const auto& tab : kTabs) {
        // The tab of the page that shows is selected on every picture of the page.
        DrawTab(canvas, source.Rect(tab.key), tab.icon, tab.key == page.tab ? Look::Marked : state);
    }
    // The card fills the backdrop, so it has to be painted before the buttons that may lie on it.
    DrawPageArt(canvas, source.Rect("CONTROL_BACKDROP"), page);

    if (IsMacroPage(page.page)) {
        for (const auto& button : kMacroPageButtons) {
            DrawIconButton(canvas, source.Rect(button.key), button.icon, state, true);
        }
        const QRect record = source.Rect("FUNC_MACRO_RECORD");
        DrawPillButton(canvas, record, state);
        // The dot changes only when disabled; hover and press show on the button's face alone.
        const QColor dot = state == Look::Disabled ? colours::kTextFaint : colours::kAccent;
        DrawIcon(canvas, Icon::Record, QRectF(record.left() + 8, record.center().y() - 7.5, 16, 16),
                 dot);
    }
    for (const auto& button : kFooterIconButtons) {
        DrawIconButton(canvas, source.Rect(button.key), button.icon, state, true);
    }
    for (const auto key : kFooterButtons) {
        DrawPillButton(canvas, source.Rect(key), state);
    }
    return image;
}

} // namespace

void GenerateCompositeSkin(const SkinSource& source, SkinOutput& output) {
    // Looks up every control in the list before the first picture is saved. The rectangles
    // themselves aren't needed here.
    for (const auto& control : kCompositeControls) {
        (void)source.Rect(control.key);
    }
    for (const auto& page : kPages) {
        const auto& pictures = page.pictures;
        output.SaveJpeg(pictures.normal,
                        RenderPage(source, page, Look::Normal, Picture::StateFaces));
        output.SaveJpeg(pictures.over, RenderPage(source, page, Look::Hover, Picture::StateFaces));
        output.SaveJpeg(pictures.down,
                        RenderPage(source, page, Look::Pressed, Picture::StateFaces));
        // Some sets may use one name for both states. Saving the disabled picture under it would
        // then replace the normal one written just before.
        if (pictures.disable != pictures.normal) {
            output.SaveJpeg(pictures.disable,
                            RenderPage(source, page, Look::Disabled, Picture::StateFaces));
        }
    }
    // The main background is the single key page at rest, drawn without the shift of the face
    // pictures.
    output.SaveJpeg(source.ScreenValue("Main"),
                    RenderPage(source, kPages[0], Look::Normal, Picture::Background));
    output.SaveRoundedMask(source.ScreenValue("Mask"), source.WindowSize(), kWindowRadius);
    output.CopyLayout(source);
}

} // namespace tesselix::skingen
