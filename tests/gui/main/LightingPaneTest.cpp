// The lighting panel of the main window against the real device library and its emulated
// keyboard: what each control sends (read back from the library's frame trace and the
// keyboard's memory), what the controls show, painting keys and the preview's timer.

#include "gui/main/LightingPane.h"

#include "core/device/DevPipeApi.h"
#include "core/device/SharedLibrary.h"
#include "core/keys/Configuration.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/UserLightingFile.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"
#include "devpipe/EmulatorControl.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/ColourButton.h"
#include "gui/widgets/ImageSlider.h"
#include "gui/widgets/PictureButton.h"
#include "gui/widgets/PrivateMessages.h"
#include "tests/gui/SkinTestSupport.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sstream>
#include <unistd.h>

namespace tesselix {
namespace {

using namespace lightingcontrol;
using test::WaitFor;

// Works the lighting controls of a running window and checks the outcome at three points: the
// frames in the library's trace, the bytes in the emulated keyboard's memory and the state the
// controls show. A test first writes any keyboard memory it needs, then calls StartWindow, since
// the window reads the lighting while attaching. MarkTrace remembers how many frames exist, and
// the helpers ending in SinceMark parse the trace again and drop that many, so a mark belongs
// right before the action under test. The colour, file and key tests also follow a change into the
// profile's user lighting file and the tints of the key buttons.
constexpr int kBeginAccess = 1;
constexpr int kEndAccess = 2;
constexpr int kReadSettings = 3;
constexpr int kReadProfileParams = 5;
constexpr int kWriteProfileParams = 6;
constexpr int kWriteKeyColours = 17;

// Ids for window_->Button, which differ from the slots of the colour memory: W is 1045 here and
// slot 44 there, Fn is 1174 and slot 116.
constexpr int kKeyW = 1045;
constexpr int kKeyG3 = 1002;
constexpr int kKeyFn = 1174;
constexpr int kKeyRightWin = 1087;

// A request frame the keyboard received, as the library's trace shows it.
struct SentFrame {
    // Byte 3 of the frame, compared with the command constants above.
    int command = 0;
    // Where in the addressed memory the transfer begins, from bytes 5 and 6 with the low byte
    // first.
    int offset = 0;
    std::vector<std::uint8_t> payload;
};

// A write to the parameter memory: where, and the bytes.
struct ParamWrite {
    // Counted from the start of the parameter memory, so for profile 0 it equals the field number.
    int offset;
    std::vector<std::uint8_t> bytes;
    // Lets whole lists be compared, so that an extra, missing or reordered write fails a test as
    // well as a wrong value.
    friend bool operator==(const ParamWrite&, const ParamWrite&) = default;
};

// GoogleTest uses this to print a mismatch. The bytes are converted to int because a uint8_t would
// be written as a character.
std::ostream& operator<<(std::ostream& out, const ParamWrite& write) {
    out << "{" << write.offset << ":";
    for (const auto byte : write.bytes) {
        out << " " << int(byte);
    }
    return out << "}";
}

// Sends one mouse event straight to the widget, at half its height. `buttons` is the state after
// the event: the left button for a press or a drag, none for a release. A move has no button that
// caused it, so NoButton is passed as the cause there.
void SendMouse(QWidget& widget, QEvent::Type type, int x, Qt::MouseButtons buttons) {
    const QPointF local(x, widget.height() / 2.0);
    QMouseEvent event(type, local, widget.mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class LightingPaneTest : public test::MainWindowFixture {
protected:
    // The trace variable is set before Init is called, so that the start of the library is traced
    // too. TracePath reads dir_ before the base SetUp has run, so dir_ must be ready from
    // construction on.
    void SetUp() override {
        ::setenv("DEVPIPE_TRACE", TracePath().c_str(), 1);
        MainWindowFixture::SetUp();
        // Started here so that a test can set the keyboard's memory before the window reads
        // it; the window's own start finds the library running.
        ASSERT_EQ(reinterpret_cast<DevPipeInitFn>(library_->Function("Init"))(0), 1);
    }

    void TearDown() override {
        // Read before the base tear-down, which ends the window. Init from SetUp needs one
        // matching End: a bound window sees to it, otherwise the lines below do.
        const bool windowEndsTheLibrary = bound_;
        MainWindowFixture::TearDown();
        if (!windowEndsTheLibrary) {
            reinterpret_cast<DevPipeEndFn>(library_->Function("End"))();
        }
        ::unsetenv("DEVPIPE_TRACE");
    }

    std::string TracePath() const { return (dir_ / "trace.txt").string(); }
    // Each profile takes 42 bytes, so field 0 of profile 2 is at offset 84.
    std::uint8_t ParamByte(int profile, int field) {
        return ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 42 * profile + field, 1)[0];
    }

    // Starts the window and waits until the keyboard is attached and the window shown.
    void StartWindow() {
        MainWindowFixture::StartWindow();
        // The window is also the context object, so the connection ends with it and the handler
        // can't outlive the window.
        QObject::connect(window_.get(), &CTesselixDlg::assignmentRequested, window_.get(),
                         [this](int keyIndex, bool) { openedAssignments_.push_back(keyIndex); });
        ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
        // The effect list is filled from what the keyboard reports, so entries in it mean that the
        // lighting has been read.
        ASSERT_TRUE(WaitFor([&] { return Pane().EffectList()->count() > 0; }));
    }

    CLightingPane& Pane() { return *window_->Lighting(); }
    // Gives a reference to the live state, so a value needed for a later comparison has to be
    // copied before the next action.
    const LightingState& State() { return Pane().Controller().State(); }

    // The lamp, clicked until the lighting view is on.
    void TurnLightingViewOn() {
        // The lamp is a toggle, and a click with the view already on would turn it off.
        if (!Pane().LightingViewOn()) {
            QTest::mouseClick(Pane().Picture(kLamp), Qt::LeftButton);
        }
        ASSERT_TRUE(Pane().LightingViewOn());
    }

    // Selects by effect code, which is not the list position: with only effects 3 and 7 offered,
    // code 7 is at position 1. Selecting the current effect again still raises the signal, and the
    // painting test uses that to show the key colours anew.
    void SelectEffect(int code) {
        const int position = Pane().Controller().Effects().PositionOf(code);
        ASSERT_GE(position, 0) << code;
        QComboBox* list = Pane().EffectList();
        list->setCurrentIndex(position);
        // setCurrentIndex doesn't raise activated, which Qt keeps for a choice made by the user,
        // so it is raised here.
        emit list->activated(position);
    }

    // ---- The trace: every request frame the keyboard received.
    std::vector<SentFrame> SentFrames() {
        // The file is read from the start on every call, so the result includes frames sent since
        // the last one.
        std::ifstream file(TracePath());
        std::vector<SentFrame> frames;
        std::string line;
        while (std::getline(file, line)) {
            if (line.find(" control out ") == std::string::npos) {
                continue;
            }
            // 13 is the length of " control out " with both its spaces, so the words that remain
            // are the frame's bytes in hex.
            std::istringstream words(line.substr(line.find(" control out ") + 13));
            std::vector<std::uint8_t> bytes;
            std::string hex;
            while (words >> hex) {
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16)));
            }
            // The first 8 bytes are the header read below, and a shorter line can't be taken
            // apart.
            if (bytes.size() < 8) {
                continue;
            }
            // The bytes 7A 05 give 0x7A + 0x05 * 256 = 122 + 1280 = 1402.
            SentFrame frame{bytes[3], bytes[5] | (bytes[6] << 8), {}};
            // Byte 4 is the payload length. It is capped at 56, which together with the 8 header
            // bytes makes 64.
            frame.payload.assign(bytes.begin() + 8,
                                 bytes.begin() + 8 + std::min<std::size_t>(bytes[4], 56));
            frames.push_back(std::move(frame));
        }
        return frames;
    }
    // The mark is a number of frames, not a place in the file, which fits because the trace is
    // parsed from the start each time.
    void MarkTrace() { mark_ = SentFrames().size(); }
    std::vector<SentFrame> FramesSinceMark() {
        auto frames = SentFrames();
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(mark_));
        return frames;
    }
    std::vector<int> CommandsSinceMark() {
        std::vector<int> commands;
        for (const auto& frame : FramesSinceMark()) {
            commands.push_back(frame.command);
        }
        return commands;
    }
    // The parameter writes since the mark; each must lie in its own BeginAccess … EndAccess.
    std::vector<ParamWrite> ParamWritesSinceMark() {
        std::vector<ParamWrite> writes;
        // Starts as false, so the mark must be set outside a transaction. The first EndAccess
        // closes it, whatever was nested.
        bool inTransaction = false;
        for (const auto& frame : FramesSinceMark()) {
            if (frame.command == kBeginAccess) {
                inTransaction = true;
            } else if (frame.command == kEndAccess) {
                inTransaction = false;
            } else if (frame.command == kWriteProfileParams) {
                EXPECT_TRUE(inTransaction) << "a write outside BeginAccess … EndAccess";
                writes.push_back({frame.offset, frame.payload});
            }
        }
        return writes;
    }

    // Key indexes in the order the window asked for their assignment. Tests use the size to tell
    // an assigning click from a painting one.
    std::vector<int> openedAssignments_;
    // Zero until MarkTrace is called, which makes the whole trace count as new.
    std::size_t mark_ = 0;
};

