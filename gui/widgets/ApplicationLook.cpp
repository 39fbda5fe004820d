#include "gui/widgets/ApplicationLook.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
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

QPalette SkinPalette() {
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, QRgb colour) {
        palette.setColor(role, QColor(colour));
    };
    set(QPalette::Window, kWindowFace);
    set(QPalette::WindowText, kLegend);
    set(QPalette::Base, kPanel);
    set(QPalette::AlternateBase, kPanelAlternate);
    set(QPalette::Button, kKeyFace);
    set(QPalette::ButtonText, kLegend);
    set(QPalette::Text, kLegend);
    set(QPalette::BrightText, 0xFFFFFF);
    set(QPalette::ToolTipBase, kPanelAlternate);
    set(QPalette::ToolTipText, kLegend);
    set(QPalette::PlaceholderText, kDimLegend);
    set(QPalette::Highlight, kAccent);
    set(QPalette::HighlightedText, kOnAccent);
    set(QPalette::Link, kAccent);
    set(QPalette::LinkVisited, kAccent);
    set(QPalette::Light, kEdge);
    set(QPalette::Midlight, kKeyFace);
    set(QPalette::Mid, kPanelAlternate);
    set(QPalette::Dark, kPanel);
    set(QPalette::Shadow, 0x000000);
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

} // namespace

void ApplyApplicationLook(QApplication& application) {
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion); // the application takes it
    }
    QApplication::setPalette(SkinPalette());
    application.setStyleSheet(QString::fromLatin1(kStyleSheet));
}

} // namespace tesselix
