// At 200 % on a screen too small for the window at that scale, the program draws its windows
// at the largest scale that fits: the window, its Apply button and its dialogs lie on the
// screen's available area. The program's scale is chosen as its application is made, so the
// test runs this test program again at 200 %.

#include "core/text/SkinLayout.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/TesselixDlg.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/SkinPicture.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QProcess>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::WaitFor;

constexpr int kApplyId = 1006;
constexpr const char* kScaledRunVariable = "TESSELIX_TEST_SCALED_RUN";

QRect GlobalRect(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

TEST(WindowFit, AtTwoHundredPercentOnASmallScreenTheWindowAndItsApplyButtonFit) {
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" ||
        qEnvironmentVariableIsSet(kScaledRunVariable)) {
        GTEST_SKIP() << "needs an X server";
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The main window's own size, not the one under test.
    const QSize window = SkinPictureSize(
        CSkinLayout::Load(AppPaths::FromExecutable(test::kProgramFolder / "tesselix").mainSkin)
            .BackgroundPath());
    ASSERT_TRUE(window.isValid());
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    if (window.width() * 2 <= pixels.width() && window.height() * 2 <= pixels.height()) {
        GTEST_SKIP() << "the screen is large enough for the window at 200 %";
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    environment.insert(QString::fromLatin1(kScaledRunVariable), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WindowFitAtTwoHundredPercent.*")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test."))) << output.toStdString();
}

// Run only by the test above, at 200 %.
class WindowFitAtTwoHundredPercent : public test::MainWindowFixture {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsSet(kScaledRunVariable)) {
            GTEST_SKIP() << "run at 200 % by WindowFit";
        }
        MainWindowFixture::SetUp();
    }
};

TEST_F(WindowFitAtTwoHundredPercent, TheWindowItsApplyButtonAndTheProfileManagerLieOnTheScreen) {
    EXPECT_EQ(qgetenv("QT_SCALE_FACTOR"), "2") << "the person's own scale is given back";
    StartWindow();
    window_->ShowStep();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The test's X server (1280 x 1024) holds the window at 100 % but not at 200 %.
    EXPECT_DOUBLE_EQ(window_->devicePixelRatio(), 1.0) << "the largest whole scale that fits";
    const QRect available = window_->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(window_->frameGeometry()));
    const CPngButton* apply = window_->Button(kApplyId);
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(available.contains(GlobalRect(*apply)));

    window_->ProfileBar()->OpenProfileManager();
    CTesselix_DlgProfile* manager = window_->ProfileBar()->ProfileManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(manager));
    EXPECT_TRUE(available.contains(manager->frameGeometry()));
    manager->reject();
}

} // namespace
} // namespace tesselix