TEST_F(LightingPaneTest, TheAttachReadsTheLightingInTheKeyboardsOrderAndShowsTheActiveProfile) {
    // Byte 10 of the settings selects the active profile, counted from 0. It is written before the
    // window starts because the attach reads it.
    WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, {2});
    StartWindow();
    EXPECT_EQ(State().currentProfile, 2);
    EXPECT_EQ(State().effect, 20) << "the factory profile 3 holds the user lighting";
    EXPECT_EQ(Pane().EffectList()->currentText().toStdString(), ModeText("20"));
    EXPECT_EQ(Pane().UserModeList()->count(), 10);

    // ReadSettings; BeginAccess; the user lighting (BeginAccess, eight WriteKeyColours,
    // EndAccess); three ReadProfileParams; EndAccess.
    std::vector<int> expected{kReadSettings, kBeginAccess, kBeginAccess};
    // The user lighting goes out in eight chunks, each a frame of its own.
    expected.insert(expected.end(), 8, kWriteKeyColours);
    expected.insert(expected.end(), {kEndAccess, kReadProfileParams, kReadProfileParams,
                                     kReadProfileParams, kEndAccess});
    std::vector<int> commands;
    for (const auto& frame : SentFrames()) {
        commands.push_back(frame.command);
    }
    // Looks for the sequence as one unbroken run: frames may come before or after it, but one in
    // between makes the test fail.
    EXPECT_NE(std::search(commands.begin(), commands.end(), expected.begin(), expected.end()),
              commands.end());
    const auto frames = SentFrames();
    std::vector<int> colourOffsets;
    for (const auto& frame : frames) {
        if (frame.command == kWriteKeyColours) {
            colourOffsets.push_back(frame.offset);
        }
    }
    ASSERT_EQ(colourOffsets.size(), 8u);
    // Eight evenly spaced chunks ending at 378 start 54 bytes apart, since 7 * 54 = 378. Profile
    // 2's colours begin at 1024, so the last chunk is at 1402.
    EXPECT_EQ(colourOffsets.back(), 1402) << "profile 2's eighth chunk: 1024 + 378";
}

