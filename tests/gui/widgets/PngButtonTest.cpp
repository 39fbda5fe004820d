// The counting picture format below is linked in as a static image plugin.
#define QT_STATICPLUGIN

#include "gui/widgets/PngButton.h"

#include "gui/widgets/BaseDialog.h"
#include "tests/gui/SkinTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QtPlugin>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::FatalProblemRecorder;
using test::SolidPicture;
using test::TestSkin;

// A picture format of our own that counts how often a picture is decoded: "TCNT", then
// width, height and a colour as text.
int decodedPictures = 0;

// Offers no size option, so a caller that wants to know the size has to decode the picture, and
// that shows up in the counter.
class CountingImageHandler : public QImageIOHandler {
public:
    // Peeking leaves the four bytes in the device, so read() still finds the whole text.
    bool canRead() const override { return device() != nullptr && device()->peek(4) == "TCNT"; }
    bool read(QImage* image) override {
        // "TCNT 80 50 #404040" splits into four fields: the tag, width 80, height 50 and the
        // colour.
        const QList<QByteArray> fields = device()->readAll().simplified().split(' ');
        if (fields.size() != 4) {
            return false;
        }
        // Counted after the field check, so a malformed picture fails without changing the number
        // that the tests compare.
        ++decodedPictures;
        *image = QImage(fields[1].toInt(), fields[2].toInt(), QImage::Format_RGB32);
        image->fill(QColor::fromString(QString::fromLatin1(fields[3])));
        return true;
    }
};

} // namespace
} // namespace tesselix

// Stands outside the namespaces because the import macro below names it without one. The image
// reader first asks capabilities() whether the data is ours and then takes a handler from
// create().
class CountingImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "CountingImagePlugin.json")

public:
    // A query may come with a format name and no device, hence the null check. With a device the
    // data decides, so a file is recognised by its first four bytes even when its name says
    // nothing.
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        const bool ours = format == "tcnt" ||
                          (device != nullptr && device->isReadable() && device->peek(4) == "TCNT");
        // Reading is the one ability offered; an empty set lets the reader go on to other plugins.
        return ours ? CanRead : Capabilities();
    }
    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new tesselix::CountingImageHandler; // owned by the image reader
        handler->setDevice(device);
        handler->setFormat(format);
        return handler;
    }
};

Q_IMPORT_PLUGIN(CountingImagePlugin)

namespace tesselix {
namespace {

// The default of 200 by 200 is large enough for a 24 by 16 button with its face position at (20,
// 20), so the cut stays inside the solid colour.
SkinSurface SolidSurface(QColor colour, QSize size = {200, 200}) {
    return std::make_shared<const CSkinSurface>(SolidPicture(size, colour));
}

// Renders the widget and reads its middle pixel, (12, 8) for a 24 by 16 button. The conversion to
// RGB32 makes the alpha opaque, so the result can be compared directly with QColor::rgb().
QRgb CentreOf(QWidget& widget) {
    const QImage shot = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shot.pixel(shot.width() / 2, shot.height() / 2);
}

// Delivers the event straight to the widget, so the result does not depend on where the real
// pointer is. sendEvent() returns after the handler has run, and a caller can check the new state
// at once.
void Hover(QWidget& widget) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &enter);
}

