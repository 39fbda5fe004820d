// The real message box: what it shows of a text from outside, and where the keyboard goes
// when it is answered.

#include "gui/widgets/MessageBoxPrompt.h"

#include "tests/gui/XTestKeyboard.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace tesselix {
namespace {

// The test X server has no window manager: the window the box came from must take the
// keyboard back by itself, so that the next real key press reaches it.
TEST(MessageBoxPromptTest, ShowsOutsideTextAsItIsAndHandsTheKeyboardBack) {
    test::CXTestKeyboard keyboard;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard.Available()) {
        GTEST_SKIP() << "needs an X server with the test extension";
    }
    QLineEdit window;
    window.resize(200, 30);
    window.move(1000, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A file name that looks like markup on its first line.
    const QString named = QStringLiteral("<b>backup</b> & <i>more</i>.tpx");
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(QTest::qWaitForWindowActive(box));
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("backup"))) {
                shown = label->text();
                format = label->textFormat();
            }
        }
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    CMessageBoxPrompt prompt(&window);
    EXPECT_EQ(prompt.Ask((named + QStringLiteral("\ncannot be read")).toStdString(),
                         PromptButtons::Ok, PromptIcon::Error),
              PromptAnswer::Ok);
    EXPECT_EQ(shown, named + QStringLiteral("\ncannot be read"));
    EXPECT_EQ(format, Qt::PlainText) << "the name is not read as markup";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }));
    keyboard.Press(KEY_A);
    keyboard.Release(KEY_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("a"); }))
        << "the key press reached the window the box came from";
}

} // namespace
} // namespace tesselix