TEST_F(LightingPaneTest, TheEffectListShowsTheOfferedEffectsAndEachSelectionWritesItsFields) {
    // Slots left at 0 offer no effect. Codes 3 and 7 stand in slots 0 and 2, and the empty slot
    // between them takes no place in the list, so 7 is at position 1.
    std::vector<std::uint8_t> effectSlots(32, 0);
    effectSlots[0] = 3;
    effectSlots[2] = 7;
    WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 12, effectSlots);
    StartWindow();
    TurnLightingViewOn();
    ASSERT_EQ(Pane().EffectList()->count(), 2);
    EXPECT_EQ(Pane().EffectList()->itemText(0).toStdString(), ModeText("3"));
    EXPECT_EQ(Pane().EffectList()->itemText(1).toStdString(), ModeText("7"));
    MarkTrace();
    // The signal's position decides the effect here, as the list's own index isn't moved first.
    emit Pane().EffectList()->activated(1);
    EXPECT_EQ(State().effect, 7);
    const std::uint8_t multi = State().multiColour ? 1 : 0;
    // The effect code goes to field 0 and then the multi-colour flag to field 4, and nothing else
    // is written.
    EXPECT_EQ(ParamWritesSinceMark(), (std::vector<ParamWrite>{{0, {7}}, {4, {multi}}}));
}

TEST_F(LightingPaneTest, ArrowKeysOnTheFocusedEffectListChangeNothing) {
    StartWindow();
    TurnLightingViewOn();
    QComboBox* list = Pane().EffectList();
    window_->activateWindow();
    list->setFocus();
    // Without the focus the keys might be ignored for the wrong reason and the test would prove
    // nothing.
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == list; }));
    const int selected = list->currentIndex();
    const int framesBefore = FramesReceived();
    for (const auto key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left}) {
        // A plain QComboBox moves its selection on the up and down arrows, which here would write
        // an effect to the keyboard.
        QTest::keyClick(list, key);
    }
    EXPECT_EQ(list->currentIndex(), selected);
    // Comparing the number of frames also catches a write that repeats the value already stored.
    EXPECT_EQ(FramesReceived(), framesBefore);
}

TEST_F(LightingPaneTest, SelectingAnEffectWritesItsCodeAndForSomeTheMultiColourFlag) {
    StartWindow();
    TurnLightingViewOn();
    struct Case {
        int effect;
        // Whether selecting the effect also sends the flag in field 4, as it does for 7 and 1 but
        // not for 6, 17 and 20.
        bool withMultiColour;
    };
    const Case cases[] = {{6, false}, {7, true}, {1, true}, {17, false}, {20, false}};
    for (const auto& c : cases) {
        MarkTrace();
        SelectEffect(c.effect);
        std::vector<ParamWrite> expected{{0, {static_cast<std::uint8_t>(c.effect)}}};
        if (c.withMultiColour) {
            // The flag is read after the selection, so the expected byte is the one that belongs
            // to the new effect.
            expected.push_back({4, {static_cast<std::uint8_t>(State().multiColour ? 1 : 0)}});
        }
        EXPECT_EQ(ParamWritesSinceMark(), expected) << c.effect;
        // The trace shows what was sent, and this shows that the keyboard's memory took it.
        EXPECT_EQ(ParamByte(0, 0), c.effect);
    }
}