void Leave(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// Gives the button a different grey for each face, from 10 for normal to 50 for marked, so that
// one pixel tells which face was drawn. The two-state surfaces, 60 and 70, are handed over only by
// the tests that need them.
class PngButtonTest : public ::testing::Test {
protected:
    PngButtonTest() {
        button_.setGeometry(0, 0, 24, 16);
        button_.SetFacePosition({20, 20});
        button_.SetFaces({normal_, hover_, pressed_, disabled_, marked_});
    }

    const SkinSurface normal_ = SolidSurface(QColor(10, 10, 10));
    const SkinSurface hover_ = SolidSurface(QColor(20, 20, 20));
    const SkinSurface pressed_ = SolidSurface(QColor(30, 30, 30));
    const SkinSurface disabled_ = SolidSurface(QColor(40, 40, 40));
    const SkinSurface marked_ = SolidSurface(QColor(50, 50, 50));
    const SkinSurface on_ = SolidSurface(QColor(60, 60, 60));
    const SkinSurface off_ = SolidSurface(QColor(70, 70, 70));
    CPngButton button_;
};

// Several states are set at once to show which one wins: disabled comes first, then the two-state
// faces, pressed, hover, marked and last normal. The row with down, hover and marked all true
// therefore shows the pressed face, and adding a two-state value of On to it shows the on face
// instead.
TEST_F(PngButtonTest, TheFaceFollowsTheStateOrder) {
    enum TwoState { None, On, Off };
    struct Case {
        bool enabled;
        TwoState twoState;
        bool down;
        bool hover;
        bool marked;
        ButtonFace face;
        QColor colour;
    };
    const Case cases[] = {
        {true, None, false, false, false, ButtonFace::Normal, QColor(10, 10, 10)},
        {true, None, false, false, true, ButtonFace::Marked, QColor(50, 50, 50)},
        {true, None, false, true, true, ButtonFace::Hover, QColor(20, 20, 20)},
        {true, None, true, true, true, ButtonFace::Pressed, QColor(30, 30, 30)},
        {true, On, true, true, true, ButtonFace::TwoStateOn, QColor(60, 60, 60)},
        {true, Off, false, false, false, ButtonFace::TwoStateOff, QColor(70, 70, 70)},
        {false, On, true, true, true, ButtonFace::Disabled, QColor(40, 40, 40)},
        {false, None, false, false, false, ButtonFace::Disabled, QColor(40, 40, 40)},
    };
    for (const auto& c : cases) {
        // A new button for each row, so that hover or two-state faces from an earlier row cannot
        // carry over.
        CPngButton button;
        button.setGeometry(0, 0, 24, 16);
        button.SetFaces({normal_, hover_, pressed_, disabled_, marked_});
        if (c.twoState != None) {
            button.SetTwoStateFaces(on_, off_, c.twoState == On);
        }
        button.setEnabled(c.enabled);
        button.setDown(c.down);
        button.SetMarked(c.marked);
        if (c.hover) {
            Hover(button);
        }
        // Works because c is a reference into the array; with a copy the subtraction would be
        // meaningless.
        const auto row = &c - cases;
        EXPECT_EQ(button.CurrentFace(), c.face) << "case " << row;
        EXPECT_EQ(CentreOf(button), c.colour.rgb()) << "case " << row;
    }
}

TEST_F(PngButtonTest, TheFaceIsCutOnePixelUpAndLeftOfTheFacePosition) {
    QImage coded(100, 100, QImage::Format_RGB32);
    for (int y = 0; y < coded.height(); ++y) {
        for (int x = 0; x < coded.width(); ++x) {
            // Each pixel stores its own coordinates in red and green, so a drawn pixel reveals
            // where in the surface it was cut from.
            coded.setPixel(x, y, qRgb(x, y, 77));
        }
    }
    const auto surface = std::make_shared<const CSkinSurface>(coded);
    button_.setGeometry(5, 5, 10, 8);
    // The cut starts at (29, 39), one less than the position each way. The button's last pixel (9,
    // 7) then comes from (29 + 9, 39 + 7), which is (38, 46). The button's own place in its
    // parent, (5, 5), plays no part.
    button_.SetFacePosition({30, 40});
    button_.SetFaces({surface, surface, surface, surface, surface});

    const QImage shown = button_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(0, 0), qRgb(29, 39, 77));
    EXPECT_EQ(shown.pixel(9, 7), qRgb(38, 46, 77));
}

