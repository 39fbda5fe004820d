// The key assignment dialog in the main window, against the real device library and its
// emulated keyboard. Keys are pressed through the X server's test extension, so that the
// dialog sees what a real keyboard would give it: native scan codes, auto-repeat, and a
// keyboard grab that decides which window gets them.

#include "gui/composite/DlgComposite.h"

#include "core/device/DevPipeApi.h"
#include "core/device/SharedLibrary.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroRecording.h"
#include "core/macros/MacroStore.h"
#include "core/macros/MacroText.h"
#include "core/text/Text.h"
#include "devpipe/EmulatorControl.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/MessageBoxPrompt.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/PrivateMessages.h"
#include "tests/gui/SkinTestSupport.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/TempDir.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// The main window's button for the A key, and the index of that key's record in the active area.
// Tests that open the dialog from this button find its result in this record.
constexpr int kButtonA = 1058;
constexpr int kIndexA = 30;

// Sends a press and a release through the X server, then runs the event loop for 100 ms. The
// events come back from the server on their own time, and the dialog can handle them only while
// events are processed.
void Tap(test::CXTestKeyboard& keyboard, unsigned evdevCode) {
    keyboard.Press(evdevCode);
    keyboard.Release(evdevCode);
    ProcessEventsFor(100);
}

// Counts the key events that reach a widget.
class CKeyEventCounter final : public QObject {
public:
    int count = 0;

protected:
    // Hands the event on to the base, which lets it through, so the watched widget still gets what
    // is counted. One key pressed and let go counts 2.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Declared ahead because a test uses it before the definition, which stands with the macro page's
// tests.
MacroRecord StoredMacro(std::u16string_view name, std::uint16_t number, KeyCode key);

// The window's and the dialog's questions go to the script unless a test puts real message
// boxes in front.
class CSwitchablePrompt final : public CUserPrompt {
public:
    explicit CSwitchablePrompt(CUserPrompt& script) : target(&script) {}
    PromptAnswer Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) override {
        return target->Ask(text, buttons, icon);
    }
    // Not owned: a prompt put here must live for as long as questions may be asked through it.
    CUserPrompt* target;
};

// Starts the main window with the key assignment dialog for each test. OpenFrom opens the dialog
// from a button of the window, Click works one of its controls, and Tap sends real keys to
// whatever holds the keyboard. What the dialog stored is then read from the configuration, and in
// some tests from the emulated keyboard as well.
class DlgCompositeTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        // Checked before the window is built. A skip in SetUp also keeps the test body from
        // running, so no test meets a null dialog_ on a machine without the X test extension.
        if (qgetenv("QT_QPA_PLATFORM") == "offscreen" || !keyboard_.Available()) {
            GTEST_SKIP() << "needs an X server with the test extension";
        }
        MainWindowFixture::SetUp();
        // Set before the window starts. Until a test changes the target, questions pass through to
        // prompt_, where the tests answer and read them.
        promptOverride_ = &dialogPrompt_;
        StartWindowWithAssignmentDialog(dialog_);
    }

    // Opens the dialog by a click on a button of the main window and waits until it has
    // the keyboard when it shows the single-key page with the keyboard chosen.
    void OpenFrom(int controlId) {
        QTest::mouseClick(window_->Button(controlId), Qt::LeftButton);
        // A failed ASSERT leaves this helper but not the test that called it, which goes on with
        // its next line.
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_));
        // The grab belongs to this page and this input alone, so waiting for it on the macro page,
        // for example, would run into the timeout. Where it is due, a key sent before it is held
        // could go to another window.
        if (dialog_->Choice().Page() == AssignmentPage::SingleKey &&
            dialog_->Choice().Input() == SingleKeyInput::Keyboard) {
            ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
        }
        ProcessEventsFor(50);
    }

    // Clicks 4 pixels from the left edge at half height. A check box takes clicks on its indicator
    // and caption, and the middle of a wide box without a caption would miss both. QTest hands the
    // click to the control directly, not through the X server.
    void Click(int controlId) {
        QWidget* control = dialog_->Control(controlId);
        ASSERT_NE(control, nullptr) << controlId;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        ProcessEventsFor(20);
    }

    QWidget* KeyField() const { return dialog_->Control(Tesselix_DlgComposite::kKeyFieldId); }
    // The cast is not checked, so this relies on the control behind the id being a line edit.
    QString KeyFieldText() const {
        return static_cast<QLineEdit*>(dialog_->Control(Tesselix_DlgComposite::kKeyFieldId))
            ->text();
    }

    test::CXTestKeyboard keyboard_;
    // Aimed at prompt_ of the base fixture, which exists by now because base members are built
    // first.
    CSwitchablePrompt dialogPrompt_{prompt_};
    Tesselix_DlgComposite* dialog_ = nullptr; // owned by the window
};

// Takes several kinds of key through the same round: empty the record, open the dialog, press the
// key, OK, and compare the record. The state of the main window is checked on the way, both while
// the dialog is open and after it has closed.
TEST_F(DlgCompositeTest, AKeyPressedOnTheSingleKeyPageIsWhatOkStores) {
    struct Case {
        const char* what;
        unsigned evdevCode;
        KeyRecord expected;
    };
    // The stored values cannot be taken from the evdev constants. For B both are 48, but Print
    // Screen is evdev code 99 and is stored as 311, and Volume Up becomes an entry of the
    // multimedia kind. Pressing the edited key itself gives the default record.
    const Case cases[] = {
        {"the edited key itself", KEY_A, {}},
        {"another key", KEY_B, {.kind = kKeyKindKey, .value = 48}},
        {"Volume Up: its multimedia entry", KEY_VOLUMEUP, {.kind = kKeyKindMultimedia, .value = 6}},
        {"Print Screen", KEY_SYSRQ, {.kind = kKeyKindKey, .value = 311}},
        {"left Windows key", KEY_LEFTMETA, {.kind = kKeyKindKey, .value = 347}},
        {"right Windows key", KEY_RIGHTMETA, {.kind = kKeyKindKey, .value = 348}},
        {"Menu key", KEY_COMPOSE, {.kind = kKeyKindKey, .value = 349}},
    };
    for (const auto& c : cases) {
        // Emptied in each round, so that the record stored by the round before cannot pass for the
        // result of this one.
        ActiveArea()[kIndexA] = KeyRecord{};
        OpenFrom(kButtonA);
        EXPECT_EQ(window_->State().assignmentDialogsOpen, 1) << c.what;
        EXPECT_EQ(window_->Button(kButtonA)->CurrentFace(), ButtonFace::TwoStateOn)
            << "the key shows it is being edited";
        Tap(keyboard_, c.evdevCode);
        // Volume Up is kept as a multimedia entry and leaves the key field empty; the other keys
        // of the table must show a name there.
        EXPECT_EQ(KeyFieldText().isEmpty(), c.evdevCode == KEY_VOLUMEUP) << c.what;
        Click(Tesselix_DlgComposite::kOkId);
        EXPECT_FALSE(dialog_->isVisible()) << c.what;
        EXPECT_EQ(ActiveArea()[kIndexA], c.expected) << c.what;
        EXPECT_EQ(window_->State().assignmentDialogsOpen, 0) << c.what;
        EXPECT_NE(window_->Button(kButtonA)->CurrentFace(), ButtonFace::TwoStateOn) << c.what;
    }
    EXPECT_TRUE(window_->ConfigurationChanged());
    // Asked of the X server, which would still report a holder if the dialog had closed without
    // letting go of the keyboard.
    EXPECT_TRUE(keyboard_.KeyboardIsFree());
}