TEST_F(LightingPaneTest, TheVisibilityRulesFollowTheEffectAndTheLightingView) {
    StartWindow();
    // Controls of several effects are checked, because with the view off they stay hidden whatever
    // the effect is.
    for (const int id : {kEffectList, kBrightnessSlider, kSpeedSlider, kColourButton2}) {
        EXPECT_FALSE(Pane().Control(id)->isVisible()) << "the lighting view is off: " << id;
    }
    EXPECT_TRUE(Pane().Control(kLamp)->isVisible());
    EXPECT_TRUE(Pane().Button(kReportRate1)->isVisible());
    EXPECT_TRUE(Pane().Control(kRedBox)->isVisible());
    EXPECT_TRUE(Pane().Control(kLightingOffHint)->isVisible()) << "the panel says what's off";
    EXPECT_EQ(qobject_cast<QLabel*>(Pane().Control(kLightingOffHint))->text().toStdString(),
              LightText("Off"));
    TurnLightingViewOn();
    EXPECT_FALSE(Pane().Control(kLightingOffHint)->isVisible());
    struct Case {
        int effect;
        std::vector<int> shown;
        std::vector<int> hidden;
    };
    const Case cases[] = {
        {1,
         {kEffectList, kBrightnessSlider, kSpeedSlider, kFirstDirectionButton, kColourButton2,
          kMultiColourToggle2},
         {kColourButton1, kChoiceRed, kUserModeList}},
        {6, {kColourButton1, kMultiColourToggle1}, {kSpeedSlider, kColourButton2, kDirectionLabel}},
        {17, {kChoiceRed, kChoiceBlue}, {kColourButton1, kColourButton2}},
        {20,
         {kUserModeList, kPaintColourButton, kBaseColourButton, kColourPen, kBasePen},
         {kSpeedSlider, kChoiceRed}},
    };
    // The effects are selected one after another in the same window, so a control shown for one
    // must be hidden again for the next: the second colour button appears for 1 and has to go for
    // 6.
    for (const auto& c : cases) {
        SelectEffect(c.effect);
        for (const int id : c.shown) {
            EXPECT_TRUE(Pane().Control(id)->isVisible()) << c.effect << " shows " << id;
        }
        for (const int id : c.hidden) {
            EXPECT_FALSE(Pane().Control(id)->isVisible()) << c.effect << " hides " << id;
        }
    }
    // The direction pictures follow the effect: up and down for 12, spread and gather for 18.
    SelectEffect(12);
    // Only the beginning is compared, because the rest of a direction picture's name gives its
    // state, as in rightup.bmp and rightdown.bmp.
    EXPECT_TRUE(Pane().Picture(kFirstDirectionButton)->PictureName().startsWith("up"));
    SelectEffect(18);
    EXPECT_TRUE(Pane().Picture(kSecondDirectionButton)->PictureName().startsWith("julong"));
}

TEST_F(LightingPaneTest, TheSlidersWriteTheirValueOnPressMoveAndReleaseOnlyWhenItChanges) {
    // The speed slider runs against the stored value: the position is 4 minus the speed, so speed
    // 1 stands at 3. It must be stored before the window reads it.
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 2, {1}); // speed 1: speed slider at 3
    StartWindow();
    TurnLightingViewOn();
    SelectEffect(1);
    struct Case {
        int slider;
        int pressAt;
        int moveTo; // -1: no move
        // Field 2 is the speed and field 1 the brightness. In the first case the press at 3
        // matches the stored speed 1 and writes nothing, while the move to 1 writes 4 - 1 = 3. The
        // brightness isn't reversed, so stops 1 and 2 write 1 and 2.
        std::vector<ParamWrite> expected;
        // The speed faces start at 5, so position 1 shows 6.bmp and position 4 shows 9.bmp. The
        // brightness face has the number of its position.
        std::string face;
    };
    // Each case starts where the one before left the slider.
    const Case cases[] = {
        {kSpeedSlider, 3, 1, {{2, {3}}}, "6.bmp"},
        {kSpeedSlider, 0, -1, {{2, {4}}}, "5.bmp"},
        {kSpeedSlider, 4, -1, {{2, {0}}}, "9.bmp"},
        {kSpeedSlider, 4, -1, {}, "9.bmp"},
        {kBrightnessSlider, 1, 2, {{1, {1}}, {1, {2}}}, "2.bmp"},
    };
    for (const auto& c : cases) {
        auto& slider = *Pane().Slider(c.slider);
        MarkTrace();
        SendMouse(slider, QEvent::MouseButtonPress, test::SliderStopX(slider, c.pressAt),
                  Qt::LeftButton);
        QCoreApplication::processEvents();
        // The release happens where the slider already is, so it adds no write of its own to the
        // expected list.
        int releaseAt = c.pressAt;
        if (c.moveTo >= 0) {
            SendMouse(slider, QEvent::MouseMove, test::SliderStopX(slider, c.moveTo),
                      Qt::LeftButton);
            QCoreApplication::processEvents();
            releaseAt = c.moveTo;
        }
        // The left button is already up when a release arrives, so the state passed is NoButton.
        SendMouse(slider, QEvent::MouseButtonRelease, test::SliderStopX(slider, releaseAt),
                  Qt::NoButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(ParamWritesSinceMark(), c.expected) << c.slider << " " << c.pressAt;
        EXPECT_EQ(slider.FaceName().toStdString(), c.face);
        EXPECT_EQ(slider.Position(), releaseAt);
    }
    // The last speed case ended at position 4, which is speed 0, and the brightness ended at 2.
    EXPECT_EQ(ParamByte(0, 2), 0);
    EXPECT_EQ(ParamByte(0, 1), 2);
}