// While two-state faces are set they replace the normal face, and SetTwoState() swaps between them
// without new surfaces. Clearing them brings back the five faces from the fixture, which were kept
// meanwhile.
TEST_F(PngButtonTest, TwoStateFacesSwitchAndGiveWayToTheFiveFacesWhenCleared) {
    button_.SetTwoStateFaces(on_, off_, false);
    EXPECT_EQ(CentreOf(button_), QColor(70, 70, 70).rgb());
    button_.SetTwoState(true);
    EXPECT_EQ(CentreOf(button_), QColor(60, 60, 60).rgb());
    button_.ClearTwoStateFaces();
    EXPECT_EQ(CentreOf(button_), QColor(10, 10, 10).rgb());
}

TEST_F(PngButtonTest, FrameModeDrawsATwoPixelOutlineInsetByOne) {
    // On a 20 pixel side the outline covers columns 1 and 2, leaving 0 and 3 free, and ends at 18
    // on the far side, leaving 19 free. An outline drawn on the edge itself would colour (0, 0).
    button_.setGeometry(0, 0, 20, 20);
    button_.SetFrameMode(true, QColor(255, 0, 0));
    const QImage shown = button_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_NE(shown.pixel(0, 0), red);
    EXPECT_EQ(shown.pixel(1, 1), red);
    EXPECT_EQ(shown.pixel(2, 10), red);
    EXPECT_NE(shown.pixel(3, 10), red);
    EXPECT_EQ(shown.pixel(18, 18), red);
    EXPECT_NE(shown.pixel(19, 19), red);

    // Frame mode draws over nothing permanently: once it is off, the normal face is back without
    // SetFaces() being called again.
    button_.SetFrameMode(false);
    EXPECT_EQ(CentreOf(button_), QColor(10, 10, 10).rgb());
}

TEST_F(PngButtonTest, ATintBlendsItsColourOverTheFaceByItsStrength) {
    struct Case {
        int strength;
        QColor expected;
    };
    // The strength is a percentage. At 50 the red channel is halfway between 10 and 255, 132.5
    // rounded to 133, and green is halfway between 10 and 0, which is 5. Values above 100 act like
    // 100.
    const Case cases[] = {
        {0, QColor(10, 10, 10)},
        {50, QColor(133, 5, 5)},
        {100, QColor(255, 0, 0)},
        {250, QColor(255, 0, 0)},
    };
    for (const auto& c : cases) {
        button_.SetTint(QColor(255, 0, 0), c.strength);
        const QColor shown = QColor::fromRgb(CentreOf(button_));
        // Two levels of tolerance leave room for rounding when the colours are blended.
        EXPECT_NEAR(shown.red(), c.expected.red(), 2) << c.strength;
        EXPECT_NEAR(shown.green(), c.expected.green(), 2) << c.strength;
    }
    // Round caps keep their corners untinted.
    button_.SetTint(QColor(255, 0, 0), 100, 6);
    const QImage rounded = button_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(rounded.pixel(0, 0), QColor(10, 10, 10).rgb());
    EXPECT_EQ(rounded.pixel(12, 8), qRgb(255, 0, 0));
    button_.ClearTint();
    EXPECT_FALSE(button_.Tint().has_value());
    EXPECT_EQ(CentreOf(button_), QColor(10, 10, 10).rgb());
}

// Counts exact matches. The blended pixels at the edges of smoothed letters do not count, so a
// caption must be large enough to have solid strokes; hence the bold 22 point text in the test
// below.
int PixelsOfColour(const QImage& image, QColor colour) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            count += pixels.pixel(x, y) == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

