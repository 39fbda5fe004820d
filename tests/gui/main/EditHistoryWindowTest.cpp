// Undo and redo in the main window with real key presses, against the emulated keyboard:
// what Apply writes after an undo, what its tooltip says, and the menu's entries.

#include "core/keys/KeyCatalogue.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/ProfileParamBlock.h"
#include "gui/composite/DlgComposite.h"
#include "gui/composite/MacroPageView.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/LightingPane.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/ImageSlider.h"
#include "gui/widgets/PictureButton.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <initializer_list>
#include <linux/input-event-codes.h>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// Key codes here use the Linux input numbering: the test taps KEY_B (48) and then expects the
// record's value to be kCodeB. The two usages below are USB HID numbers for the same letters, so B
// is 48 in a record but 0x05 in what is sent.
constexpr KeyCode kCodeA = 30;
constexpr KeyCode kCodeB = 48;
constexpr KeyCode kCodeC = 46;
constexpr int kUsageB = 0x05;
constexpr int kUsageC = 0x06;

constexpr int kApplyId = 1006;
constexpr int kMenuButtonId = 1139;

class EditHistoryWindowTest : public test::XTestWindowFixture {
protected:
    // The assignment dialog's OK after `evdevCode` was pressed for the key `code`.
    void Assign(KeyCode code, unsigned evdevCode) {
        const std::optional<int> button = ButtonOfKey(KeyIndexOf(code), window_->Bank());
        ASSERT_TRUE(button.has_value());
        AssignOn(*button, evdevCode);
    }

    // Presses `key` with the modifiers held, in the main window.
    void Press(std::initializer_list<unsigned> modifiers, unsigned key) {
        for (const unsigned modifier : modifiers) {
            keyboard_.Press(modifier);
        }
        keyboard_.Press(key);
        keyboard_.Release(key);
        // Each modifier has to be released again, or the X server would keep it down and turn the
        // next plain key into a shortcut.
        for (const unsigned modifier : modifiers) {
            keyboard_.Release(modifier);
        }
        // The presses reach Qt by way of the X server, so the event loop has to run before their
        // effect can be checked.
        ProcessEventsFor(150);
    }
    void PressInWindow(std::initializer_list<unsigned> modifiers, unsigned key) {
        window_->activateWindow();
        // Unlike QTest's clicks, which are sent straight to a widget, these keys go to whichever
        // window has the focus. After the dialog closes, that need not be the main window yet.
        ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
        Press(modifiers, key);
    }

    void ClickApply() {
        QTest::mouseClick(window_->Button(kApplyId), Qt::LeftButton);
        ProcessEventsFor(50);
    }
    KeyRecord RecordOf(KeyCode code) {
        return ActiveArea()[static_cast<std::size_t>(KeyIndexOf(code))];
    }
    std::vector<int> SentFor(KeyCode code) { return KeyUsagesOf(profile_, SlotOf(code)); }
    QString ApplyTip() { return window_->Button(kApplyId)->toolTip(); }
    std::string KeyTip(KeyCode code) {
        return window_->Button(*ButtonOfKey(KeyIndexOf(code), window_->Bank()))
            ->toolTip()
            .toStdString();
    }
};