TEST_F(DlgCompositeTest, AKeyHeldDownIsTakenOnce) {
    // Repeats start after 150 ms and come every 20 ms, so a key held for 500 ms repeats about (500
    // - 150) / 20 = 17 times. That is plenty to show that repeats are seen but not taken.
    keyboard_.SetRepeat(150, 20);
    OpenFrom(kButtonA);
    QSignalSpy taken(dialog_, &Tesselix_DlgComposite::keyTaken);
    keyboard_.Press(KEY_B);
    ProcessEventsFor(500);
    // Were the focus to move on at the press, the repeats that follow would land in the next
    // control.
    EXPECT_EQ(dialog_->focusWidget(), KeyField()) << "the focus waits while the key is held";
    keyboard_.Release(KEY_B);
    ProcessEventsFor(200);
    EXPECT_GT(dialog_->Capture().RepeatsSeen(), 0) << "the X server repeated the key";
    EXPECT_EQ(taken.count(), 1);
    EXPECT_NE(dialog_->focusWidget(), KeyField()) << "let go, the focus moves on";
    // The release ends the capture, which leaves the following keys, such as Tab, to the dialog's
    // controls.
    EXPECT_FALSE(dialog_->Capture().IsOn());
    Click(Tesselix_DlgComposite::kCancelId);
}

// With the mouse chosen no key is taken, and none reaches the main window behind the
// dialog; the dialog's own controls get them, so that it can be worked from the keyboard.
TEST_F(DlgCompositeTest, WithTheMouseChosenKeysAreNeitherTakenNorSeenByTheMainWindow) {
    OpenFrom(kButtonA);
    Click(Tesselix_DlgComposite::kMouseBoxId);
    EXPECT_FALSE(dialog_->Capture().IsOn());
    // Lives on the stack. Qt drops an event filter when the filter object is destroyed, so it need
    // not be removed by hand.
    CKeyEventCounter counter;
    window_->installEventFilter(&counter);
    QSignalSpy taken(dialog_, &Tesselix_DlgComposite::keyTaken);
    Tap(keyboard_, KEY_C);
    // The Windows key is tried along with a letter, since it is one of the keys the capture would
    // take.
    Tap(keyboard_, KEY_LEFTMETA);
    EXPECT_EQ(taken.count(), 0);
    EXPECT_EQ(counter.count, 0);
    EXPECT_TRUE(KeyFieldText().isEmpty());
    Click(Tesselix_DlgComposite::kOkId);
    // Nothing was picked in the mouse list, so OK stores its first entry, 369. The entry after it
    // is 370, the right button.
    EXPECT_EQ(ActiveArea()[kIndexA], (KeyRecord{.kind = kKeyKindKey, .value = 369}));
}

// Opens the dialog on a mouse record and then on a disabled one, and leaves with OK without
// touching anything. OK writes whatever the controls show, so a record that was loaded wrongly
// would come back changed.
TEST_F(DlgCompositeTest, ARecordOpensAsItWasAndOkWithoutChangesKeepsIt) {
    const KeyRecord rightButton{.kind = kKeyKindKey, .value = 370};
    ActiveArea()[kIndexA] = rightButton;
    OpenFrom(kButtonA);
    EXPECT_TRUE(
        static_cast<QCheckBox*>(dialog_->Control(Tesselix_DlgComposite::kMouseBoxId))->isChecked());
    EXPECT_FALSE(static_cast<QCheckBox*>(dialog_->Control(Tesselix_DlgComposite::kKeyboardBoxId))
                     ->isChecked());
    const auto* mouseList =
        static_cast<QComboBox*>(dialog_->Control(Tesselix_DlgComposite::kMouseListId));
    EXPECT_EQ(mouseList->currentText().toStdString(), Text("IDS_KEYBOARD_MOU_RIGHT"));
    // The control of the chosen input is enabled and that of the other input is not.
    EXPECT_TRUE(mouseList->isEnabled());
    EXPECT_FALSE(dialog_->Control(Tesselix_DlgComposite::kKeyFieldId)->isEnabled());
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_EQ(ActiveArea()[kIndexA], rightButton);

    ActiveArea()[kIndexA] = KeyRecord{.kind = kKeyKindDisabled};
    OpenFrom(kButtonA);
    EXPECT_TRUE(KeyFieldText().isEmpty());
    // Apply is off because nothing has been changed yet, but OK still works and must keep the
    // record.
    EXPECT_FALSE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled());
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_EQ(ActiveArea()[kIndexA], KeyRecord{.kind = kKeyKindDisabled});
}

// Follows one record through the page buttons, Apply, Clear and Cancel. Apply shows at each step
// whether the dialog sees a change that is not stored yet.
TEST_F(DlgCompositeTest, PageButtonsAndClear) {
    ActiveArea()[kIndexA] = KeyRecord{.kind = kKeyKindKey, .value = 48};
    OpenFrom(kButtonA);
    Click(Tesselix_DlgComposite::kSingleKeyPageId);
    EXPECT_FALSE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled())
        << "the single-key page already showed";
    EXPECT_EQ(KeyFieldText().toStdString(), KeyName(48));

    Click(Tesselix_DlgComposite::kMultimediaPageId);
    // Changing the page is a change in itself, before anything is picked on it.
    EXPECT_TRUE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled());
    EXPECT_TRUE(dialog_->Control(Tesselix_DlgComposite::kMultimediaListId)->isVisible());
    EXPECT_FALSE(dialog_->Control(Tesselix_DlgComposite::kKeyFieldId)->isVisible());
    Click(Tesselix_DlgComposite::kApplyId);
    // The list was not touched, so its first entry is stored, as value 0. Apply leaves the dialog
    // open and goes back to disabled, because the record now matches what is shown.
    EXPECT_EQ(ActiveArea()[kIndexA], (KeyRecord{.kind = kKeyKindMultimedia, .value = 0}));
    EXPECT_FALSE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled());

    Click(Tesselix_DlgComposite::kClearId);
    // Clear also leads back to the single-key page. OK then stores the default record, which gives
    // the key its own function back.
    EXPECT_EQ(dialog_->Choice().Page(), AssignmentPage::SingleKey);
    EXPECT_TRUE(KeyFieldText().isEmpty());
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_EQ(ActiveArea()[kIndexA], KeyRecord{});

    // Cancel changes nothing.
    OpenFrom(kButtonA);
    Tap(keyboard_, KEY_B);
    Click(Tesselix_DlgComposite::kCancelId);
    EXPECT_EQ(ActiveArea()[kIndexA], KeyRecord{});
    EXPECT_EQ(window_->State().assignmentDialogsOpen, 0);
}

// Holds the dialog's own view of the grab against the X server's. KeyboardIsFree asks over a
// separate connection, so it also notices a grab that the dialog believes it has released.
TEST_F(DlgCompositeTest, TheGrabLastsOnlyWhileTheSingleKeyPageShows) {
    OpenFrom(kButtonA);
    EXPECT_FALSE(keyboard_.KeyboardIsFree());
    // The first round comes back to the single-key page and must get the grab a second time. The
    // second round stops on the macro page, and the lines after the loop return from there, so
    // that Cancel is pressed while the grab is held.
    for (int round = 0; round < 2; ++round) {
        Click(Tesselix_DlgComposite::kMacroPageId);
        EXPECT_FALSE(dialog_->Capture().IsOn());
        EXPECT_TRUE(keyboard_.KeyboardIsFree());
        if (round == 0) {
            Click(Tesselix_DlgComposite::kSingleKeyPageId);
            ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
            EXPECT_FALSE(keyboard_.KeyboardIsFree());
        }
    }
    Click(Tesselix_DlgComposite::kSingleKeyPageId);
    ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
    Click(Tesselix_DlgComposite::kCancelId);
    EXPECT_FALSE(dialog_->Capture().IsOn());
    // Qt keeps its own record of the grabbing widget, which has to be cleared as well as the
    // server's grab.
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_TRUE(keyboard_.KeyboardIsFree());

    // The keyboard going away closes the dialog as Cancel does.
    OpenFrom(kButtonA);
    // Detaches the emulated keyboard while the dialog holds the grab, so closing has to release it
    // without any button being pressed.
    emulator_.setAttached(0);
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    EXPECT_EQ(window_->State().assignmentDialogsOpen, 0);
    EXPECT_TRUE(keyboard_.KeyboardIsFree());
}

