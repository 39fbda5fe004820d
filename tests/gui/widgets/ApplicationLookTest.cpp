/*
 * Checks the look that ApplyApplicationLook gives the whole application: dark standard windows and
 * an amber ring around a control reached with Tab. The first test grabs each window and compares
 * its mean lightness with a limit. The second sends real key presses through the X server and
 * follows the ring from control to control. Both change the style, palette and style sheet of the
 * one application object, so each saves them first and puts them back through a scope guard.
 */
#include "gui/widgets/ApplicationLook.h"

#include "gui/widgets/FocusRing.h"
#include "gui/widgets/PngButton.h"
#include "tests/gui/AmberRing.h"
#include "tests/gui/XTestKeyboard.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <memory>

namespace tesselix {
namespace {

// The mean lightness of a widget's picture, 0 (black) to 1 (white).
double MeanLightness(QWidget& widget) {
    // grab renders the widget itself, so other windows on the screen do not affect the result.
    const QImage picture = widget.grab().toImage();
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            sum += picture.pixelColor(x, y).lightnessF();
        }
    }
    // The lower bound of 1 avoids a division by zero; a picture without pixels gives 0.
    return sum / std::max(1, picture.width() * picture.height());
}

// The standard windows match the dark skin: a question box was 0.88 light before.
TEST(ApplicationLook, StandardWindowsAreDarkLikeTheSkin) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    const QString sheetBefore = application.styleSheet();
    // The guard also runs when an ASSERT leaves the test early. The focus ring is a child of the
    // application and would otherwise outlive the test; deleting null is harmless if there is
    // none.
    const auto restore = qScopeGuard([&] {
        delete application.findChild<CFocusRing*>();
        application.setStyleSheet(sheetBefore);
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
    });
    ApplyApplicationLook(application);

    struct Case {
        const char* name;
        // A function instead of a finished widget: each window is built when its turn comes and
        // destroyed before the next. An array initialised from a list could not copy a unique_ptr
        // either.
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
             // A native dialog is not painted by Qt, so grab would not show what the user sees.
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
        // Only a window that is really on the screen is measured, after it had its chance to be
        // laid out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get())) << c.name;
        EXPECT_LT(MeanLightness(*widget), c.lightest) << c.name;
    }
}

} // namespace
} // namespace tesselix

namespace tesselix {
namespace {

// Every kind of control shows the ring when Tab (pressed through the X server) reaches it,
// also under a window's own style sheet that draws their edges (as the skinned dialogs'
// sheets do). Focus given by the program or by a click shows none.
TEST(ApplicationLook, EveryControlThatTabReachesShowsTheAmberRingUntilAClick) {
    test::CXTestKeyboard keyboard;
    // The offscreen platform has no X server behind it to carry the key presses to the window.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard.Available()) {
        GTEST_SKIP() << "needs an X server with the test extension";
    }
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    const QString sheetBefore = application.styleSheet();
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    // Declared before the window, so it runs after the window and its controls are destroyed.
    const auto restore = qScopeGuard([&] {
        delete application.findChild<CFocusRing*>();
        application.setStyleSheet(sheetBefore);
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
    });
    ApplyApplicationLook(application);
    ApplyApplicationLook(application); // a second call adds no second ring
    EXPECT_EQ(application.findChildren<CFocusRing*>().size(), 1);
    // Install hands back the ring that already exists, the single one counted above.
    const CFocusRing& ring = CFocusRing::Install(application);

    QWidget window;
    window.setStyleSheet(QStringLiteral(
        "QLineEdit, QComboBox, QSpinBox { border: 1px solid #2A3039; background: #1A1E24; }"
        "QTableView { border: 1px solid #2A3039; }"));
    auto* layout = new QVBoxLayout(&window); // owned by the window
    auto* editable = new QComboBox;
    editable->setEditable(true);
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("Game"), QStringLiteral("Office")});
    auto* table = new QTableWidget(2, 2);
    // Otherwise Tab would go from cell to cell inside the table and not reach the next control.
    table->setTabKeyNavigation(false);
    auto* skinned = new CPngButton;
    // StrongFocus accepts the focus by Tab as well as by click.
    skinned->setFocusPolicy(Qt::StrongFocus);
    skinned->setMinimumSize(60, 24);
    // The order here is the order in which Tab is expected to visit. The controls join the window
    // in the loop below, so the order of their construction does not matter.
    const std::vector<std::pair<const char*, QWidget*>> controls = {
        {"check box", new QCheckBox(QStringLiteral("Keyboard key"))},
        {"line edit", new QLineEdit(QStringLiteral("FF8800"))},
        {"combo box", new QComboBox},
        {"editable combo box", editable},
        {"spin box", new QSpinBox},
        {"slider", new QSlider(Qt::Horizontal)},
        {"list view", list},
        {"table view", table},
        {"push button", new QPushButton(QStringLiteral("OK"))},
        {"image button", skinned},
    };
    for (const auto& [name, control] : controls) {
        control->setObjectName(QString::fromLatin1(name));
        layout->addWidget(control);
    }
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // With the focus on the last control, the first Tab wraps round to the first. It also covers
    // the rule that focus given by the program shows no ring.
    controls.back().second->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(ring.RingedControl(), nullptr) << "no key was pressed yet";
    for (const auto& [name, control] : controls) {
        keyboard.Press(KEY_TAB);
        keyboard.Release(KEY_TAB);
        // The key goes through the X server and comes back as an event, so the focus changes some
        // time after Press, not during it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->hasFocus(); }, 1000)) << name;
        // The ring's own record and the pixels are checked separately: it could name the right
        // control and still be drawn wrongly or covered.
        EXPECT_EQ(ring.RingedControl(), control) << name;
        EXPECT_TRUE(test::ShowsAmberRing(*control)) << name;
    }
    // The ring keeps to the edge of a control that grows while it has the focus.
    window.resize(window.width() * 2, window.height());
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::ShowsAmberRing(*controls.back().second)) << "grown";
    // The line edit had the ring earlier through Tab, so this shows that the way the focus arrives
    // decides, not the control.
    QWidget* clicked = controls[1].second;
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(clicked->hasFocus());
    EXPECT_EQ(ring.RingedControl(), nullptr);
    EXPECT_FALSE(test::ShowsAmberRing(*clicked));
    // The image button must be repainted without its ring although it was not the one clicked.
    EXPECT_FALSE(test::ShowsAmberRing(*controls.back().second)) << "the ring left";
}

} // namespace
} // namespace tesselix