TEST_F(EditHistoryWindowTest, CtrlZTakesBackTheLastEditBeforeApplyAndRedoBringsItBack) {
    profile_ = window_->Device()->GetActiveProfile();
    const KeyRecord bIsC{.kind = kKeyKindKey, .value = kCodeC};
    EXPECT_EQ(ApplyTip(), "Nothing to apply");
    Assign(kCodeA, KEY_B);
    Assign(kCodeB, KEY_C);
    EXPECT_EQ(RecordOf(kCodeB), bIsC);
    EXPECT_EQ(ApplyTip(), "Apply writes: A: default -> B; B: default -> C");

    ASSERT_NE(KeyTip(kCodeB), KeyName(kCodeB));
    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(RecordOf(kCodeB), KeyRecord{}) << "the second edit is taken back";
    EXPECT_EQ(KeyTip(kCodeB), KeyName(kCodeB)) << "and its key button shows so";
    EXPECT_EQ(RecordOf(kCodeA).value, kCodeB) << "the first stays";
    EXPECT_EQ(ApplyTip(), "Apply writes: A: default -> B");
    ClickApply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(SentFor(kCodeA), std::vector<int>{kUsageB});
    EXPECT_EQ(SentFor(kCodeB), std::vector<int>{kUsageB}) << "B keeps its own function";

    PressInWindow({KEY_LEFTCTRL, KEY_LEFTSHIFT}, KEY_Z);
    EXPECT_EQ(RecordOf(kCodeB), bIsC);
    EXPECT_TRUE(window_->ConfigurationChanged()) << "a redo after Apply is a new edit";
    EXPECT_EQ(ApplyTip(), "Apply writes: B: default -> C");
    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_FALSE(window_->ConfigurationChanged()) << "back to what the keyboard holds";
    PressInWindow({KEY_LEFTCTRL}, KEY_Y);
    ClickApply();
    EXPECT_EQ(SentFor(kCodeB), std::vector<int>{kUsageC});
    EXPECT_EQ(SentFor(kCodeC), std::vector<int>{kUsageC});

    // The menu button offers both with their shortcuts; its Undo takes back the redo.
    menus_.Answer(CEditHistoryActions::kUndoCommand);
    QTest::mouseClick(window_->Button(kMenuButtonId), Qt::LeftButton);
    ASSERT_FALSE(menus_.Menus().empty());
    const std::vector<MenuCommand>& menu = menus_.Menus().back();
    ASSERT_GE(menu.size(), 4u);
    EXPECT_EQ(menu[2].text, "Undo\tCtrl+Z");
    EXPECT_EQ(menu[3].text, "Redo\tCtrl+Shift+Z, Ctrl+Y");
    EXPECT_FALSE(menu[3].enabled) << "nothing to redo";
    EXPECT_EQ(RecordOf(kCodeB), KeyRecord{});
    ClickApply();
    EXPECT_EQ(SentFor(kCodeB), std::vector<int>{kUsageB});
    EXPECT_EQ(SentFor(kCodeA), std::vector<int>{kUsageB});
}

// Without a window manager (as on the test X server) nothing hands the focus back when the
// dialog closes: Ctrl+Z right after OK, with no click in between, must still reach the main
// window. The dialog runs its own loop, as in the program: the click on the key returns
// once OK closed it.
class FocusAfterTheDialogTest : public EditHistoryWindowTest {
protected:
    FocusAfterTheDialogTest() { dialogRunsItsOwnLoop_ = true; }
};

