/*
 * Builds the dark look shared by Qt's standard windows. A table of colour roles becomes the
 * palette, a style sheet adds edges and padding on top, and ApplyApplicationLook sets style,
 * palette, sheet and focus ring in that order. The push button sheet is not set here but handed
 * out as text, for the caller to put on its own buttons.
 */
#include "gui/widgets/ApplicationLook.h"

#include "gui/widgets/FocusRing.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

namespace tesselix {

namespace {

// The generated skin's colours: its window face, panels, keys, legends and accent.
constexpr QRgb kWindowFace = 0x1C2026;
constexpr QRgb kPanel = 0x15191E;
constexpr QRgb kPanelAlternate = 0x1F242B;
constexpr QRgb kKeyFace = 0x2A3039;
constexpr QRgb kLegend = 0xD6DDE5;
constexpr QRgb kDimLegend = 0x8C96A3;
constexpr QRgb kDisabledLegend = 0x5E6773;
constexpr QRgb kAccent = 0x2EC5B6;
constexpr QRgb kOnAccent = 0x0F1418;
constexpr QRgb kEdge = 0x3A424E;

struct RoleColour {
    QPalette::ColorRole role;
    // Written without an alpha byte; QColor ignores the alpha of a QRgb, so the colour comes out
    // opaque.
    QRgb colour;
};

constexpr RoleColour kSkinRoles[] = {
    {QPalette::Window, kWindowFace},
    {QPalette::WindowText, kLegend},
    {QPalette::Base, kPanel},
    {QPalette::AlternateBase, kPanelAlternate},
    {QPalette::Button, kKeyFace},
    {QPalette::ButtonText, kLegend},
    {QPalette::Text, kLegend},
    {QPalette::BrightText, 0xFFFFFF},
    {QPalette::ToolTipBase, kPanelAlternate},
    {QPalette::ToolTipText, kLegend},
    {QPalette::PlaceholderText, kDimLegend},
    {QPalette::Highlight, kAccent},
    {QPalette::HighlightedText, kOnAccent},
    {QPalette::Link, kAccent},
    {QPalette::LinkVisited, kAccent},
    {QPalette::Light, kEdge},
    {QPalette::Midlight, kKeyFace},
    {QPalette::Mid, kPanelAlternate},
    {QPalette::Dark, kPanel},
    {QPalette::Shadow, 0x000000},
};

QPalette SkinPalette() {
    QPalette palette;
    // With no colour group given, setColor fills the active, inactive and disabled groups alike,
    // so the disabled exceptions below must follow this loop or it would overwrite them.
    for (const auto& [role, colour] : kSkinRoles) {
        palette.setColor(role, QColor(colour));
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
        palette.setColor(QPalette::Disabled, role, QColor(kDisabledLegend));
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(kKeyFace));
    return palette;
}

// Menus and tooltips get the skin's thin edge, which the palette alone does not draw.
constexpr const char* kStyleSheet =
    "QMenu { background: #1F242B; border: 1px solid #3A424E; padding: 4px 0; }"
    "QMenu::item { padding: 5px 24px 5px 20px; }"
    "QMenu::item:selected { background: #2EC5B6; color: #0F1418; }"
    "QMenu::separator { height: 1px; background: #3A424E; margin: 4px 8px; }"
    "QToolTip { background: #1F242B; color: #D6DDE5; border: 1px solid #3A424E; padding: 3px; }";

// Hex values that match the constants above are copies, so a changed colour must be changed in
// both places. The :disabled rule stands last because it ties with :default on specificity and the
// later rule wins: a disabled default button loses its accent edge.
constexpr const char* kPushButtonStyle =
    "QPushButton { background: #2A3039; color: #D6DDE5; border: 1px solid #3A424E;"
    " border-radius: 4px; padding: 5px 14px; }"
    "QPushButton:hover { border-color: #2EC5B6; }"
    "QPushButton:default { border-color: #2EC5B6; }"
    "QPushButton:disabled { color: #5E6773; background: #20252C; border-color: #2A3039; }";

} // namespace

QString SkinPushButtonStyle() {
    return QString::fromLatin1(kPushButtonStyle);
}

void ApplyApplicationLook(QApplication& application) {
    // An unknown style gives null; the palette and sheet then go over the style already in use.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion); // the application takes it
    }
    // Set after the style, because a change of style can reset the palette.
    QApplication::setPalette(SkinPalette());
    application.setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The style's own focus marks are too faint on the dark skin.
    CFocusRing::Install(application);
}

} // namespace tesselix