// Button 1007 of the main window opens the dialog for editing macros rather than for a key. The
// other pages and Clear must then be disabled, in their state as well as in their looks, and no
// keys are captured.
TEST_F(DlgCompositeTest, FromTheMacroEditorButtonOnlyTheMacroPageWorksAndTheDialogIsCentred) {
    OpenFrom(1007);
    EXPECT_EQ(dialog_->Choice().Page(), AssignmentPage::Macro);
    for (const int id :
         {Tesselix_DlgComposite::kSingleKeyPageId, Tesselix_DlgComposite::kMultimediaPageId,
          Tesselix_DlgComposite::kFunctionPageId, Tesselix_DlgComposite::kClearId}) {
        EXPECT_FALSE(dialog_->Button(id)->isEnabled()) << id;
        EXPECT_EQ(dialog_->Button(id)->CurrentFace(), ButtonFace::Disabled) << id;
    }
    EXPECT_TRUE(dialog_->Button(Tesselix_DlgComposite::kMacroPageId)->isEnabled());
    EXPECT_EQ(test::ControlOf<QLabel>(*dialog_, 1199).text().toStdString(),
              Text("MACRO_EDIT_TISHI"));
    // OK hands the chosen macro to G9: the dialog and the button say so where one decides.
    EXPECT_TRUE(test::ControlOf<QLabel>(*dialog_, 1199).text().contains("G9"));
    EXPECT_TRUE(window_->Button(1007)->toolTip().contains("G9"));
    const QRect screen = dialog_->screen()->availableGeometry();
    // One pixel of difference is allowed because QRect::center rounds to whole pixels, so an odd
    // and an even width cannot share an exact centre.
    EXPECT_LE(std::abs(dialog_->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(dialog_->frameGeometry().center().y() - screen.center().y()), 1);
    EXPECT_FALSE(dialog_->Capture().IsOn());
    Click(Tesselix_DlgComposite::kCancelId);
}

// Checks both sides on which the dialog can open. The place is worked out from the key's rectangle
// on the screen, which is measured again after the window has moved.
TEST_F(DlgCompositeTest, TheDialogOpensBesideTheKeyAndToItsLeftNearTheRightEdge) {
    OpenFrom(kButtonA);
    const QRect key(window_->Button(kButtonA)->mapToGlobal(QPoint(0, 0)),
                    window_->Button(kButtonA)->size());
    // The dialog's top left corner meets the key's bottom right one: a key at (100, 200), 30 wide
    // and 40 high, puts it at (130, 240).
    EXPECT_EQ(dialog_->pos(), QPoint(key.x() + key.width(), key.y() + key.height()));
    Click(Tesselix_DlgComposite::kCancelId);

    const QRect screen = window_->screen()->availableGeometry();
    // Leaves about 200 pixels of the window on the screen, too few for the dialog to fit to the
    // right of the key. The pause lets the X server carry out the move before positions are read.
    window_->move(screen.right() - 200, 0);
    ProcessEventsFor(100);
    OpenFrom(kButtonA);
    const QRect moved(window_->Button(kButtonA)->mapToGlobal(QPoint(0, 0)),
                      window_->Button(kButtonA)->size());
    // Now the dialog's right edge meets the key's left one: a key at x = 1800 and a dialog 500
    // wide give x = 1300. The height is worked out as before.
    EXPECT_EQ(dialog_->pos(), QPoint(moved.x() - dialog_->width(), moved.y() + moved.height()));
    Click(Tesselix_DlgComposite::kCancelId);
}

TEST_F(DlgCompositeTest, EnterAndEscapeKeepTheDialogOpenAndF1OpensHelp) {
    OpenFrom(kButtonA);
    // Off the single-key page, where keys are not taken as an assignment and reach the dialog's
    // ordinary key handling.
    Click(Tesselix_DlgComposite::kFunctionPageId);
    // A plain QDialog rejects on Escape and presses its default button on Enter. Here either would
    // end an edit by accident, so the dialog has to stay open.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(dialog_, key);
        EXPECT_TRUE(dialog_->isVisible()) << key;
    }
    QTest::keyClick(dialog_, Qt::Key_F1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].toLocalFile().endsWith(QStringLiteral("Help/index.html")));
    Click(Tesselix_DlgComposite::kOnScreenKeyboardId);
    EXPECT_TRUE(started_.empty()) << "no on-screen keyboard is installed here";

    // The language message sets the texts again, in the language it names.
    CPrivateMessageEvent french(PrivateMessage::Language, kTagLanguage, 3);
    // sendEvent delivers before it returns, so the new texts can be read on the next line. They
    // are compared with the texts of language 3, the one the message names.
    QCoreApplication::sendEvent(window_.get(), &french);
    EXPECT_EQ(dialog_->Button(Tesselix_DlgComposite::kFunctionPageId)->text().toStdString(),
              Text("FUNCTION_KEY", 3));
    Click(Tesselix_DlgComposite::kCancelId);
}

// Follows one assignment the whole way, from the click on the key, through the stored record and
// Apply, to the events the emulated keyboard sends.
TEST_F(DlgCompositeTest, ClickAPressBOkApplyAndTheKeyboardSendsB) {
    OpenFrom(kButtonA);
    Tap(keyboard_, KEY_B);
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_NE(window_->Button(kButtonA)->toolTip().toStdString().find(KeyName(48)),
              std::string::npos)
        << "the key button shows the new assignment";
    // Button 1006 applies the configuration to the keyboard. The changed flag falls once that is
    // done, so the emulator is read after the wait; earlier it could still play the old
    // assignment.
    QTest::mouseClick(window_->Button(1006), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window_->ConfigurationChanged(); }));
    const auto events =
        test::KeyEventsOf(emulator_, window_->Device()->GetActiveProfile(), SlotOf(30));
    // One press and one release. The code is counted differently here: B is 48 in a key record but
    // usage 0x05 in what the keyboard sends.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, DEVPIPE_EMU_EVENT_KEY);
    EXPECT_EQ(events[0].pressed, 1);
    EXPECT_EQ(events[0].code, 0x05) << "the keyboard usage of B";
    EXPECT_EQ(events[1].pressed, 0);
}

// The window's A|B indicator switches the bank as the keyboard's bank key does, so that
// the first macro key then edits bank B's G1. Clicks and keys go through the X server.
TEST_F(DlgCompositeTest, TheWindowsBankSwitchLetsG1EditBankBsG1) {
    constexpr int kBankIndicatorId = 1128;
    constexpr int kG1Id = 1000;
    constexpr KeyCode kBankBG1 = 521; // G key 10 of the keyboard's key map
    // Clicks through the X server at the widget's place on the screen, so the click lands on
    // whatever window is on top there, as a user's would.
    const auto clickOnScreen = [&](QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        keyboard_.Click(centre.x(), centre.y());
        ProcessEventsFor(100);
    };
    // Returns as many bytes as the emulator reports, out of a buffer of four. A negative length
    // gives an empty vector, so a failed read shows up as a mismatch in the comparison.
    const auto ledStatus = [&] {
        std::array<std::uint8_t, 4> status{};
        const int length = emulator_.ledStatus(status.data(), static_cast<int>(status.size()));
        return std::vector<std::uint8_t>(status.begin(), status.begin() + std::max(length, 0));
    };
    ASSERT_EQ(window_->Bank(), GKeyBank::A);
    clickOnScreen(window_->Button(kBankIndicatorId));
    ASSERT_TRUE(WaitFor([&] { return window_->Bank() == GKeyBank::B; }));
    // The second byte follows the bank, 3 for B and 2 for A. The same button text and status are
    // checked again after switching back.
    EXPECT_EQ(ledStatus(), (std::vector<std::uint8_t>{5, 3})) << "the keyboard hears of bank B";
    EXPECT_EQ(window_->Button(kG1Id)->text(), QStringLiteral("B1"));

    clickOnScreen(window_->Button(kG1Id));
    // OpenFrom is not used because it clicks through QTest, so its wait for the dialog and the
    // grab is repeated here.
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible() && dialog_->Capture().HasGrab(); }));
    ProcessEventsFor(50);
    Tap(keyboard_, KEY_B);
    Click(Tesselix_DlgComposite::kOkId);
    // The same G key has a record in each bank. B's must hold the new key while A's keeps its
    // default, which shows that the bank shown decides which record is edited.
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::B))].kind, kKeyKindKey);
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::A))].kind,
              kKeyKindDefault)
        << "bank A's G1 is not the one edited";
    QTest::mouseClick(window_->Button(1006), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window_->ConfigurationChanged(); }));
    EXPECT_EQ(KeyUsagesOf(window_->Device()->GetActiveProfile(), SlotOf(kBankBG1)),
              (std::vector<int>{0x05}))
        << "bank B's G1 types b";

    clickOnScreen(window_->Button(kBankIndicatorId));
    ASSERT_TRUE(WaitFor([&] { return window_->Bank() == GKeyBank::A; }));
    EXPECT_EQ(ledStatus(), (std::vector<std::uint8_t>{5, 2}));
    EXPECT_EQ(window_->Button(kG1Id)->text(), QStringLiteral("A1"));
}