TEST_F(LightingPaneTest, ButtonsWriteTheirByteAndShowTheirState) {
    StartWindow();
    TurnLightingViewOn();
    struct Case {
        int effect;
        int button;
        int field;
        std::uint8_t value;
        // May name another button than the one clicked, to show that choosing one of a group
        // releases the others: after the first direction is clicked, the second shows rightup.bmp.
        int pictureOf; // a picture that shows the new state, 0 for the report-rate mark
        const char* picture;
    };
    const Case cases[] = {
        {1, kSecondDirectionButton, 3, 0, kSecondDirectionButton, "rightdown.bmp"},
        {1, kFirstDirectionButton, 3, 255, kSecondDirectionButton, "rightup.bmp"},
        {17, kChoiceGreen, 17, 2, kChoiceGreen, "lvok.bmp"},
        {17, kChoiceBlue, 17, 3, kChoiceGreen, "lv.bmp"},
        {1, kReportRate2, 15, 1, 0, nullptr},
        {1, kReportRate4, 15, 3, 0, nullptr},
    };
    for (const auto& c : cases) {
        SelectEffect(c.effect);
        MarkTrace();
        // Picture buttons and text buttons are looked up separately, so an id that isn't a
        // picture, such as a report rate, falls back to Button.
        QAbstractButton* button = Pane().Picture(c.button);
        if (button == nullptr) {
            button = Pane().Button(c.button);
        }
        ASSERT_TRUE(button->isVisible()) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        // The list must hold exactly this one write, so a button that also sent neighbouring
        // fields would fail.
        EXPECT_EQ(ParamWritesSinceMark(), (std::vector<ParamWrite>{{c.field, {c.value}}}))
            << c.button;
        EXPECT_EQ(ParamByte(0, c.field), c.value) << c.button;
        if (c.pictureOf != 0) {
            EXPECT_EQ(Pane().Picture(c.pictureOf)->PictureName().toStdString(), c.picture);
        } else {
            for (const int rate : {kReportRate1, kReportRate2, kReportRate3, kReportRate4}) {
                // Goes through the four rates so that the old mark must be gone as well. The
                // stored byte is one less than the button's number: rate 2 writes 1 and rate 4
                // writes 3.
                EXPECT_EQ(Pane().Button(rate)->IsMarked(), rate == c.button) << c.button;
            }
        }
    }
    // The multi-colour toggle flips the flag, shows it on both toggles and writes it.
    SelectEffect(2);
    // Copied before the click, because State follows the change and the flag expected afterwards
    // is the opposite of this.
    const bool before = State().multiColour;
    MarkTrace();
    QTest::mouseClick(Pane().Picture(kMultiColourToggle2), Qt::LeftButton);
    const std::uint8_t flag = before ? 0 : 1;
    EXPECT_EQ(ParamWritesSinceMark(), (std::vector<ParamWrite>{{4, {flag}}}));
    for (const int toggle : {kMultiColourToggle1, kMultiColourToggle2}) {
        EXPECT_EQ(Pane().Picture(toggle)->PictureName(),
                  flag ? QStringLiteral("sjsdown.bmp") : QStringLiteral("sjsup.bmp"));
    }
}

TEST_F(LightingPaneTest, OutOfRangeReportRateAndColourChoiceShowAsTheRulesSay) {
    // 9 is beyond the four report rates and the three colour choices. The two fall back
    // differently: the rate shows as the last one, the colour as the first.
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 15, {9});
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 17, {9});
    StartWindow();
    EXPECT_TRUE(Pane().Button(kReportRate4)->IsMarked());
    EXPECT_FALSE(Pane().Button(kReportRate1)->IsMarked());
    EXPECT_EQ(Pane().Picture(kChoiceRed)->PictureName(), QStringLiteral("hongok.bmp"));
    EXPECT_EQ(State().colourChoice, 0);
    EXPECT_EQ(ParamByte(0, 17), 9) << "shown as red, written only when chosen";
}

TEST_F(LightingPaneTest, ChoosingAColourTurnsMultiColourOffInTheKeyboardAndBothToggles) {
    StartWindow();
    TurnLightingViewOn();
    SelectEffect(1);
    // The test is about the flag being cleared, so it must be set at the start.
    ASSERT_TRUE(State().multiColour) << "the factory wave is multi-coloured";
    CColourButton* button = Pane().ColourButton(kColourButton2);
    const int paletteEntry = 23;
    const QColor picked = CColourButton::Palette()[paletteEntry];

    // From the palette.
    MarkTrace();
    QTest::mouseClick(button, Qt::LeftButton);
    CColourPopup* popup = button->OpenPopup();
    ASSERT_NE(popup, nullptr);
    // The palette has to fill its rows completely, with no gap in the last one.
    ASSERT_EQ(CColourButton::Palette().size() % CColourPopup::kColumns, 0u);
    QTest::mouseClick(popup->Cell(paletteEntry), Qt::LeftButton);
    // QColor returns int, and the braces of the expected lists don't allow narrowing to a byte.
    const auto r = static_cast<std::uint8_t>(picked.red());
    const auto g = static_cast<std::uint8_t>(picked.green());
    const auto b = static_cast<std::uint8_t>(picked.blue());
    // The flag in field 4 is cleared before the three colour bytes go to fields 5 to 7, in two
    // separate writes.
    EXPECT_EQ(ParamWritesSinceMark(), (std::vector<ParamWrite>{{4, {0}}, {5, {r, g, b}}}));
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 4, 4),
              (std::vector<std::uint8_t>{0, r, g, b}));
    for (const int toggle : {kMultiColourToggle1, kMultiColourToggle2}) {
        EXPECT_EQ(Pane().Picture(toggle)->PictureName(), QStringLiteral("sjsup.bmp"));
    }
    EXPECT_EQ(Pane().ColourButton(kColourButton1)->Colour(), picked) << "the other group follows";

    // "Other" asks the colour dialog; a cancelled dialog changes nothing.
    dialogs_.AnswerColour(QColor(10, 20, 30));
    // The answers are used in order: the first round picks 10, 20, 30 and the second cancels. The
    // checks come after both, so they also show that the cancelled round left the first colour in
    // place.
    dialogs_.AnswerColour(std::nullopt);
    for (int ask = 0; ask < 2; ++ask) {
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_NE(button->OpenPopup(), nullptr);
        QTest::mouseClick(button->OpenPopup()->OtherEntry(), Qt::LeftButton);
    }
    ASSERT_EQ(dialogs_.Questions().size(), 2u);
    // The dialog opens with the colour the button has, here the one taken from the palette.
    EXPECT_EQ(dialogs_.Questions()[0].initial, picked);
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 5, 3),
              (std::vector<std::uint8_t>{10, 20, 30}));
    EXPECT_EQ(button->Colour(), QColor(10, 20, 30));
}