TEST_F(PngButtonTest, TheCaptionIsDrawnInTheColourOfTheFaceState) {
    ButtonTextStyle style;
    style.drawText = true;
    style.pointSize = 22;
    style.bold = true;
    // Pure colours that the grey faces cannot contain. A count above zero therefore proves that
    // the caption was drawn in that colour, and zero proves that it was not.
    style.colours = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0),
                     QColor(0, 255, 255)};
    button_.setGeometry(0, 0, 120, 50);
    button_.setText("MW");
    button_.SetTextStyle(style);

    EXPECT_GT(PixelsOfColour(button_.grab().toImage(), style.colours.normal), 0);
    Hover(button_);
    const QImage hovered = button_.grab().toImage();
    EXPECT_GT(PixelsOfColour(hovered, style.colours.hover), 0);
    EXPECT_EQ(PixelsOfColour(hovered, style.colours.normal), 0);
    button_.setEnabled(false);
    EXPECT_GT(PixelsOfColour(button_.grab().toImage(), style.colours.disabled), 0);

    // Turned a quarter, the caption is taller than it is wide.
    button_.setEnabled(true);
    button_.setGeometry(0, 0, 80, 80);
    button_.setText("MMMMM");
    // 900 stands for a quarter turn, so the angle is given in tenths of a degree.
    button_.SetTextRotation(900, true);
    const QImage turned = button_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Starts as a null rectangle and grows to the bounding box of the caption's pixels. If nothing
    // is drawn it stays null, and the comparison of height and width fails as it should.
    QRect inked;
    for (int y = 0; y < turned.height(); ++y) {
        for (int x = 0; x < turned.width(); ++x) {
            // No leave event has been sent since Hover(), so the button is hovered again once
            // enabled, and its caption is in the hover colour rather than the normal one.
            if (turned.pixel(x, y) == style.colours.hover.rgb()) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_GT(inked.height(), inked.width());
    // The middle of the 80 by 80 button is 40. The tolerance of 4 covers the space that a font
    // leaves unevenly around its letters.
    EXPECT_NEAR(inked.center().x(), 40, 4);
    EXPECT_NEAR(inked.center().y(), 40, 4);
}

TEST_F(PngButtonTest, PointerTrackingReportsHoverAndLeaveAndADoubleClickIsAPress) {
    QSignalSpy entered(&button_, &CPngButton::PointerEntered);
    QSignalSpy left(&button_, &CPngButton::PointerLeft);
    QSignalSpy clicked(&button_, &QAbstractButton::clicked);

    Hover(button_);
    EXPECT_TRUE(button_.IsHovered());
    EXPECT_EQ(entered.count(), 1);
    Leave(button_);
    EXPECT_FALSE(button_.IsHovered());
    EXPECT_EQ(left.count(), 1);

    const QPointF inside(4, 4);
    const QPointF global = button_.mapToGlobal(inside);
    // Qt replaces the second press of a quick pair with a double click event. Two clicks are
    // counted only if the button goes down on that event as well.
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // The last state argument tells which buttons are held after the event, so a release
        // reports none, although the left button caused it.
        const auto buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, inside, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&button_, &event);
    }
    EXPECT_EQ(clicked.count(), 2);
}

// Each grab paints the button once and adds one entry. The first shows the normal face and gives
// true; after marking, another face is drawn and the callback gets false.
TEST_F(PngButtonTest, ThePaintCallbackLearnsWhetherTheNormalFaceWasUsed) {
    std::vector<bool> normalFaces;
    button_.SetPaintCallback([&](CPngButton& button, QPainter&, bool normal) {
        EXPECT_EQ(&button, &button_);
        normalFaces.push_back(normal);
    });
    (void)button_.grab();
    button_.SetMarked(true);
    (void)button_.grab();
    EXPECT_EQ(normalFaces, (std::vector<bool>{true, false}));
}

TEST_F(PngButtonTest, TheTooltipShowsAfterItsDelayWhileActiveAndAnEmptyTextChangesNothing) {
    QWidget window;
    window.resize(100, 100);
    auto* button = new CPngButton(&window);
    button->setGeometry(10, 10, 30, 20);
    window.show();
    // The tooltip needs a window that is really on the screen, so the test stops here if it does
    // not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    button->SetToolTipText("Close the window", true);
    // The empty text leaves the whole setting alone: the old text stays, and so does the active
    // state, although false is passed with it.
    button->SetToolTipText("", false);
    EXPECT_EQ(button->toolTip(), "Close the window");
    EXPECT_TRUE(button->IsToolTipActive());

    Hover(*button);
    // Nothing may show before the delay has passed. The waiting check that follows keeps the event
    // loop running, which the delay needs, and goes on as soon as the tooltip appears.
    EXPECT_FALSE(QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
    EXPECT_EQ(QToolTip::text(), "Close the window");
    Leave(*button);
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 3000);

    // With a text given, the flag does take effect: the same words with false switch the tooltip
    // off.
    button->SetToolTipText("Close the window", false);
    Hover(*button);
    // Waits twice the delay, so a tooltip that was still going to appear would be visible by then.
    QTest::qWait(2 * CPngButton::kToolTipDelayMs);
    EXPECT_FALSE(QToolTip::isVisible());
}