TEST_F(FocusAfterTheDialogTest, CtrlZRightAfterOkReachesTheMainWindow) {
    profile_ = window_->Device()->GetActiveProfile();
    QTimer::singleShot(0, [&] {
        if (!WaitFor([&] { return dialog_->Capture().HasGrab(); })) {
            ADD_FAILURE() << "the dialog never took the keyboard";
            dialog_->reject();
            return;
        }
        Press({}, KEY_B);
        QWidget* ok = dialog_->Control(Tesselix_DlgComposite::kOkId);
        QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(4, ok->height() / 2));
    });
    QTest::mouseClick(window_->Button(*ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank())),
                      Qt::LeftButton);
    ASSERT_FALSE(dialog_->isVisible());
    ASSERT_EQ(RecordOf(kCodeA).value, kCodeB);
    Press({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(RecordOf(kCodeA), KeyRecord{}) << "Ctrl+Z reached the main window";
    EXPECT_FALSE(window_->ConfigurationChanged());
}

// The dialog's OK that gives a key a macro made in the same opening changes the key and the
// macro list: one step, which one Ctrl+Z takes back whole.
TEST_F(EditHistoryWindowTest, OneCtrlZTakesBackAKeyAndTheNewMacroThatItsOkGaveIt) {
    const auto click = [&](int controlId) {
        QWidget* control = dialog_->Control(controlId);
        ASSERT_NE(control, nullptr) << controlId;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        ProcessEventsFor(20);
    };
    const std::optional<int> button = ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank());
    ASSERT_TRUE(button.has_value());
    QTest::mouseClick(window_->Button(*button), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    click(Tesselix_DlgComposite::kMacroPageId);
    click(CMacroPageView::kAddId);
    click(Tesselix_DlgComposite::kOkId);
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    ASSERT_EQ(RecordOf(kCodeA).kind, kKeyKindMacro);
    ASSERT_EQ(configuration_.macros.Count(), 1u);
    ASSERT_TRUE(window_->ConfigurationChanged());

    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(RecordOf(kCodeA), KeyRecord{});
    EXPECT_EQ(configuration_.macros.Count(), 0u) << "the macro goes with the key";
    EXPECT_FALSE(window_->ConfigurationChanged()) << "back to what the keyboard holds";
    EXPECT_EQ(ApplyTip(), "Nothing to apply");
}

// Lighting edits, written at once, and key edits share one history: Ctrl+Z takes them back
// in the order they were made, and a lighting undo writes the earlier value into the
// keyboard without making anything to apply.
TEST_F(EditHistoryWindowTest, CtrlZTakesBackLightingAndKeyEditsInTheOrderTheyWereMade) {
    using namespace lightingcontrol;
    profile_ = window_->Device()->GetActiveProfile();
    CLightingPane& lighting = *window_->Lighting();
    // Clicks the lamp only when the view is off, so the test does not depend on the state the
    // window starts in.
    if (!lighting.LightingViewOn()) {
        QTest::mouseClick(lighting.Picture(kLamp), Qt::LeftButton);
    }
    ASSERT_TRUE(lighting.LightingViewOn());
    const auto param = [&](int field) {
        // Each profile's parameters take 42 bytes, so field f of profile 1 is at 42 + f. The byte
        // comes from the emulator's memory, not from the window.
        return ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 42 * profile_ + field, 1)[0];
    };
    // Moves a slider to a stop other than its own; the stop it was at.
    const auto moveSlider = [&](int controlId) {
        CImageSlider& slider = *lighting.Slider(controlId);
        const int from = slider.Position();
        // Picks a target that always differs from the current stop: from 4 it goes to 0, from 0 to
        // 3. A click on the current stop would make no edit to undo.
        const int to = from == 0 ? 3 : 0;
        QTest::mouseClick(&slider, Qt::LeftButton, {},
                          QPoint(test::SliderStopX(slider, to), slider.height() / 2));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns an int.
        EXPECT_TRUE(WaitFor([&] { return slider.Position() == to; })) << controlId;
        ProcessEventsFor(50);
        return from;
    };
    const std::uint8_t brightness = param(paramfield::kBrightness);
    const std::uint8_t speed = param(paramfield::kSpeed);
    moveSlider(kBrightnessSlider);
    ASSERT_NE(param(paramfield::kBrightness), brightness);
    // With the lighting switch on, the G keys still open the assignment.
    const int g1Index = GKeyIndex(0, window_->Bank());
    const auto g1 = [&] { return ActiveArea()[static_cast<std::size_t>(g1Index)]; };
    // A copy, whereas g1() reads the record afresh at each call.
    const KeyRecord g1Before = g1();
    AssignOn(*ButtonOfKey(g1Index, window_->Bank()), KEY_B);
    ASSERT_EQ(g1().kind, kKeyKindKey);
    ASSERT_EQ(g1().value, kCodeB);
    moveSlider(kSpeedSlider);
    ASSERT_NE(param(paramfield::kSpeed), speed);

    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(param(paramfield::kSpeed), speed);
    // The slider runs against the stored byte: a speed of 1 is shown at stop 3.
    EXPECT_EQ(lighting.Slider(kSpeedSlider)->Position(), 4 - speed) << "the slider shows it";
    EXPECT_EQ(g1().value, kCodeB) << "the key edit came before";
    // Still true because of the G key's assignment, which has not been applied; undoing the speed
    // does not touch it.
    EXPECT_TRUE(window_->ConfigurationChanged());

    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(g1(), g1Before);
    EXPECT_FALSE(window_->ConfigurationChanged());
    // The brightness edit is older than the key edit, so it must survive this second undo.
    EXPECT_NE(param(paramfield::kBrightness), brightness);

    PressInWindow({KEY_LEFTCTRL}, KEY_Z);
    EXPECT_EQ(param(paramfield::kBrightness), brightness);
    EXPECT_FALSE(window_->ConfigurationChanged()) << "a lighting undo leaves nothing to apply";

    // After three undos, redo starts again with the oldest edit, the brightness.
    PressInWindow({KEY_LEFTCTRL}, KEY_Y);
    EXPECT_NE(param(paramfield::kBrightness), brightness);
    // The controller's own state must follow the redo too, not just the byte in the keyboard.
    EXPECT_EQ(lighting.Controller().State().brightness, param(paramfield::kBrightness));
}

} // namespace
} // namespace tesselix