TEST_F(LightingPaneTest, AnRgbBoxKeepsTheNumberTypedUpTo255) {
    StartWindow();
    auto* box = qobject_cast<QLineEdit*>(Pane().Control(kGreenBox));
    ASSERT_NE(box, nullptr);
    // Typing 300 passes through 30, which is allowed, and the third digit brings the value down to
    // the limit.
    const std::pair<const char*, const char*> cases[] = {{"300", "255"}, {"42", "42"}};
    for (const auto& [typed, shown] : cases) {
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(shown)) << typed;
    }
}

// The RGB boxes and the hex field show and edit the paint colour of the per-key lighting,
// also while the lighting controls are off. Digits are typed through the X server.
TEST_F(LightingPaneTest, TheRgbBoxesEditThePaintColour) {
    test::CXTestKeyboard keyboard;
    // The test types real key presses, which neither the offscreen platform nor a server without
    // the test extension can deliver.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard.Available()) {
        GTEST_SKIP() << "needs an X server with the test extension";
    }
    StartWindow();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    const auto box = [&](int id) { return qobject_cast<QLineEdit*>(Pane().Control(id)); };
    // Takes digits and the lower-case letters a to f, because any other character would give a
    // wrong key code. The box is emptied and focused first, as the X server sends keys to the
    // focused widget.
    const auto type = [&](int id, const char* digits) {
        box(id)->clear();
        box(id)->setFocus();
        for (const char* c = digits; *c != '\0'; ++c) {
            // Key codes follow the rows of a keyboard and not the alphabet, so the letters need a
            // table.
            constexpr unsigned kLetters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F};
            // The codes for 1 to 9 are consecutive, so '3' becomes KEY_1 + 2. Zero comes after 9
            // on the keyboard and is handled apart.
            const unsigned evdev = *c >= 'a'   ? kLetters[*c - 'a']
                                   : *c == '0' ? unsigned{KEY_0}
                                               : static_cast<unsigned>(*c - '1') + KEY_1;
            keyboard.Press(evdev);
            keyboard.Release(evdev);
        }
        // The presses come back through the X server, so the boxes hold the text only after events
        // have been delivered for a while.
        test::ProcessEventsFor(150);
    };
    type(kRedBox, "10");
    type(kGreenBox, "20");
    type(kBlueBox, "300");
    EXPECT_EQ(box(kBlueBox)->text(), QStringLiteral("255"));
    EXPECT_EQ(Pane().Controller().UserLighting().Settings().paintColour, (Colour{10, 20, 255}));
    EXPECT_EQ(Pane().ColourButton(kPaintColourButton)->Colour(), QColor(10, 20, 255));
    // 10, 20 and 255 are 0A, 14 and FF in hex.
    EXPECT_EQ(box(kHexBox)->text(), QStringLiteral("#0A14FF"));
    // Typed without the # that the field shows. The colour from the RGB boxes must survive the
    // unfinished entry.
    type(kHexBox, "0a0b0");
    EXPECT_EQ(Pane().Controller().UserLighting().Settings().paintColour, (Colour{10, 20, 255}))
        << "five digits name no colour yet";
    type(kHexBox, "0a0b0c");
    // 0a, 0b and 0c are 10, 11 and 12, so the green box must change to 11 with the hex field.
    EXPECT_EQ(Pane().Controller().UserLighting().Settings().paintColour, (Colour{10, 11, 12}));
    EXPECT_EQ(box(kGreenBox)->text(), QStringLiteral("11"));
    EXPECT_EQ(box(kHexBox)->toolTip().toStdString(), LightText("HexTip"));

    // A colour chosen with the paint colour button shows in the boxes.
    TurnLightingViewOn();
    SelectEffect(20);
    dialogs_.AnswerColour(QColor(1, 2, 3));
    CColourButton* paint = Pane().ColourButton(kPaintColourButton);
    QTest::mouseClick(paint, Qt::LeftButton);
    QTest::mouseClick(paint->OpenPopup()->OtherEntry(), Qt::LeftButton);
    EXPECT_EQ(box(kRedBox)->text(), QStringLiteral("1"));
    EXPECT_EQ(box(kGreenBox)->text(), QStringLiteral("2"));
    EXPECT_EQ(box(kBlueBox)->text(), QStringLiteral("3"));
    EXPECT_EQ(box(kHexBox)->text(), QStringLiteral("#010203"));
}