// Each opening shows its own key's choices: the mouse list of a key without a mouse
// action is at its first entry, whatever the last key chose. Without an on-screen keyboard
// on the desktop there is no button to start one.
TEST_F(DlgCompositeTest, AnOpeningShowsItsOwnKeysChoicesOnly) {
    const auto mouseList = [&] {
        return static_cast<QComboBox*>(dialog_->Control(Tesselix_DlgComposite::kMouseListId));
    };
    // The S key is given the mouse list's second entry and opened first, so that there is a choice
    // that could be left over when A is opened next.
    ActiveArea()[31] = KeyRecord{.kind = kKeyKindKey, .value = 370}; // S: right button
    OpenFrom(1059);
    EXPECT_EQ(mouseList()->currentIndex(), 1);
    EXPECT_FALSE(dialog_->Button(Tesselix_DlgComposite::kOnScreenKeyboardId)->isVisible());
    Click(Tesselix_DlgComposite::kCancelId);
    OpenFrom(kButtonA);
    // Left over from S, this would still be 1.
    EXPECT_EQ(mouseList()->currentIndex(), 0);
    // The three boxes have no caption of their own; a screen reader names them by their labels.
    const std::pair<int, const char*> boxes[] = {
        {Tesselix_DlgComposite::kKeyboardBoxId, "IDS_MACRO_KB_KEY"},
        {Tesselix_DlgComposite::kMouseBoxId, "IDS_MACRO_MOU_KEY"},
        {Tesselix_DlgComposite::kDisabledBoxId, "IDS_KEY_DISABLED"}};
    for (const auto& [id, textKey] : boxes) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog_->Control(id));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(QAccessible::Name).toStdString(), Text(textKey)) << id;
    }
    Click(Tesselix_DlgComposite::kCancelId);
}

// From the keyboard alone: the key field takes the next key and lets go of the keyboard once
// that key is released, so that Tab goes on through the dialog, and Space works a box or a
// button. What has the focus is read as a screen reader reads it.
TEST_F(DlgCompositeTest, TheDialogWorksFromTheKeyboardAlone) {
    OpenFrom(kButtonA);
    // With nothing focused, or no accessible interface, the name is empty, which the check in
    // tabTo counts as a failure.
    const auto focusedName = [] {
        QWidget* focused = QApplication::focusWidget();
        QAccessibleInterface* accessible =
            focused != nullptr ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
    };
    // Tabs on to `controlId`, each stop named; false when Tab went round without reaching it.
    const auto tabTo = [&](int controlId) {
        // The limit ends the search when the focus goes round without meeting the control. The
        // focus is compared before Tab is pressed, so a control that already has it is found
        // without moving on.
        for (int press = 0; press < 60; ++press) {
            if (QApplication::focusWidget() == dialog_->Control(controlId)) {
                return true;
            }
            Tap(keyboard_, KEY_TAB);
            EXPECT_FALSE(focusedName().trimmed().isEmpty())
                << QApplication::focusWidget()->objectName().toStdString();
        }
        return false;
    };
    Tap(keyboard_, KEY_B);
    // Time for the release of B to end the capture and for the focus to move on.
    ProcessEventsFor(200);
    // Were the capture still on, these Tabs would be taken as the new key and the field would no
    // longer say B.
    Tap(keyboard_, KEY_TAB);
    Tap(keyboard_, KEY_TAB);
    EXPECT_EQ(KeyFieldText(), QStringLiteral("B")) << "Tab after the key moves on";

    ASSERT_TRUE(tabTo(Tesselix_DlgComposite::kMouseBoxId));
    Tap(keyboard_, KEY_SPACE);
    EXPECT_EQ(dialog_->Choice().Input(), SingleKeyInput::Mouse);
    ASSERT_TRUE(tabTo(Tesselix_DlgComposite::kMouseListId));
    // Moves the list from its first entry, 369, to the second, 370, which the record must hold at
    // the end.
    Tap(keyboard_, KEY_DOWN);
    ASSERT_TRUE(tabTo(Tesselix_DlgComposite::kOkId));
    EXPECT_EQ(focusedName(), dialog_->Button(Tesselix_DlgComposite::kOkId)->text());
    Tap(keyboard_, KEY_SPACE);
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    EXPECT_EQ(ActiveArea()[kIndexA], (KeyRecord{.kind = kKeyKindKey, .value = 370}))
        << "the second mouse entry, the right button";
}

// Disabled is a choice of the single-key page: the key then sends nothing and looks
// faded, and opens again with the choice checked.
TEST_F(DlgCompositeTest, DisabledChosenInTheDialogTurnsTheKeyOff) {
    const auto box = [&](int id) { return static_cast<QCheckBox*>(dialog_->Control(id)); };
    OpenFrom(kButtonA);
    ASSERT_TRUE(box(Tesselix_DlgComposite::kDisabledBoxId)->isVisible());
    Click(Tesselix_DlgComposite::kDisabledBoxId);
    EXPECT_TRUE(box(Tesselix_DlgComposite::kDisabledBoxId)->isChecked());
    // The boxes exclude one another: checking Disabled takes the check from Keyboard and disables
    // the key field with it.
    EXPECT_FALSE(box(Tesselix_DlgComposite::kKeyboardBoxId)->isChecked());
    EXPECT_FALSE(dialog_->Control(Tesselix_DlgComposite::kKeyFieldId)->isEnabled());
    // OpenFrom had waited for the grab, so this also shows that choosing Disabled ends a capture
    // that was already running.
    Tap(keyboard_, KEY_B);
    EXPECT_TRUE(KeyFieldText().isEmpty()) << "with Disabled checked no key is taken";
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_EQ(ActiveArea()[kIndexA], KeyRecord{.kind = kKeyKindDisabled});
    EXPECT_TRUE(window_->Button(kButtonA)->LooksFaded());
    QTest::mouseClick(window_->Button(1006), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window_->ConfigurationChanged(); }));
    // Read from the emulated keyboard after Apply: the slot of the key must send no usages at all,
    // not even its own letter.
    EXPECT_TRUE(KeyUsagesOf(window_->Device()->GetActiveProfile(), SlotOf(30)).empty());

    OpenFrom(kButtonA);
    EXPECT_TRUE(box(Tesselix_DlgComposite::kDisabledBoxId)->isChecked());
    // Choosing Keyboard again undoes Disabled and starts taking keys, so the next tap becomes the
    // new assignment.
    Click(Tesselix_DlgComposite::kKeyboardBoxId);
    Tap(keyboard_, KEY_B);
    Click(Tesselix_DlgComposite::kOkId);
    EXPECT_EQ(ActiveArea()[kIndexA], (KeyRecord{.kind = kKeyKindKey, .value = 48}));
    EXPECT_FALSE(window_->Button(kButtonA)->LooksFaded());
}

