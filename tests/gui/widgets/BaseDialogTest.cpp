/*
 * Checks how a skinned dialog takes its shape, background and size from pictures, and how it
 * behaves as a window without a frame. RegionFromMask is tested alone first, with small masks
 * written as text. The fixture then writes a layout and its pictures into a test skin, and the
 * dialogs read them from there. A recorder collects fatal problems with their exit codes, so a
 * test can carry on after one and look at the reason.
 */
#include "gui/widgets/BaseDialog.h"

#include "tests/gui/SkinTestSupport.h"

#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::FatalProblemRecorder;
using test::SolidPicture;
using test::TestSkin;

// '#' is a pixel of some colour other than white, '-' a nearly white one, '.' white.
QImage MaskFromRows(const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
    QImage mask(static_cast<int>(rows.front().size()), static_cast<int>(rows.size()),
                QImage::Format_RGB32);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            // The nearly white colour is one step off in green, which catches a comparison that
            // allows some tolerance.
            mask.setPixel(x, y,
                          c == '.'   ? qRgb(255, 255, 255)
                          : c == '-' ? qRgb(255, 254, 255)
                                     : qRgb(20, 30, 40));
        }
    }
    return mask;
}

TEST(MaskRegion, ExactlyWhitePixelsAreOutsideAndEveryOtherRunInside) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        QRegion expected;
    };
    // The row ".####." is four pixels starting at x = 1, hence (1, 0, 4, 1); the two full rows in
    // the middle form one block 6 wide and 2 high.
    const QRegion corners = QRegion(1, 0, 4, 1) + QRegion(0, 1, 6, 2) + QRegion(1, 3, 4, 1);
    const Case cases[] = {
        {"all white", {"......", "......"}, QRegion()},
        {"no white", {"##-###", "######", "-#####"}, QRegion(0, 0, 6, 3)},
        {"rounded corners", {".####.", "######", "######", ".####."}, corners},
        {"two runs in a row",
         {"##..##", "......", "#....-"},
         QRegion(0, 0, 2, 1) + QRegion(4, 0, 2, 1) + QRegion(0, 2, 1, 1) + QRegion(5, 2, 1, 1)},
    };
    for (const auto& c : cases) {
        const QRegion region = RegionFromMask(MaskFromRows(c.rows));
        // The exclusive or holds the pixels found in just one of the two regions, so it is empty
        // exactly when they cover the same area, however each is split into rectangles.
        EXPECT_TRUE(region.xored(c.expected).isEmpty()) << c.name;
        EXPECT_EQ(region.isEmpty(), c.expected.isEmpty()) << c.name;
    }
}

class BaseDialogTest : public ::testing::Test {
protected:
    // A 60 x 40 background in four colours and a mask that cuts a white frame of 5 pixels
    // and a white hole out of it.
    void WriteShapedSkin() {
        // The four quarters differ in colour, so a background that is shifted or mirrored shows up
        // at the sample points.
        background_ = QImage(60, 40, QImage::Format_RGB32);
        QPainter painter(&background_);
        painter.fillRect(0, 0, 30, 20, QColor(200, 40, 40));
        painter.fillRect(30, 0, 30, 20, QColor(40, 200, 40));
        painter.fillRect(0, 20, 30, 20, QColor(40, 40, 200));
        painter.fillRect(30, 20, 30, 20, QColor(255, 255, 255));
        painter.end();
        mask_ = SolidPicture({60, 40}, Qt::white);
        QPainter maskPainter(&mask_);
        // Black from 5 to 54 across and 5 to 34 down leaves the frame of 5 pixels; the white hole
        // covers x 20 to 23 and y 15 to 18.
        maskPainter.fillRect(5, 5, 50, 30, Qt::black);
        maskPainter.fillRect(20, 15, 4, 4, Qt::white);
        maskPainter.end();
        ASSERT_TRUE(skin_.WritePicture("back.png", background_));
        ASSERT_TRUE(skin_.WritePicture("mask.png", mask_));
        skin_.WriteLayout("[SCREEN]\nMain=back.png\nMask=mask.png\n");
    }

    TestSkin skin_;
    FatalProblemRecorder exits_;
    QImage background_;
    QImage mask_;
};

