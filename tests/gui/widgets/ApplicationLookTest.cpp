#include "gui/widgets/ApplicationLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tesselix {
namespace {

// The mean lightness of a widget's picture, 0 (black) to 1 (white).
double MeanLightness(QWidget& widget) {
    const QImage picture = widget.grab().toImage();
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            sum += picture.pixelColor(x, y).lightnessF();
        }
    }
    return sum / std::max(1, picture.width() * picture.height());
}

// The standard windows match the dark skin: a question box was 0.88 light before.
TEST(ApplicationLook, StandardWindowsAreDarkLikeTheSkin) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    const QString sheetBefore = application.styleSheet();
    const auto restore = qScopeGuard([&] {
        application.setStyleSheet(sheetBefore);
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
    });
    ApplyApplicationLook(application);

    struct Case {
        const char* name;
        std::function<std::unique_ptr<QWidget>()> make;
        double lightest; // the colour dialog shows the colours themselves
    };
    const Case cases[] = {
        {"question",
         [] {
             return std::make_unique<QMessageBox>(QMessageBox::Question, "Tesselix",
                                                  "Apply the changes to the keyboard first?",
                                                  QMessageBox::Yes | QMessageBox::No);
         },
         0.25},
        {"menu",
         [] {
             auto menu = std::make_unique<QMenu>();
             menu->addAction("Open Tesselix");
             menu->addAction("About Tesselix");
             menu->addSeparator();
             menu->addAction("Exit");
             return menu;
         },
         0.25},
        {"file dialog",
         [] {
             auto dialog = std::make_unique<QFileDialog>(nullptr, "Back Up to File");
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             return dialog;
         },
         0.25},
        {"colour dialog",
         [] {
             auto dialog = std::make_unique<QColorDialog>(Qt::red);
             dialog->setOption(QColorDialog::DontUseNativeDialog);
             return dialog;
         },
         0.4},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QWidget> widget = c.make();
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get())) << c.name;
        EXPECT_LT(MeanLightness(*widget), c.lightest) << c.name;
    }
}

} // namespace
} // namespace tesselix

namespace tesselix {
namespace {

TEST(ApplicationLook, AFocusedCheckBoxShowsTheAmberRing) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString sheetBefore = application.styleSheet();
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    const auto restore = qScopeGuard([&] {
        application.setStyleSheet(sheetBefore);
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
    });
    ApplyApplicationLook(application);
    QWidget window;
    auto* box = new QCheckBox(QStringLiteral("Keyboard key"), &window); // owned by the window
    auto* other = new QCheckBox(QStringLiteral("Mouse"), &window);      // owned by the window
    other->move(0, 40);
    window.resize(200, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    box->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QImage focused = box->grab().toImage();
    // The ring runs along the box's edge.
    const QColor edge = focused.pixelColor(focused.width() / 2, 0);
    EXPECT_GT(edge.red(), 200);
    EXPECT_GT(edge.green(), 150);
    EXPECT_LT(edge.blue(), 100);
}

} // namespace
} // namespace tesselix