// The macro page's own history: Ctrl+Z and Ctrl+Y, pressed on the keyboard while the page
// shows, take back and bring back its changes before OK hands anything over.
TEST_F(DlgCompositeTest, CtrlZOnTheMacroPageTakesBackItsOwnChanges) {
    OpenFrom(1007);
    // Two additions make two steps of history, enough to take one back, then the other, and find
    // the end.
    Click(CMacroPageView::kAddId);
    Click(CMacroPageView::kAddId);
    const CMacroPage& page = dialog_->MacroPage().Page();
    ASSERT_EQ(page.MacroCount(), 2u);
    // Ctrl is held around the whole tap, so that both the press and the release of the letter
    // arrive with it down.
    const auto press = [&](unsigned key) {
        keyboard_.Press(KEY_LEFTCTRL);
        Tap(keyboard_, key);
        keyboard_.Release(KEY_LEFTCTRL);
        ProcessEventsFor(100);
    };
    press(KEY_Z);
    EXPECT_EQ(page.MacroCount(), 1u);
    EXPECT_EQ(static_cast<QComboBox*>(dialog_->Control(CMacroPageView::kMacroListId))->count(), 1)
        << "the list shows it";
    press(KEY_Z);
    EXPECT_EQ(page.MacroCount(), 0u);
    // With both additions taken back there is nothing left to undo, and the action says so.
    EXPECT_FALSE(dialog_->MacroPage().UndoAction()->isEnabled());
    press(KEY_Y);
    EXPECT_EQ(page.MacroCount(), 1u);
    Click(Tesselix_DlgComposite::kOkId);
    // One addition was brought back by Ctrl+Y, so one macro reaches the store, not the two that
    // were added.
    EXPECT_EQ(configuration_.macros.Count(), 1u) << "OK hands over what the page shows";
}

// OK used to close the dialog, after the macro page had already replaced
// the macro store, even when the key's record could not be written.
TEST_F(DlgCompositeTest, OkStaysOpenAndHandsNothingOverWhenTheRecordCannotBeWritten) {
    OpenFrom(1007);
    // The macro is on the page but not yet in the store, so there is something that a
    // half-finished OK could hand over.
    Click(CMacroPageView::kAddId);
    ASSERT_EQ(dialog_->MacroPage().Page().MacroCount(), 1u);
    // The keyboard refuses to say which profile it runs: the record has no area to go to.
    shared_.activeProfileCache = -1;
    emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_255, 0, 1000, 0);
    Click(Tesselix_DlgComposite::kOkId);
    // Lifted right after OK, so that Cancel and the end of the test run against a keyboard that
    // answers again.
    emulator_.injectFault(DEVPIPE_EMU_FAULT_NONE, 0, 0, 0);
    EXPECT_TRUE(dialog_->isVisible()) << "OK closes only once its choice is kept";
    EXPECT_EQ(configuration_.macros.Count(), 0u) << "the store is as it was";
    EXPECT_FALSE(window_->ConfigurationChanged());
    Click(Tesselix_DlgComposite::kCancelId);
    EXPECT_FALSE(dialog_->isVisible());
}

// Saves pictures of the single-key page, the multimedia page and the macro editor. The test checks
// that they can be saved, not what they show.
TEST_F(DlgCompositeTest, TheDialogIsGrabbedForReview) {
    ActiveArea()[kIndexA] = KeyRecord{.kind = kKeyKindKey, .value = 48};
    OpenFrom(kButtonA);
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    ProcessEventsFor(200);
    EXPECT_TRUE(dialog_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/composite-single.png")));
    Click(Tesselix_DlgComposite::kMultimediaPageId);
    ProcessEventsFor(100);
    EXPECT_TRUE(dialog_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/composite-media.png")));
    Click(Tesselix_DlgComposite::kCancelId);
    // Replaced while the dialog is closed; the next opening loads its page from the store.
    configuration_.macros.Replace({StoredMacro(u"Combo", 1, 35)});
    OpenFrom(1007);
    ProcessEventsFor(100);
    EXPECT_TRUE(dialog_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/composite-editor.png")));
    Click(Tesselix_DlgComposite::kCancelId);
}

// ---------------------------------------------------------------- the macro page

std::vector<std::pair<KeyCode, std::uint16_t>> KeysOf(const std::vector<MacroAction>& actions) {
    // Leaves the delays out, since those of a recording depend on real time and cannot be compared
    // exactly.
    std::vector<std::pair<KeyCode, std::uint16_t>> keys;
    for (const auto& action : actions) {
        keys.emplace_back(action.keyCode, action.kind);
    }
    return keys;
}

// Builds a macro of one key stroke: press, 10 ms, release. actionCount tells how many entries of
// the actions array count, here the first two. The number is what key records refer to: a record
// of the macro kind with value 2 plays the macro numbered 2.
MacroRecord StoredMacro(std::u16string_view name, std::uint16_t number, KeyCode key) {
    MacroRecord macro;
    SetMacroName(macro, name);
    macro.number = number;
    macro.cycles = 1;
    macro.actionCount = 2;
    macro.actions[0] = {.delay = 10, .keyCode = key, .kind = kMacroKeyPressed};
    macro.actions[1] = {.delay = 0, .keyCode = key, .kind = kMacroKeyReleased};
    return macro;
}

// Records real keys, checks the rows, hands the macro over with OK, applies it, and then compares
// what the emulated keyboard plays with the rows that were recorded.
TEST_F(DlgCompositeTest, RecordingTakesRealKeysAndTheKeyboardPlaysThem) {
    keyboard_.SetRepeat(150, 20);
    OpenFrom(1007);
    CMacroPageView& page = dialog_->MacroPage();
    Click(CMacroPageView::kAddId);
    ASSERT_EQ(page.Page().MacroCount(), 1u);
    // The option is read from the settings and may already be on, in which case a click would turn
    // it off.
    if (!static_cast<QCheckBox*>(dialog_->Control(CMacroPageView::kRecordDelayId))->isChecked()) {
        Click(CMacroPageView::kRecordDelayId);
    }
    EXPECT_TRUE(ReadRecordDelayOption(settings_));
    Click(CMacroPageView::kRecordId);
    // Keys pressed before the grab is held could miss the recorder, and the rows would come out
    // short.
    ASSERT_TRUE(WaitFor([&] { return page.Recorder().HasGrab(); }));
    // The list of macros must not change while one is being recorded, so adding is off until
    // recording stops.
    EXPECT_FALSE(dialog_->Button(CMacroPageView::kAddId)->isEnabled());
    keyboard_.Press(KEY_H);
    ProcessEventsFor(120);
    keyboard_.Release(KEY_H);
    ProcessEventsFor(200);
    Tap(keyboard_, KEY_I);
    Tap(keyboard_, KEY_SYSRQ);
    Tap(keyboard_, KEY_VOLUMEUP);
    Tap(keyboard_, KEY_LEFTMETA);
    // Held long enough for the X server to repeat it, J must still give just one press and one
    // release.
    keyboard_.Press(KEY_J);
    ProcessEventsFor(500);
    keyboard_.Release(KEY_J);
    ProcessEventsFor(150);
    // The same button ends the recording and gives the keyboard back.
    Click(CMacroPageView::kRecordId);
    EXPECT_FALSE(page.Recording());
    EXPECT_TRUE(keyboard_.KeyboardIsFree());
    const std::vector<MacroAction> rows = page.Page().Actions();
    using Row = std::pair<KeyCode, std::uint16_t>;
    constexpr std::uint16_t kDown = kMacroKeyPressed;
    constexpr std::uint16_t kUp = kMacroKeyReleased;
    // Volume Up leaves no rows: the list goes from Print Screen, 311, straight to the left Windows
    // key, 347.
    const std::vector<Row> expected{{35, kDown},  {35, kUp},  {23, kDown},  {23, kUp},
                                    {311, kDown}, {311, kUp}, {347, kDown}, {347, kUp},
                                    {36, kDown},  {36, kUp}};
    EXPECT_EQ(KeysOf(rows), expected);
    ASSERT_EQ(rows.size(), expected.size());
    // A row's delay is the time until the next action. These are lower bounds below the 120 and
    // 200 ms waited, because a busy machine can only stretch the pauses. Nothing follows the last
    // row, so its delay is 0.
    EXPECT_GE(rows[0].delay, 100u) << "the time H was held";
    EXPECT_GE(rows[1].delay, 150u);
    EXPECT_EQ(rows.back().delay, 0u);

    Click(Tesselix_DlgComposite::kOkId);
    ASSERT_TRUE(window_->ConfigurationChanged());
    QTest::mouseClick(window_->Button(1006), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window_->ConfigurationChanged(); }));
    constexpr int kG9SlotBankA = 15;
    const auto events =
        test::KeyEventsOf(emulator_, window_->Device()->GetActiveProfile(), kG9SlotBankA);
    ASSERT_GE(events.size(), 4u);
    // Usages as the keyboard sends them, one for the press and one for the release. The first four
    // events are enough to compare; more follow from the other recorded keys.
    const std::uint16_t usages[] = {0x0B, 0x0B, 0x0C, 0x0C}; // h, h, i, i
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(events[k].kind, DEVPIPE_EMU_EVENT_KEY) << k;
        EXPECT_EQ(events[k].code, usages[k]) << k;
        EXPECT_EQ(events[k].pressed, k % 2 == 0 ? 1 : 0) << k;
        // The keyboard keeps delays in steps of 10 ms.
        EXPECT_EQ(events[k].delayMs, rows[k].delay / 10 * 10) << k;
    }
}