TEST_F(LightingPaneTest, KeyClicksPaintOnlyForTheUserLightingAndNeverTheMacroKeys) {
    StartWindow();
    TurnLightingViewOn();

    // Effect 4: nothing to paint, so the click sends nothing and assigns the key instead.
    SelectEffect(4);
    const int framesBefore = FramesReceived();
    QTest::mouseClick(window_->Button(kKeyW), Qt::LeftButton);
    EXPECT_EQ(FramesReceived(), framesBefore);
    EXPECT_EQ(openedAssignments_.size(), 1u);
    // Emptied so that the count at the end speaks for the G key alone: W and Fn are clicked in
    // between and must add nothing.
    openedAssignments_.clear();

    // Effect 20 with the colour pen: W gets the paint colour in the keyboard and the file.
    SelectEffect(20);
    QTest::mouseClick(Pane().Picture(kColourPen), Qt::LeftButton);
    // The answer must be waiting before the "Other" entry is clicked, which asks the dialog.
    dialogs_.AnswerColour(QColor(1, 2, 3));
    CColourButton* paint = Pane().ColourButton(kPaintColourButton);
    QTest::mouseClick(paint, Qt::LeftButton);
    QTest::mouseClick(paint->OpenPopup()->OtherEntry(), Qt::LeftButton);
    MarkTrace();
    QTest::mouseClick(window_->Button(kKeyW), Qt::LeftButton);
    // One painted key sends a single chunk in its own transaction, not the eight that carry the
    // whole lighting.
    EXPECT_EQ(CommandsSinceMark(), (std::vector<int>{kBeginAccess, kWriteKeyColours, kEndAccess}));
    // Three bytes per key: W is slot 44, so its colour begins at 3 * 44 = 132.
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 132, 3),
              (std::vector<std::uint8_t>{1, 2, 3}));
    const int mode = Pane().Controller().UserLighting().Mode();
    // The file is loaded afresh from disk, which shows that the painted key was saved and not just
    // held in memory. The number in its name is the profile, here 0.
    const auto file = UserLightingFile::Load(dir_ / "user" / "UserDengColor_0.userd");
    EXPECT_EQ(file.Key(mode, 44), (KeyColourEntry{{1, 2, 3}, false}));
    EXPECT_EQ(window_->Button(kKeyW)->Tint(), QColor(1, 2, 3));

    // Fn paints slot 116, which right Win shows too once the key colours are shown again.
    QTest::mouseClick(window_->Button(kKeyFn), Qt::LeftButton);
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 3 * 116, 3),
              (std::vector<std::uint8_t>{1, 2, 3}));
    // Selecting the same effect again makes the window show the stored key colours, which brings
    // the shared slot's colour to right Win.
    SelectEffect(20);
    EXPECT_EQ(window_->Button(kKeyRightWin)->Tint(), QColor(1, 2, 3));

    // The macro keys open their assignment even with the lighting view on.
    QTest::mouseClick(window_->Button(kKeyG3), Qt::LeftButton);
    EXPECT_EQ(openedAssignments_.size(), 1u);
}

TEST_F(LightingPaneTest, ABaseColourEqualToTheCurrentOneWritesAndSendsNothing) {
    StartWindow();
    TurnLightingViewOn();
    SelectEffect(20);
    // A copy, because the second half of the test derives a different colour from the original
    // one.
    const Colour base = Pane().Controller().UserLighting().Settings().baseColour;
    const auto file = dir_ / "user" / "UserDengColor_0.userd";
    const auto fileBefore = std::filesystem::last_write_time(file);
    const int framesBefore = FramesReceived();
    dialogs_.AnswerColour(QColor(base.red, base.green, base.blue));
    CColourButton* button = Pane().ColourButton(kBaseColourButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button->OpenPopup()->OtherEntry(), Qt::LeftButton);
    EXPECT_EQ(FramesReceived(), framesBefore);
    // An unchanged time shows that the file wasn't written at all, not even with the same content.
    EXPECT_EQ(std::filesystem::last_write_time(file), fileBefore);

    // A new base colour reaches the keyboard in eight chunks.
    dialogs_.AnswerColour(QColor(base.red ^ 0xFF, base.green, base.blue));
    MarkTrace();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button->OpenPopup()->OtherEntry(), Qt::LeftButton);
    const auto commands = CommandsSinceMark();
    // The base colour touches many keys, so the whole lighting is sent, where a single painted key
    // needs one chunk.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kWriteKeyColours), 8);
}

TEST_F(LightingPaneTest, AnotherProfilesUserLightingGoesToItsOwnColourMemory) {
    StartWindow();
    MarkTrace();
    // Switches by a direct call in a running window, while the attach test starts with profile 2
    // already active.
    Pane().ReadForProfile(2);
    std::vector<int> offsets;
    for (const auto& frame : FramesSinceMark()) {
        if (frame.command == kWriteKeyColours) {
            offsets.push_back(frame.offset);
        }
    }
    ASSERT_EQ(offsets.size(), 8u);
    // Writing to the first profile's memory would start at a lower offset, so the first and last
    // offsets together show that the whole transfer went to profile 2.
    EXPECT_EQ(offsets.front(), 1024);
    EXPECT_EQ(offsets.back(), 1402);
    EXPECT_EQ(State().currentProfile, 2);
    EXPECT_EQ(State().effect, 20);
}