// Places controls in a small 200 by 120 window whose layout has two sections: the rectangles of
// the controls, and positions from which faces are cut when they differ from the control's place.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(skin_.WritePicture("back.png", SolidPicture({200, 120}, Qt::darkGray)));
        // The dialog is constructed before this runs, so its files have to be written before
        // show() is called.
        skin_.WriteLayout("[SCREEN]\nMain=back.png\n"
                          "[BUTTONINFO]\n"
                          "CONTROL_OK=20,30,40,16\n"
                          "LEFT_ARROW=100,60,12,10\n"
                          "[BUTTONINFO2]\n"
                          "UP_ARROW_LEFT1=7,8,12,10\n");
        dialog_.show();
    }

    // The order matters: the dialog's initialiser asks skin_ for its file, and the recorder has to
    // be in place before the dialog is built and until it is gone.
    TestSkin skin_;
    FatalProblemRecorder exits_;
    CBaseDialog dialog_{nullptr, skin_.File()};
};

TEST_F(PlacementTest, ControlsTakeTheirRectanglesAndMissingKeysDisableButtons) {
    CPngButton ok(&dialog_);
    CPngButton missing(&dialog_);
    const ButtonFaces faces{SolidSurface(Qt::red), nullptr, nullptr, nullptr, nullptr};
    dialog_.PlaceImageButton(ok, "CONTROL_OK", faces);
    // CONTROL_CANCEL is not in the layout. The button then gets the rectangle 1,1,1,1 and is
    // disabled, instead of keeping an earlier place where it could be clicked.
    dialog_.PlaceImageButton(missing, "CONTROL_CANCEL", faces);

    EXPECT_EQ(ok.geometry(), QRect(20, 30, 40, 16));
    EXPECT_EQ(ok.FacePosition(), QPoint(20, 30));
    EXPECT_EQ(ok.Faces().normal, faces.normal);
    EXPECT_TRUE(ok.isEnabled());
    EXPECT_EQ(missing.geometry(), QRect(1, 1, 1, 1));
    EXPECT_EQ(missing.FacePosition(), QPoint(1, 1));
    EXPECT_FALSE(missing.isEnabled());

    QWidget label(&dialog_);
    dialog_.PlaceControl(label, "CONTROL_OK");
    EXPECT_EQ(label.geometry(), QRect(20, 30, 40, 16));
    label.resize(5, 6);
    // Moving takes just the position from LEFT_ARROW. The size stays 5 by 6 and does not become
    // the 12 by 10 of the layout.
    dialog_.MoveControl(label, "LEFT_ARROW");
    EXPECT_EQ(label.geometry(), QRect(100, 60, 5, 6));
}

TEST_F(PlacementTest, AButtonWithASeparateFacePositionCutsAllFacesFromOneSurface) {
    CPngButton arrow(&dialog_);
    const SkinSurface arrows = SolidSurface(Qt::yellow);
    // The first key gives the button's place in the window, (100, 60), and the second the place in
    // the picture, (7, 8). One surface serves the five states, so the arrow looks the same in each
    // of them.
    dialog_.PlaceImageButton(arrow, "LEFT_ARROW", "UP_ARROW_LEFT1", arrows);
    EXPECT_EQ(arrow.geometry(), QRect(100, 60, 12, 10));
    EXPECT_EQ(arrow.FacePosition(), QPoint(7, 8));
    for (const auto& face : {arrow.Faces().normal, arrow.Faces().hover, arrow.Faces().pressed,
                             arrow.Faces().disabled, arrow.Faces().marked}) {
        EXPECT_EQ(face, arrows);
    }
}