TEST_F(DlgCompositeTest, WithoutTheRecordDelayOptionEveryPauseIs50Ms) {
    // Written before the dialog opens, so that the page starts with the option off.
    WriteRecordDelayOption(settings_, false);
    OpenFrom(1007);
    Click(CMacroPageView::kAddId);
    Click(CMacroPageView::kRecordId);
    ASSERT_TRUE(WaitFor([&] { return dialog_->MacroPage().Recorder().HasGrab(); }));
    Tap(keyboard_, KEY_H);
    ProcessEventsFor(200);
    Tap(keyboard_, KEY_I);
    Click(CMacroPageView::kRecordId);
    const auto& rows = dialog_->MacroPage().Page().Actions();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].delay, 50u);
    EXPECT_EQ(rows[1].delay, 50u);
    EXPECT_EQ(rows[2].delay, 50u);
    EXPECT_EQ(rows[3].delay, 0u);
    Click(Tesselix_DlgComposite::kCancelId);
    EXPECT_TRUE(configuration_.macros.Records().empty()) << "Cancel keeps the store";
}

// Sets values straight through the list's model, without an editor, and types into the cycles box.
// Both must correct what is out of range instead of refusing it.
TEST_F(DlgCompositeTest, CellsAndTheCyclesBoxTakeWhatThePageKeeps) {
    configuration_.macros.Replace({StoredMacro(u"m", 1, 35)});
    OpenFrom(1007);
    QAbstractItemModel* model = dialog_->MacroPage().ActionList()->model();
    ASSERT_EQ(model->rowCount(), 2);
    model->setData(model->index(0, 2), QStringLiteral("12345"));
    // Delays are cut to steps of 10, so 12345 is kept as 12340. One above the maximum, such as
    // 50000, becomes 40000, and the prompt tells the user so.
    EXPECT_EQ(dialog_->MacroPage().Page().Actions()[0].delay, 12340u);
    model->setData(model->index(0, 2), QStringLiteral("50000"));
    EXPECT_EQ(dialog_->MacroPage().Page().Actions()[0].delay, 40000u);
    ASSERT_FALSE(prompt_.Questions().empty());
    EXPECT_NE(prompt_.Questions().back().text.find("40000"), std::string::npos);
    // Column 1 shows the direction. The second row is the release, drawn as an arrow up behind two
    // spaces.
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("  \u2191"));

    auto* cycles = static_cast<QLineEdit*>(dialog_->Control(CMacroPageView::kCyclesId));
    // What is typed and what the box then shows: zero and empty become 1, and anything above 255
    // becomes 255.
    const std::pair<QString, QString> typed[] = {
        {QStringLiteral("0"), QStringLiteral("1")},
        {QString(), QStringLiteral("1")},
        {QStringLiteral("300"), QStringLiteral("255")},
    };
    for (const auto& [text, shown] : typed) {
        cycles->selectAll();
        // keyClicks with an empty text would press nothing and leave the old number standing, so
        // the selected text is deleted instead.
        if (text.isEmpty()) {
            QTest::keyClick(cycles, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(cycles, text);
        }
        EXPECT_EQ(cycles->text(), shown) << text.toStdString();
    }
    EXPECT_EQ(dialog_->MacroPage().Cycles(), 255);
    Click(Tesselix_DlgComposite::kCancelId);
}

// Covers the limit of 100 macros and the question asked before deleting one that a key plays.
TEST_F(DlgCompositeTest, AddingAndDeletingMacrosAskWhereTheyMust) {
    std::vector<MacroRecord> hundred;
    for (std::uint16_t n = 1; n <= 100; ++n) {
        hundred.push_back(StoredMacro(u"m", n, 35));
    }
    configuration_.macros.Replace(hundred);
    OpenFrom(1007);
    Click(CMacroPageView::kAddId);
    // The hundred and first macro is refused with a message that names the limit, and the page
    // keeps its 100.
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_NE(prompt_.Questions()[0].text.find("100"), std::string::npos);
    EXPECT_EQ(dialog_->MacroPage().Page().MacroCount(), 100u);
    Click(Tesselix_DlgComposite::kCancelId);

    configuration_.macros.Replace({StoredMacro(u"unused", 1, 35), StoredMacro(u"used", 2, 36)});
    ActiveArea()[31] = KeyRecord{.kind = kKeyKindMacro, .value = 2};
    // The new script also starts without recorded questions, so the message about the limit does
    // not count in the checks that follow.
    prompt_.script = CScriptedPrompt({PromptAnswer::No});
    OpenFrom(1007);
    // The first macro is current when the dialog opens. No key record refers to number 1, so it
    // goes without a question, and the macro that key 31 plays becomes the current one.
    Click(CMacroPageView::kDeleteMacroId);
    EXPECT_TRUE(prompt_.Questions().empty()) << "nobody plays the first macro";
    ASSERT_EQ(dialog_->MacroPage().Page().MacroCount(), 1u);
    Click(CMacroPageView::kDeleteMacroId);
    EXPECT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(dialog_->MacroPage().Page().MacroCount(), 1u) << "No keeps it";
    Click(Tesselix_DlgComposite::kCancelId);
}

// Enter on a question that throws work away keeps the work: the box's default is No.
TEST_F(DlgCompositeTest, EnterOnTheDeleteAndClearQuestionsAnswersNo) {
    // Real message boxes, because the scripted prompt has no default button that Enter could
    // press.
    CMessageBoxPrompt boxes(dialog_);
    dialogPrompt_.target = &boxes;
    configuration_.macros.Replace({StoredMacro(u"kept", 1, 35)});
    ActiveArea()[31] = KeyRecord{.kind = kKeyKindMacro, .value = 1};
    OpenFrom(1007);
    const auto pressEnterOnTheQuestion = [&] {
        // The message box runs its own event loop and Click returns only after the answer. The key
        // press therefore has to be queued before the click, and the timer fires inside the box's
        // loop.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(WaitFor(
                [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }));
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            ProcessEventsFor(200); // the X server's focus follows Qt's a moment later
            Tap(keyboard_, KEY_ENTER);
            EXPECT_FALSE(box->isVisible()) << "Enter reached the question";
            // Closes a box that Enter did not reach; otherwise the click that opened it would not
            // return and the test would hang.
            if (box->isVisible()) {
                box->reject();
            }
        });
    };
    const struct {
        int buttonId;
        const char* question;
    } cases[] = {{CMacroPageView::kDeleteMacroId, "delete the macro"},
                 {CMacroPageView::kClearActionsId, "clear all actions"}};
    for (const auto& each : cases) {
        pressEnterOnTheQuestion();
        Click(each.buttonId);
        EXPECT_EQ(dialog_->MacroPage().Page().MacroCount(), 1u) << each.question;
        EXPECT_EQ(dialog_->MacroPage().Page().Actions().size(), 2u) << each.question;
    }
    Click(Tesselix_DlgComposite::kCancelId);
}