// Collects the running timers among the window's children at any depth. The window keeps ownership
// of them. The preview test counts on no other timer running, so a new permanent timer in the
// window would upset its numbers.
std::vector<QTimer*> ActiveTimers(const QObject& window) {
    std::vector<QTimer*> active;
    for (QTimer* timer : window.findChildren<QTimer*>()) {
        if (timer->isActive()) {
            active.push_back(timer);
        }
    }
    return active;
}

TEST_F(LightingPaneTest, ThePreviewTicksOnlyWhileTheWindowIsShownAndTheLightingViewOn) {
    StartWindow();
    EXPECT_TRUE(ActiveTimers(*window_).empty()) << "the lighting view is off";
    TurnLightingViewOn();
    SelectEffect(4);
    EXPECT_EQ(ActiveTimers(*window_).size(), 1u);
    // A tint on a key proves that the preview has really drawn something, beyond its timer being
    // active.
    ASSERT_TRUE(WaitFor([&] { return window_->Button(kKeyW)->Tint().has_value(); }));

    window_->hide();
    EXPECT_TRUE(ActiveTimers(*window_).empty()) << "hidden in the notification area";
    CPrivateMessageEvent open(PrivateMessage::Open, kTagOpen);
    // Opening the window again must restart the timer without another click on the lamp, as the
    // lighting view stayed on while it was hidden.
    QApplication::sendEvent(window_.get(), &open);
    EXPECT_EQ(ActiveTimers(*window_).size(), 1u);

    QTest::mouseClick(Pane().Picture(kLamp), Qt::LeftButton);
    EXPECT_TRUE(ActiveTimers(*window_).empty()) << "the lighting view was turned off";
    // The last tint must go too, or the key would keep a preview colour with the lighting view
    // off.
    EXPECT_FALSE(window_->Button(kKeyW)->Tint().has_value());
}

TEST_F(LightingPaneTest, APreviewStepRepaintsOnlyTheKeysWhoseTintChanged) {
    StartWindow();
    TurnLightingViewOn();
    SelectEffect(6); // a still picture: after the first step nothing changes
    // The toggle flips the flag, so it is clicked only when the flag is off.
    if (!State().multiColour) {
        QTest::mouseClick(Pane().Picture(kMultiColourToggle1), Qt::LeftButton);
    }
    // The step is called directly, which makes the count independent of when the timer fires.
    Pane().OnPreviewTimer();
    EXPECT_GT(Pane().LastTintRepaints(), 100);
    Pane().OnPreviewTimer();
    // The second step computes the same tints, so no key needs painting. A count above 0 would
    // mean that unchanged keys are painted again.
    EXPECT_EQ(Pane().LastTintRepaints(), 0);
}

TEST_F(LightingPaneTest, TheLanguageMessageSetsTheLightingCaptionsAndEffectNames) {
    StartWindow();
    auto* brightness = qobject_cast<QLabel*>(Pane().Control(kBrightnessLabel));
    EXPECT_EQ(brightness->text().toStdString(), LightText("Light", 0));
    EXPECT_EQ(qobject_cast<QLabel*>(Pane().Control(1207))->text(), QStringLiteral("RGB"));
    EXPECT_EQ(Pane().Button(kReportRate1)->text().toStdString(), LightText("report1", 0));

    // The user chose French: the stored language changes, then the message goes out.
    languageStore_.WriteDword("", "dwLanguageId", 0x040C);
    const int french = 3;
    MarkTrace();
    CPrivateMessageEvent language(PrivateMessage::Language, kTagLanguage, french);
    QApplication::sendEvent(window_.get(), &language);
    EXPECT_EQ(brightness->text().toStdString(), LightText("Light", french));
    // Guards the check above it: with equal texts in both languages it would pass even if the
    // caption hadn't changed.
    EXPECT_NE(LightText("Light", french), LightText("Light", 0));
    EXPECT_EQ(Pane().EffectList()->itemText(0).toStdString(), ModeText("1", french));
    const auto commands = CommandsSinceMark();
    // Looks for the command anywhere after the mark, so other frames sent on the language change
    // don't matter.
    EXPECT_NE(std::find(commands.begin(), commands.end(), kReadSettings), commands.end())
        << "the lighting is read again";
}

TEST_F(LightingPaneTest, TheLightingPanelIsGrabbedForReview) {
    StartWindow();
    TurnLightingViewOn();
    SelectEffect(1);
    // Twelve steps by hand move the wave on from its start without waiting for the timer.
    for (int step = 0; step < 12; ++step) {
        Pane().OnPreviewTimer();
    }
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    EXPECT_TRUE(window_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/lighting-wave.png")));
    CColourPopup* palette = Pane().ColourButton(kColourButton2)->OpenPalette();
    EXPECT_TRUE(palette->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/lighting-palette.png")));
    // Closed before the next effect is selected, so that the open palette doesn't stand in the way
    // of the last picture.
    palette->close();
    SelectEffect(20);
    EXPECT_TRUE(window_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/lighting-user.png")));
}

} // namespace
} // namespace tesselix