TEST(StateSurfaces, EachPictureIsDecodedWhenFirstDrawnAndAgainOnlyAfterARelease) {
    TestSkin skin;
    FatalProblemRecorder exits;
    skin.WriteBytes("back.tcnt", "TCNT 80 50 #404040");
    skin.WriteBytes("normal.tcnt", "TCNT 80 50 #102030");
    skin.WriteBytes("over.tcnt", "TCNT 40 20 #405060");
    skin.WriteLayout("[SCREEN]\nMain=back.tcnt\n[BUTTONINFO]\nKEY_01E=10,10,20,20\n");

    // The counter is shared by the whole program, so pictures decoded by earlier tests must not
    // count here.
    decodedPictures = 0;
    CBaseDialog dialog(nullptr, skin.File());
    dialog.show();
    // The background at once only because this format tells its size only by decoding.
    EXPECT_EQ(decodedPictures, 2) << "background and mask";

    const SkinSurface normal =
        dialog.LoadStateSurface("normal.tcnt", CBaseDialog::MissingPicture::EndsProgram);
    const SkinSurface over =
        dialog.LoadStateSurface("over.tcnt", CBaseDialog::MissingPicture::EndsProgram);
    // The file does not exist. Blank yields a usable, transparent surface instead of a null
    // pointer, and no exit code is recorded for it.
    const SkinSurface missing =
        dialog.LoadStateSurface("missing.tcnt", CBaseDialog::MissingPicture::Blank);
    ASSERT_TRUE(normal && over && missing);
    EXPECT_EQ(decodedPictures, 2) << "nothing is decoded before it is drawn";
    EXPECT_TRUE(exits.ExitCodes().empty());
    // Client area plus 100 each way; the picture at its own size at the origin.
    EXPECT_EQ(normal->Pixels().size(), QSize(180, 150));
    // The picture is 40 by 20, so (39, 19) is its last pixel and (40, 19) is the first one past
    // it, which is transparent.
    EXPECT_EQ(over->Pixels().pixelColor(39, 19), QColor(0x40, 0x50, 0x60));
    EXPECT_EQ(over->Pixels().pixelColor(40, 19).alpha(), 0);
    EXPECT_EQ(missing->Pixels().pixelColor(5, 5).alpha(), 0);
    // Two for the window and one each for normal and over. Asking for the pixels of either again
    // adds nothing, and the missing picture costs no decode.
    EXPECT_EQ(decodedPictures, 4);

    CPngButton key(&dialog);
    dialog.PlaceImageButton(key, "KEY_01E", {normal, over, normal, normal, missing});
    // Mixes the states so that different faces are painted: round 0 is hovered and shows over,
    // round 1 shows normal, and round 2 is marked without hover and shows the blank surface. None
    // of the repaints may decode again.
    for (int i = 0; i < 20; ++i) {
        key.SetMarked(i % 2 == 0);
        (i % 3 == 0) ? Hover(key) : Leave(key);
        key.repaint();
        (void)dialog.grab();
    }
    EXPECT_EQ(decodedPictures, 4);

    // Released while a window is hidden: drawn again, the same, when next asked for only.
    const QImage overBefore = over->Pixels();
    over->Release();
    // Releasing a surface that is already released is allowed and decodes nothing.
    over->Release();
    EXPECT_EQ(decodedPictures, 4);
    EXPECT_EQ(over->Pixels(), overBefore);
    EXPECT_EQ(decodedPictures, 5);
    (void)over->Pixels();
    EXPECT_EQ(decodedPictures, 5);

    // The same missing name with the strict choice is reported at load time, before anything is
    // drawn. The recorder notes the exit code, so the test program itself carries on.
    dialog.LoadStateSurface("missing.tcnt", CBaseDialog::MissingPicture::EndsProgram);
    EXPECT_EQ(exits.ExitCodes(), std::vector<int>{kFatalProblemExitCode});
}

} // namespace
} // namespace tesselix

#include "PngButtonTest.moc"