// Deleting the first macro must not shift what the others' keys play, neither in the active
// profile nor in one the dialog does not show. The proof is read from the emulated keyboard, not
// from the records.
TEST_F(DlgCompositeTest, DeletingAMacroKeepsEveryProfilesKeysOnTheirMacros) {
    constexpr KeyCode kS = 31;
    constexpr KeyCode kD = 32;
    const int active = window_->Device()->GetActiveProfile();
    // The next of three profiles, going round at the end: after profile 2 comes 0.
    const int other = (active + 1) % 3;
    configuration_.macros.Replace({StoredMacro(u"first", 1, 35), StoredMacro(u"second", 2, 36)});
    configuration_.image->areas[static_cast<std::size_t>(active)][kIndexA] =
        KeyRecord{.kind = kKeyKindMacro, .value = 1};
    configuration_.image->areas[static_cast<std::size_t>(active)][kS] =
        KeyRecord{.kind = kKeyKindMacro, .value = 2};
    configuration_.image->areas[static_cast<std::size_t>(other)][kD] =
        KeyRecord{.kind = kKeyKindMacro, .value = 2};
    // The records were written without the dialog, so the session has to be told before Apply,
    // once for all profiles and once in the default scope.
    window_->Session().MarkEdited(EditScope::AllProfiles);
    window_->Session().MarkEdited();
    window_->Apply();
    ASSERT_FALSE(window_->ConfigurationChanged());

    prompt_.script = CScriptedPrompt({PromptAnswer::Yes});
    OpenFrom(1007);
    ASSERT_EQ(dialog_->MacroPage().Page().Current(), 0);
    Click(CMacroPageView::kDeleteMacroId);
    Click(Tesselix_DlgComposite::kOkId);
    QTest::mouseClick(window_->Button(1006), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window_->ConfigurationChanged(); }));

    // Gives 0 when the slot sends nothing, which differs from both usages expected, so silence
    // fails the checks.
    const auto firstCode = [&](int profile, KeyCode key) {
        const auto events = test::KeyEventsOf(emulator_, profile, SlotOf(key));
        return !events.empty() ? events[0].code : std::uint16_t{0};
    };
    EXPECT_EQ(firstCode(active, kIndexA), 0x04) << "A lost its macro and types a again";
    EXPECT_EQ(firstCode(active, kS), 0x0D) << "S still plays the j macro";
    EXPECT_EQ(firstCode(other, kD), 0x0D) << "D of another profile still plays the j macro";
}

// ---------------------------------------------------------------- the in-cell editors

// Opens the editor of a cell as the user does: a click on a cell of the selected row opens
// its editor once the double-click time has passed; on another row it selects it first.
QWidget* OpenCellEditor(QTableView& view, int row, int column) {
    const QModelIndex index = view.model()->index(row, column);
    // Brings the cell into view first, so that the centre of its rectangle is a point of the
    // viewport that can be clicked.
    view.scrollTo(index);
    const QPoint centre = view.visualRect(index).center();
    const auto opened = [&] {
        return WaitFor([&] { return view.indexWidget(index) != nullptr; },
                       QApplication::doubleClickInterval() + 200);
    };
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
    if (!opened()) { // the row was not selected yet
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre);
        opened();
    }
    // Null when neither click opened an editor. Callers cast the result and check it before use.
    return view.indexWidget(index);
}

// Works the editors of all three columns, the delay, the key and the direction, and compares the
// page's row with what the table then shows.
TEST_F(DlgCompositeTest, TheCellEditorsTakeWhatIsTypedAndChosen) {
    configuration_.macros.Replace({StoredMacro(u"m", 1, 35)});
    OpenFrom(1007);
    QTableView& view = *dialog_->MacroPage().ActionList();
    // A reference to the page's own list, not a copy, so the checks after each edit see the new
    // values.
    const auto& rows = dialog_->MacroPage().Page().Actions();
    ASSERT_EQ(rows.size(), 2u);

    const std::pair<QString, std::uint32_t> typed[] = {{QStringLiteral("12345"), 12340},
                                                       {QStringLiteral("50000"), 40000}};
    for (const auto& [text, stored] : typed) {
        auto* delay = qobject_cast<QLineEdit*>(OpenCellEditor(view, 0, 2));
        ASSERT_NE(delay, nullptr) << text.toStdString();
        delay->selectAll();
        QTest::keyClicks(delay, text);
        // Return hands the typed text to the model. Until then the row keeps its old delay.
        QTest::keyClick(delay, Qt::Key_Return);
        ProcessEventsFor(20);
        EXPECT_EQ(rows[0].delay, stored) << text.toStdString();
        EXPECT_EQ(view.model()->index(0, 2).data().toString(), QString::number(stored));
    }
    ASSERT_EQ(prompt_.Questions().size(), 1u) << "only the delay above the maximum is told";
    EXPECT_NE(prompt_.Questions()[0].text.find("40000"), std::string::npos);

    auto* keys = qobject_cast<QComboBox*>(OpenCellEditor(view, 1, 0));
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->count(), kChooserEntryCount);
    // Positions in the chooser are not key codes. The expected key is worked out from the position
    // two entries further on, so the test does not depend on which keys stand next to h.
    const int from = keys->currentIndex();
    EXPECT_EQ(KeyCodeOfChooserPosition(static_cast<std::uint16_t>(from)), 35) << "h preselected";
    QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Down);
    QTest::keyClick(keys, Qt::Key_Return);
    ProcessEventsFor(20);
    const KeyCode chosen = KeyCodeOfChooserPosition(static_cast<std::uint16_t>(from + 2));
    EXPECT_EQ(rows[1].keyCode, chosen);
    EXPECT_EQ(view.model()->index(1, 0).data().toString().toStdString(),
              KeyNameOfChooserPosition(static_cast<std::uint16_t>(from + 2)));

    auto* direction = qobject_cast<QComboBox*>(OpenCellEditor(view, 1, 1));
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->currentText(), QStringLiteral("  \u2191"));
    // The release stands below the press in the list, so one step up turns the row into a press.
    QTest::keyClick(direction, Qt::Key_Up);
    QTest::keyClick(direction, Qt::Key_Return);
    ProcessEventsFor(20);
    EXPECT_EQ(rows[1].kind, kMacroKeyPressed);
    EXPECT_EQ(view.model()->index(1, 1).data().toString(), QStringLiteral("\u2193"));
    EXPECT_TRUE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled());
    Click(Tesselix_DlgComposite::kCancelId);
}

// ---------------------------------------------------------------- the memory meter