TEST_F(BaseDialogTest, TheMaskShapesTheWindowAndTheBackgroundPaintsIt) {
    WriteShapedSkin();
    CBaseDialog dialog(nullptr, skin_.File());
    dialog.show();

    EXPECT_EQ(dialog.size(), QSize(60, 40));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    const QRegion shape = dialog.mask();
    EXPECT_TRUE(shape.xored(RegionFromMask(mask_)).isEmpty());
    // (2, 2) lies in the white frame and (21, 16) in the white hole, so both must be cut out of
    // the window.
    EXPECT_FALSE(shape.contains(QPoint(2, 2)));
    EXPECT_FALSE(shape.contains(QPoint(21, 16)));
    // The white quarter of the background is inside: only the mask decides the shape.
    EXPECT_TRUE(shape.contains(QPoint(45, 30)));

    // Converted to the background's format so that the pixel values can be compared directly.
    const QImage shown = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // One point from each quarter, all inside the mask.
    for (const QPoint at : {QPoint(10, 10), QPoint(50, 10), QPoint(10, 30), QPoint(50, 30)}) {
        EXPECT_EQ(shown.pixel(at), background_.pixel(at)) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(exits_.ExitCodes().empty());
}

TEST_F(BaseDialogTest, AMissingOrUnreadablePictureEndsTheProgramNamingIt) {
    struct Case {
        const char* name;
        const char* layout;
        const char* named; // the picture the reason names
    };
    const Case cases[] = {
        {"missing background", "[SCREEN]\nMain=none.png\nMask=mask.png\n", "none.png"},
        {"missing mask", "[SCREEN]\nMain=back.png\nMask=none.png\n", "none.png"},
        {"unreadable background", "[SCREEN]\nMain=broken.jpg\nMask=mask.png\n", "broken.jpg"},
        {"no screen section", "[BUTTONINFO]\nCONTROL_OK=1,2,3,4\n", "needs"},
    };
    // Both good pictures exist, so in the first three cases only the one named in the layout can
    // be the problem.
    ASSERT_TRUE(skin_.WritePicture("back.png", SolidPicture({10, 10}, Qt::gray)));
    ASSERT_TRUE(skin_.WritePicture("mask.png", SolidPicture({10, 10}, Qt::black)));
    // The file exists but holds no picture, which is a different failure from a missing file. The
    // space after \xE0 also ends that escape; a hex digit there would be read as part of it.
    skin_.WriteBytes("broken.jpg", "\xFF\xD8\xFF\xE0 not really a picture");
    for (const auto& c : cases) {
        // A new recorder for each case, so one case's problem is not counted in the next.
        FatalProblemRecorder exits;
        skin_.WriteLayout(c.layout);
        CBaseDialog dialog(nullptr, skin_.File());
        dialog.show();
        // Exactly one problem is expected, although the dialog is both constructed and shown with
        // the bad skin.
        EXPECT_EQ(exits.ExitCodes(), std::vector<int>{kFatalProblemExitCode}) << c.name;
        ASSERT_EQ(exits.Reasons().size(), 1u) << c.name;
        // For the layout without a screen section there is no picture to name, so a word of the
        // reason is looked for instead.
        EXPECT_NE(exits.Reasons()[0].find(c.named), std::string::npos) << exits.Reasons()[0];
    }
}

TEST_F(BaseDialogTest, OkAndCancelReleaseThePicturesAndTheNextOpeningLoadsThemAgain) {
    WriteShapedSkin();
    CBaseDialog dialog(nullptr, skin_.File());
    dialog.show();
    ASSERT_FALSE(dialog.Background().isNull());

    // Closing must hide the dialog and also drop its background picture; reject below is held to
    // the same.
    dialog.accept();
    EXPECT_TRUE(dialog.Background().isNull());
    EXPECT_FALSE(dialog.isVisible());

    // The same object is shown again, so the pictures have to be loaded on showing and not just
    // once in the constructor.
    dialog.show();
    EXPECT_FALSE(dialog.Background().isNull());
    dialog.reject();
    EXPECT_TRUE(dialog.Background().isNull());
}

TEST_F(BaseDialogTest, DraggingTheBackgroundMovesTheWindowAndPressingAControlDoesNot) {
    WriteShapedSkin();
    CBaseDialog dialog(nullptr, skin_.File());
    CPngButton button(&dialog);
    button.setGeometry(10, 10, 12, 12);
    dialog.move(100, 100);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Read after the window is exposed, so the comparisons start from where it really was placed.
    const QPoint start = dialog.pos();

    // These points are relative to the button. The pointer moves by (4, 4) with the button held,
    // which would shift the window if the press reached the background.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(&button, QPoint(9, 9));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(dialog.pos(), start);

    // (40, 30) is background, clear of the button and inside the mask. Moving to (50, 45) is a
    // drag of (10, 15), which the window must follow exactly.
    QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(40, 30));
    QTest::mouseMove(&dialog, QPoint(50, 45));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(50, 45));
    EXPECT_EQ(dialog.pos(), start + QPoint(10, 15));
}

} // namespace
} // namespace tesselix