TEST_F(DlgCompositeTest, TheMemoryMeterFollowsTheEditsAndWarnsBeforeApply) {
    // What the keyboard reported, which the meter shows as its upper figure until the test puts
    // smaller values in its place.
    const int capacity = shared_.macroCapacity.load();
    ASSERT_GT(capacity, 0) << "read from the keyboard at attach";
    configuration_.macros.Replace({StoredMacro(u"m", 1, 35)});
    OpenFrom(1007);
    QProgressBar& meter = *dialog_->MacroPage().MemoryMeter();
    ASSERT_TRUE(meter.isVisible());
    const auto shows = [&](std::size_t bytes, int of) {
        return meter.text().contains(QStringLiteral("%1 of %2 bytes").arg(bytes).arg(of));
    };
    // Header 16, an offset of 2, and a block of 4, 2 actions of 4 and the name "m".
    EXPECT_TRUE(shows(16 + 2 + 4 + 8 + 2, capacity)) << meter.text().toStdString();
    EXPECT_EQ(meter.value(), 32);

    Click(CMacroPageView::kAddId); // "Macro1": 6 characters
    // The header of 16, two offsets of 2, the first macro's 4 + 8 + 2 = 14, and for the new one a
    // block of 4 and a name of 6 characters at 2 bytes, 16 together: 50 bytes.
    const std::size_t twoMacros = 16 + 4 + (4 + 8 + 2) + (4 + 12);
    EXPECT_TRUE(shows(twoMacros, capacity)) << meter.text().toStdString();
    Click(CMacroPageView::kRecordId);
    ASSERT_TRUE(WaitFor([&] { return dialog_->MacroPage().Recorder().HasGrab(); }));
    Tap(keyboard_, KEY_H);
    Click(CMacroPageView::kRecordId);
    // One key tapped gives two rows of 4 bytes each, so the meter goes from 50 to 58.
    EXPECT_TRUE(shows(twoMacros + 8, capacity))
        << "two recorded rows, " << meter.text().toStdString();

    // A keyboard with less memory: the names no longer fit, then nothing does.
    const std::size_t withoutNames = twoMacros + 8 - 2 - 12;
    shared_.macroCapacity = static_cast<int>(withoutNames);
    auto* cycles = static_cast<QLineEdit*>(dialog_->Control(CMacroPageView::kCyclesId));
    // An edit that leaves the size as it is; it makes the meter work out its text again with the
    // new capacity.
    QTest::keyClicks(cycles, QStringLiteral("2"));
    EXPECT_TRUE(shows(withoutNames, static_cast<int>(withoutNames))) << meter.text().toStdString();
    // The meter must say more than the bare figures, since 44 of 44 alone would not tell that the
    // names are left out.
    EXPECT_NE(meter.text(), QStringLiteral("%1 of %1 bytes").arg(withoutNames));
    EXPECT_TRUE(
        meter.toolTip().contains(QString::fromStdString(Text("EXTRA_PROFILE_SPACE_TIGHT"))));
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    EXPECT_TRUE(
        dialog_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/composite-editor-tight.png")));

    // One byte less than the macros need without names, 43 against 44, so leaving out the names no
    // longer helps. The bar then stands at its maximum.
    shared_.macroCapacity = static_cast<int>(withoutNames) - 1;
    auto* name = dialog_->Control(CMacroPageView::kMacroListId)->findChild<QLineEdit*>();
    ASSERT_NE(name, nullptr);
    name->end(false);
    QTest::keyClick(name, Qt::Key_Backspace); // "Macro": the meter follows a rename too
    EXPECT_TRUE(meter.toolTip().contains(QString::fromStdString(Text("EXTRA_MACRO_TOO_LONG"))));
    EXPECT_EQ(meter.value(), meter.maximum());
    Click(Tesselix_DlgComposite::kCancelId);
}

// ---------------------------------------------------------------- export and import

// Asks for the action list's context menu where the user clicks with the right button.
void OpenActionListMenu(QTableView& view) {
    const QPoint at(20, 10);
    // Carries the point twice, in the viewport's coordinates to find the row and in the screen's
    // to place the menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &event);
    ProcessEventsFor(20);
}

std::string ReadText(const std::filesystem::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(const std::filesystem::path& path, std::string_view text) {
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next line runs. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// Exports the first macro, reads the file back, tries two files that must be refused, and then
// imports the good one over the second macro. Quotes in the name and a cycle count other than 1
// show that both survive the way through the text.
TEST_F(DlgCompositeTest, TheCurrentMacroGoesToATextFileAndComesBackIntoAnother) {
    MacroRecord copy = StoredMacro(u"Copy \"line\"", 1, 35);
    copy.cycles = 3;
    configuration_.macros.Replace({copy, StoredMacro(u"second", 2, 36)});
    OpenFrom(1007);
    CMacroPageView& page = dialog_->MacroPage();
    QTableView& view = *page.ActionList();
    const std::filesystem::path file = dir_ / "copy.txt";

    // The answers for the menu and the file dialog are laid down before the menu opens, because
    // both are asked for while the event is being handled.
    menus_.Answer(CMacroPageView::kExportCommand);
    // Given without a suffix, so that the file found as copy.txt shows that the export added it.
    dialogs_.AnswerFile(QString::fromStdString((dir_ / "copy").string()));
    OpenActionListMenu(view);
    ASSERT_EQ(menus_.Menus().size(), 1u);
    EXPECT_EQ(menus_.Menus()[0].size(), 2u) << "export and import";
    const std::string text = ReadText(file);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0) << "the suffix is added";
    // Readable and writable by the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const MacroTextResult read = ParseMacroText(text);
    ASSERT_EQ(read.error, "") << text;
    ASSERT_EQ(read.macros.size(), 1u);
    EXPECT_EQ(MacroName(read.macros[0].record), u"Copy \"line\"");
    EXPECT_EQ(read.macros[0].record.number, 0) << "no number ties the file to this list";
    EXPECT_EQ(read.macros[0].record.cycles, 3);
    // The record holds a fixed array, so the two actions in use are copied out before they are
    // compared with the page's list.
    EXPECT_EQ(KeysOf(std::vector(read.macros[0].record.actions.begin(),
                                 read.macros[0].record.actions.begin() + 2)),
              KeysOf(page.Page().Actions()));
    EXPECT_FALSE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled())
        << "an export changes nothing";

    // Malformed files and a file of two macros leave the page as it is.
    const std::pair<std::string, std::string> refused[] = {
        {"macro \"x\"\n  press Nokey\nend\n", "line 2: unknown key 'Nokey'"},
        {"macro \"a\"\nend\nmacro \"b\"\nend\n", "2"},
    };
    auto& list = *static_cast<QComboBox*>(dialog_->Control(CMacroPageView::kMacroListId));
    list.setCurrentIndex(1);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand to make the page switch macros.
    emit list.activated(1);
    for (const auto& [content, message] : refused) {
        WriteText(dir_ / "bad.txt", content);
        // A new script for each file, so that exactly one question can be expected each time.
        prompt_.script = CScriptedPrompt();
        menus_.Answer(CMacroPageView::kImportCommand);
        dialogs_.AnswerFile(QString::fromStdString((dir_ / "bad.txt").string()));
        OpenActionListMenu(view);
        ASSERT_EQ(prompt_.Questions().size(), 1u) << content;
        EXPECT_NE(prompt_.Questions()[0].text.find(message), std::string::npos)
            << prompt_.Questions()[0].text;
        EXPECT_EQ(page.Page().NameAt(1), u"second");
        EXPECT_EQ(KeysOf(page.Page().Actions()),
                  (std::vector<std::pair<KeyCode, std::uint16_t>>{{36, kMacroKeyPressed},
                                                                  {36, kMacroKeyReleased}}));
        EXPECT_FALSE(page.Page().Modified());
    }

    menus_.Answer(CMacroPageView::kImportCommand);
    dialogs_.AnswerFile(QString::fromStdString(file.string()));
    OpenActionListMenu(view);
    EXPECT_EQ(page.Page().Current(), 1);
    EXPECT_EQ(page.Page().NameAt(1), u"Copy \"line\"") << "the file's name comes with it";
    EXPECT_EQ(list.itemText(1), QStringLiteral("Copy \"line\""));
    EXPECT_EQ(page.Cycles(), 3);
    // The import replaces the name, cycles and actions but leaves the macro its own number 2,
    // which the key records refer to.
    EXPECT_EQ(page.SelectedNumber(), 2) << "keys that play it keep playing it";
    EXPECT_EQ(KeysOf(page.Page().Actions()), (std::vector<std::pair<KeyCode, std::uint16_t>>{
                                                 {35, kMacroKeyPressed}, {35, kMacroKeyReleased}}));
    EXPECT_EQ(page.Page().Actions()[0].delay, 10u);
    EXPECT_TRUE(dialog_->Button(Tesselix_DlgComposite::kApplyId)->isEnabled());
    Click(Tesselix_DlgComposite::kCancelId);
}

} // namespace
} // namespace tesselix
