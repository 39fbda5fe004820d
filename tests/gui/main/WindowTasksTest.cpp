// The window as a person setting up a keyboard meets it: real clicks and key presses, the
// results read from the emulated keyboard's memory. Closing with unapplied edits, the
// lighting switch beside them, and staying at the profile switch's question.

#include "core/keys/KeyCatalogue.h"
#include "core/lighting/KeySlots.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "gui/composite/DlgComposite.h"
#include "gui/composite/MacroPageView.h"
#include "gui/main/ImageButtonSet.h"
#include "gui/main/KeyboardPane.h"
#include "gui/main/LanguageMenu.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/TesselixDlg.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/PictureButton.h"
#include "gui/widgets/PrivateMessages.h"
#include "tests/gui/TextFit.h"
#include "tests/gui/XTestKeyboard.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/input-event-codes.h>
#include <set>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

constexpr KeyCode kCodeA = 30;
// Usages are the numbers the keyboard's memory holds for a key, not the key codes by which the
// program finds its button: key code 30 is the A key, which sends usage 4 until an edit is
// written.
constexpr int kUsageA = 0x04;
constexpr int kUsageB = 0x05;
constexpr int kApplyId = 1006;
constexpr int kCloseId = 1124;

// Adds the steps the tests share. Those that click or type run the event loop for a short while
// before they return, so that the window has handled the input when the next line checks it.
class WindowTasksTest : public test::XTestWindowFixture {
protected:
    // Takes an evdev code from the KEY_ constants, not a KeyCode. The press travels through the X
    // server, so the events are processed for 100 ms afterwards; a check made at once could run
    // before the window has seen the key.
    void Tap(unsigned evdevCode) {
        keyboard_.Press(evdevCode);
        keyboard_.Release(evdevCode);
        ProcessEventsFor(100);
    }
    // A missing button fails the test, but an ASSERT leaves just the function it stands in: the
    // calling test goes on with its next line.
    void ClickButton(int controlId) {
        CPngButton* button = window_->Button(controlId);
        ASSERT_NE(button, nullptr) << controlId;
        QTest::mouseClick(button, Qt::LeftButton);
        ProcessEventsFor(50);
    }
    // The lamp is a toggle: one click shows the lighting view, the next hides it, so a test must
    // know the state it starts from.
    void ClickLamp() {
        QTest::mouseClick(window_->Lighting()->Picture(lightingcontrol::kLamp), Qt::LeftButton);
        ProcessEventsFor(50);
    }
    // Click A, press B, OK: unapplied until Apply.
    void AssignAToB() {
        // The button is looked up in the bank on show, because the same place on the keyboard can
        // stand for another key once the bank is switched.
        const std::optional<int> button = ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank());
        ASSERT_TRUE(button.has_value());
        AssignOn(*button, KEY_B);
        // The tests that call this are about unapplied edits, so it checks that one is really
        // pending; without it a test could pass with nothing to ask about.
        ASSERT_TRUE(window_->ConfigurationChanged());
    }
    // Lists the questions in the order they were asked. Comparing the whole list with one expected
    // text therefore checks both the wording and that nothing else was asked.
    std::vector<std::string> QuestionTexts() const {
        std::vector<std::string> texts;
        for (const auto& question : prompt_.Questions()) {
            texts.push_back(question.text);
        }
        return texts;
    }
    // Reads the keyboard's memory for profile_, the profile the test began with, even after a
    // switch to another one. That is how a test sees where an edit was written.
    std::vector<int> SentForA() { return KeyUsagesOf(profile_, SlotOf(kCodeA)); }
};

TEST_F(WindowTasksTest, TheCloseButtonAsksAboutUnappliedEditsAndCancelStays) {
    // The spy has to exist before the first click, since it counts only the signals sent after it
    // was made.
    QSignalSpy ended(window_.get(), &CTesselixDlg::shutdownFinished);
    AssignAToB();
    // One answer for each of the two clicks on Close below, taken in order: the first click meets
    // Cancel, the second Yes.
    Answer({PromptAnswer::Cancel, PromptAnswer::Yes});

    ClickButton(kCloseId);
    ASSERT_EQ(QuestionTexts(), std::vector<std::string>{Text("MAIN_EXIT_UNAPPLIED_PROMPT")});
    EXPECT_EQ(prompt_.Questions()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_EQ(ended.count(), 0) << "Cancel stays";
    EXPECT_FALSE(window_->ShuttingDown());
    EXPECT_TRUE(window_->ConfigurationChanged());
    // Cancel must neither write the edit nor drop it: the keyboard still sends A while the window
    // still counts the change as unapplied.
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageA});

    ClickButton(kCloseId);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageB}) << "Yes wrote the edit before ending";
}

TEST_F(WindowTasksTest, NoAtTheCloseQuestionEndsWithoutWriting) {
    QSignalSpy ended(window_.get(), &CTesselixDlg::shutdownFinished);
    AssignAToB();
    // No differs from Cancel in that the program ends, and from Yes in that the keyboard keeps
    // what it had.
    Answer({PromptAnswer::No});
    ClickButton(kCloseId);
    EXPECT_EQ(QuestionTexts().size(), 1u);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageA}) << "No wrote nothing";
}

TEST_F(WindowTasksTest, WithNothingUnappliedTheTraysExitAsksNothing) {
    QSignalSpy ended(window_.get(), &CTesselixDlg::shutdownFinished);
    ASSERT_NE(window_->TrayIcon(), nullptr);
    // The signal is sent as the tray's menu would send it, without opening the menu. The checks
    // follow with no event processing between, so the exit has to be complete when emit returns.
    emit window_->TrayIcon()->exitRequested();
    EXPECT_TRUE(prompt_.Questions().empty()) << "nothing unapplied, nothing asked";
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(WindowTasksTest, TheTraysExitWithUnappliedEditsAsksAndCancelStays) {
    QSignalSpy ended(window_.get(), &CTesselixDlg::shutdownFinished);
    AssignAToB();
    Answer({PromptAnswer::Cancel});
    emit window_->TrayIcon()->exitRequested();
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{Text("MAIN_EXIT_UNAPPLIED_PROMPT")});
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(WindowTasksTest, TheLightingSwitchLeavesUnappliedKeyEditsAlone) {
    AssignAToB();
    // The two clicks on the lamp below count on the view being off here: the first turns it on,
    // the second off again.
    ASSERT_FALSE(window_->Lighting()->LightingViewOn());

    ClickLamp();
    EXPECT_TRUE(window_->Lighting()->LightingViewOn());
    ClickLamp();
    EXPECT_FALSE(window_->Lighting()->LightingViewOn());
    EXPECT_TRUE(prompt_.Questions().empty()) << "showing the lighting asks nothing";
    EXPECT_TRUE(window_->ConfigurationChanged());

    // The edit must have survived both switches of the view and still be there for Apply to write.
    ClickButton(kApplyId);
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageB});
}

TEST_F(WindowTasksTest, CancelAtTheProfileSwitchStaysWithTheEditAndItsLighting) {
    AssignAToB();
    // The next profile, wrapping round at the end: from the last one, kProfileCount - 1, it is
    // profile 0. It differs from the running profile as long as there is more than one.
    const int other = (profile_ + 1) % kProfileCount;
    Answer({PromptAnswer::Cancel});

    // The profile buttons have consecutive ids, so the profile's index added to the first id gives
    // its button.
    ClickButton(CProfileBar::kFirstProfileButtonId + other);
    ASSERT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(prompt_.Questions()[0].buttons, PromptButtons::YesNoCancel);
    // After Cancel three places must agree on the profile: the keyboard itself, the marked button
    // and the lighting panel. If one had moved on, the next edit there would go to a profile the
    // others do not show.
    EXPECT_EQ(KeyboardActiveProfile(), profile_);
    EXPECT_TRUE(window_->Button(CProfileBar::kFirstProfileButtonId + profile_)->IsMarked());
    EXPECT_EQ(window_->Lighting()->Controller().State().currentProfile, profile_)
        << "the lighting panel edits the profile that still runs";
    EXPECT_TRUE(window_->ConfigurationChanged());

    ClickButton(kApplyId);
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageB});
}

TEST_F(WindowTasksTest, TheAssignmentDialogsTitleNamesTheKeyAndItsBank) {
    constexpr int kBankSwitchId = 1128;
    constexpr KeyCode kCapsLock = 58;
    struct Case {
        bool bankB;
        int keyIndex;
        const char* title;
    };
    // The first G key comes twice, as its title depends on the bank, while Caps Lock is titled
    // without one.
    const Case cases[] = {
        {false, KeyIndexOf(kCapsLock), "Key Assignment: Caps Lock"},
        {false, GKeyIndex(0, GKeyBank::A), "Key Assignment: G1 in bank A"},
        {true, GKeyIndex(0, GKeyBank::B), "Key Assignment: G1 in bank B"},
    };
    for (const Case& c : cases) {
        // The switch toggles, so it is clicked only when the window shows the other bank. Starting
        // from bank A, that happens once, before the third case.
        if ((window_->Bank() == GKeyBank::B) != c.bankB) {
            ClickButton(kBankSwitchId);
        }
        const std::optional<int> button = ButtonOfKey(c.keyIndex, window_->Bank());
        ASSERT_TRUE(button.has_value()) << c.title;
        QTest::mouseClick(window_->Button(*button), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        // The title stands in two places, a label drawn inside the dialog and the window title the
        // desktop shows, and both must name the key.
        EXPECT_EQ(test::ControlOf<QLabel>(*dialog_, 1199).text().toStdString(), c.title);
        EXPECT_EQ(dialog_->windowTitle().toStdString(), c.title);
        QWidget* cancel = dialog_->Control(Tesselix_DlgComposite::kCancelId);
        QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(4, cancel->height() / 2));
        // The same dialog serves every case, so it has to be gone before the next key is clicked;
        // otherwise the wait for it to appear would succeed at once with the old one.
        ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    }
}

TEST_F(WindowTasksTest, RecordedDelaysAreShownAsTheKeyboardWillKeepThem) {
    ClickButton(CKeyboardPane::kG9Id);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    CMacroPageView& page = dialog_->MacroPage();
    const auto click = [&](int controlId) {
        QWidget* control = dialog_->Control(controlId);
        ASSERT_NE(control, nullptr) << controlId;
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        ProcessEventsFor(30);
    };
    click(CMacroPageView::kAddId);
    // The box may already be checked, and a click would then clear it, so its state is read first.
    if (!static_cast<QAbstractButton*>(dialog_->Control(CMacroPageView::kRecordDelayId))
             ->isChecked()) {
        click(CMacroPageView::kRecordDelayId);
    }
    click(CMacroPageView::kRecordId);
    // Keys pressed before the recorder holds the keyboard grab could miss the recording, so typing
    // waits for it.
    ASSERT_TRUE(WaitFor([&] { return page.Recorder().HasGrab(); }));
    keyboard_.Press(KEY_H);
    ProcessEventsFor(137);
    keyboard_.Release(KEY_H);
    ProcessEventsFor(61);
    Tap(KEY_I);
    // The button that started the recording also ends it.
    click(CMacroPageView::kRecordId);
    ASSERT_FALSE(page.Recording());
    const std::vector<MacroAction>& actions = page.Page().Actions();
    ASSERT_EQ(actions.size(), 4u);
    for (const MacroAction& action : actions) {
        EXPECT_EQ(action.delay % 10, 0u) << action.delay << " ms is not what the keyboard keeps";
    }
    // The pause is measured from the X server's event times, which a loaded machine may
    // deliver closer together than they were sent: only that one was taken is checked.
    EXPECT_GT(actions[0].delay, 0u) << "the measured time, rounded down";
}

TEST_F(WindowTasksTest, AKeyCombinationIsNamedAndOneClickMakesTheKeySendItAsAMacro) {
    // French (3) comes first and English (0) last, because the steps after the loop go on with the
    // dialog that the English pass leaves open.
    for (const int language : {3, 0}) {
        // The notice's longest texts, in French, fit too.
        ASSERT_TRUE(ChooseLanguage(language));
        // Choosing the language changes the texts that are looked up; this message tells the
        // window to take them over. sendEvent returns after the window has handled it.
        CPrivateMessageEvent message(PrivateMessage::Language, kTagLanguage, language);
        QCoreApplication::sendEvent(window_.get(), &message);
        const std::optional<int> button = ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank());
        QTest::mouseClick(window_->Button(*button), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        // The combination can be captured only while the dialog holds the keyboard, so the grab is
        // awaited before the first press.
        ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
        QWidget* notice = dialog_->Control(Tesselix_DlgComposite::kCombinationNoticeId);
        EXPECT_FALSE(notice->isVisible());
        // Both modifiers stay down while C is tapped and are released in reverse order. The macro
        // checked at the end has to repeat exactly this sequence.
        keyboard_.Press(KEY_LEFTCTRL);
        keyboard_.Press(KEY_LEFTSHIFT);
        Tap(KEY_C);
        keyboard_.Release(KEY_LEFTSHIFT);
        keyboard_.Release(KEY_LEFTCTRL);
        ProcessEventsFor(300);
        ASSERT_TRUE(notice->isVisible());
        if (language == 0) {
            EXPECT_NE(static_cast<QLabel*>(notice)->text().indexOf("Ctrl+Shift+C"), -1);
        }
        // Saving a picture does not create missing folders, so the folder is made first. The file
        // name ends in the language, which keeps the two passes from overwriting each other.
        QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR "/languages"));
        dialog_->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/languages/assign-combination-") +
                             (language == 0 ? "en" : "fr") + ".png");
        const auto cut = test::CutTexts(*dialog_);
        EXPECT_TRUE(cut.empty()) << (cut.empty() ? "" : cut.front());
        // Only the French pass closes the dialog, so that the English one can open it afresh; the
        // English pass keeps its notice on show for the click below.
        if (language == 3) {
            QWidget* cancel = dialog_->Control(Tesselix_DlgComposite::kCancelId);
            QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(4, cancel->height() / 2));
            ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
        }
    }
    QTest::mouseClick(dialog_->Control(Tesselix_DlgComposite::kCombinationMacroId), Qt::LeftButton);
    ProcessEventsFor(50);
    // The click on the notice must have turned to the macro page and made a macro, named after the
    // combination, the current one there.
    EXPECT_EQ(dialog_->Choice().Page(), AssignmentPage::Macro);
    EXPECT_EQ(dialog_->MacroPage().Page().NameAt(
                  static_cast<std::size_t>(dialog_->MacroPage().Page().Current())),
              u"Ctrl+Shift+C");
    QWidget* ok = dialog_->Control(Tesselix_DlgComposite::kOkId);
    QTest::mouseClick(ok, Qt::LeftButton, {}, QPoint(4, ok->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    ClickButton(kApplyId);
    // The events become words so that a failed comparison can be read. Modifiers carry 1 for left
    // Ctrl and 2 for left Shift; other keys carry their usage, 6 for C, following 4 for A and 5
    // for B.
    std::vector<std::string> sent;
    for (const DevPipeEmuEvent& event : test::KeyEventsOf(emulator_, profile_, SlotOf(kCodeA))) {
        sent.push_back((event.kind == DEVPIPE_EMU_EVENT_MODIFIER ? "modifier " : "key ") +
                       std::to_string(event.code) + (event.pressed != 0 ? " down" : " up"));
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"modifier 1 down", "modifier 2 down", "key 6 down",
                                              "key 6 up", "modifier 2 up", "modifier 1 up"}))
        << "the key sends what the person pressed";
}

TEST_F(WindowTasksTest, TheMenuButtonSwitchesTheLanguageAtOnceAndKeepsIt) {
    constexpr int kMenuButtonId = 1139;
    ASSERT_EQ(CurrentLanguageIndex(), 0);
    // The answer is queued before the click that opens the menu. Language commands are numbered
    // from the first one, so adding 3 picks language 3, French.
    menus_.Answer(CLanguageMenu::kFirstLanguageCommand + 3);
    ClickButton(kMenuButtonId);
    ASSERT_FALSE(menus_.Menus().empty());
    const std::vector<MenuCommand>& menu = menus_.Menus().back();
    // The recorded menu was built before the choice took effect, so English must still be the
    // checked entry in it.
    const auto english = std::find_if(menu.begin(), menu.end(), [](const MenuCommand& command) {
        return command.commandId == CLanguageMenu::kFirstLanguageCommand;
    });
    ASSERT_NE(english, menu.end());
    EXPECT_EQ(english->checked, true) << "the language in use is checked";
    // 0x040C is the Windows language identifier for French (France): the store keeps that
    // identifier, not the index 3.
    EXPECT_EQ(languageStore_.ReadDword("", "dwLanguageId"), 0x040Cu) << "kept for the next start";
    EXPECT_EQ(window_->Button(kApplyId)->text().toStdString(), Text("PROFILE_APPLY", 3));
    // A position of 0 means that the tip begins with the French text; the name of the active
    // profile may follow it.
    EXPECT_EQ(window_->TrayIcon()->ToolTip().toStdString().find(Text("KEYBOARD_TRAY_DESC", 3)), 0u);
    // The box is made after the switch, so its standard button gets its text from Qt's own
    // translation as now installed.
    QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("&Non")) << "Qt's texts too";

    // The tray's language menu does the same.
    window_->TrayIcon()->LanguageActions().at(0)->trigger();
    EXPECT_EQ(CurrentLanguageIndex(), 0);
    EXPECT_EQ(window_->Button(kApplyId)->text().toStdString(), Text("PROFILE_APPLY", 0));
}

TEST_F(WindowTasksTest, TheTraySwitchesProfilesAsTheButtonsDoAndItsTipNamesTheActiveOne) {
    CTrayIcon& tray = *window_->TrayIcon();
    // Text names count profiles from 1 and the program from 0: profile 0 is PROFILE_1.
    const std::string activeName = Text("PROFILE_" + std::to_string(profile_ + 1));
    EXPECT_NE(tray.ToolTip().toStdString().find(activeName), std::string::npos);
    AssignAToB();
    const int other = (profile_ + 1) % kProfileCount;
    Answer({PromptAnswer::Yes});
    tray.ProfileActions().at(other)->trigger();
    ProcessEventsFor(50);
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(KeyboardActiveProfile(), other);
    // The keyboard now runs the other profile, but the edit belonged to the one being left, so it
    // is looked for there.
    EXPECT_EQ(SentForA(), std::vector<int>{kUsageB}) << "Yes wrote the edit to the first profile";
    EXPECT_TRUE(window_->Button(CProfileBar::kFirstProfileButtonId + other)->IsMarked());
    EXPECT_NE(tray.ToolTip().toStdString().find(Text("PROFILE_" + std::to_string(other + 1))),
              std::string::npos);
}

// Checks what a click on a key does under the lighting view: with an effect that takes no painting
// it opens the assignment dialog, with the per-key effect it marks or paints.
TEST_F(WindowTasksTest, WithTheLightingOnEveryKeyClickDoesSomethingAndMarksPaintTogether) {
    constexpr int kSwitchId = 1144;
    const auto buttonOf = [&](KeyCode code) {
        return *ButtonOfKey(KeyIndexOf(code), window_->Bank());
    };
    CLightingController& lighting = window_->Lighting()->Controller();
    ClickLamp();
    ASSERT_TRUE(window_->Lighting()->LightingViewOn());
    lighting.OnEffectSelected(0);
    // The effect was chosen on the controller and not by a click in the pane, so the pane has to
    // be told to show the new state.
    window_->Lighting()->Repaint();
    ASSERT_NE(lighting.State().effect, kEffectUserLighting);
    // Nothing to paint with this effect: the click assigns the key, as with the lighting off.
    QTest::mouseClick(window_->Button(buttonOf(kCodeA)), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    QWidget* cancel = dialog_->Control(Tesselix_DlgComposite::kCancelId);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(4, cancel->height() / 2));
    ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));

    // The per-key effect is the last in the list: with n names its position is n - 1. The check
    // below confirms it before anything is painted.
    lighting.OnEffectSelected(static_cast<int>(lighting.Controls().effectNames.size()) - 1);
    window_->Lighting()->Repaint();
    ASSERT_EQ(lighting.State().effect, kEffectUserLighting);
    lighting.OnColourChosen(lightingcontrol::kPaintColourButton, Colour{10, 200, 30});
    const KeyCode wasd[] = {17, 30, 31, 32};
    // Between the two clicks on this button a click on a key marks it instead of painting it.
    // Marks are kept when the mode ends, so one later click on a marked key colours all four.
    ClickButton(kSwitchId);
    for (const KeyCode code : wasd) {
        ClickButton(buttonOf(code));
    }
    EXPECT_FALSE(window_->ConfigurationChanged()) << "marks are nothing for Apply to write";
    ClickButton(kSwitchId);
    ClickButton(buttonOf(17)); // W paints the marked keys with it
    const int profile = lighting.State().currentProfile;
    for (const KeyCode code : wasd) {
        const int slot = KeySlotOf(buttonOf(code));
        // Each profile has 512 bytes of key colours and each key slot three of them, red, green
        // and blue. Slot 10 of profile 1 thus starts at 512 + 30 = 542.
        EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, profile * 512 + slot * 3, 3),
                  (std::vector<std::uint8_t>{10, 200, 30}))
            << "key " << code;
    }
    // E was not marked, so painting the group must leave it out.
    const int slotOfE = KeySlotOf(buttonOf(18));
    EXPECT_NE(ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, profile * 512 + slotOfE * 3, 3),
              (std::vector<std::uint8_t>{10, 200, 30}))
        << "an unmarked key keeps its colour";
}

TEST_F(WindowTasksTest, TheRgbBoxesHoldTheShownEffectsColourAndSayWhichColourTheyHold) {
    CLightingController& lighting = window_->Lighting()->Controller();
    ClickLamp();
    // OnEffectSelected takes a position in the list, so effect number 6 is first turned into its
    // position.
    lighting.OnEffectSelected(lighting.Effects().PositionOf(6)); // a single colour
    lighting.OnColourChosen(lightingcontrol::kColourButton1, Colour{1, 2, 3});
    // The paint colour differs from the effect's colour in every part, so the numbers in the boxes
    // show which of the two they hold.
    lighting.OnColourChosen(lightingcontrol::kPaintColourButton, Colour{90, 90, 90});
    window_->Lighting()->Repaint();
    auto* red = qobject_cast<QLineEdit*>(window_->Lighting()->Control(lightingcontrol::kRedBox));
    auto* hex = qobject_cast<QLineEdit*>(window_->Lighting()->Control(lightingcontrol::kHexBox));
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->text(), QStringLiteral("1"));
    EXPECT_EQ(hex->text(), QStringLiteral("#010203"));
    EXPECT_EQ(red->toolTip().toStdString(), LightText("RedEffectTip"));

    // Typed, it is the effect's colour that changes, in the keyboard too.
    window_->activateWindow();
    // X sends key presses to the active window, so typing must wait until this one is active.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    QTest::mouseDClick(red, Qt::LeftButton);
    // With the old text selected, the first digit replaces the 1 instead of joining it, and the
    // box ends at 200.
    red->selectAll();
    for (const unsigned key : {KEY_2, KEY_0, KEY_0}) {
        Tap(key);
    }
    EXPECT_EQ(lighting.State().singleColour, (Colour{200, 2, 3}));
    const int profile = lighting.State().currentProfile;
    // A profile's parameters take 42 bytes and this colour starts at byte 5 of them: for profile 1
    // at 42 + 5 = 47. Apply was not clicked, so the typed colour has to reach the keyboard by
    // itself.
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, profile * 42 + 5, 3),
              (std::vector<std::uint8_t>{200, 2, 3}));
    // Typing must change the colour the boxes hold and leave the other one alone.
    EXPECT_EQ(lighting.UserLighting().Settings().paintColour, (Colour{90, 90, 90}));

    lighting.OnEffectSelected(static_cast<int>(lighting.Controls().effectNames.size()) - 1);
    window_->Lighting()->Repaint();
    EXPECT_EQ(red->text(), QStringLiteral("90")) << "the per-key effect: the paint colour";
    EXPECT_EQ(red->toolTip().toStdString(), LightText("RedTip"));
}

TEST_F(WindowTasksTest, HelpAndLinksSayWhereToGoWhenNothingCanOpenThem) {
    constexpr int kHelpId = 1122;
    constexpr int kSiteId = 1219;
    noBrowser_ = true;
    ClickButton(kHelpId);
    ClickButton(kSiteId);
    // Each failed opening gives one message, and it must name its target, so that the person can
    // go there by hand.
    ASSERT_EQ(prompt_.Questions().size(), 2u);
    EXPECT_NE(prompt_.Questions()[0].text.find("index.html"), std::string::npos);
    EXPECT_NE(prompt_.Questions()[1].text.find("https://tesselix.example/"), std::string::npos);
    // With opening possible again the count has to stay at two, as the recorded questions are not
    // cleared in between.
    noBrowser_ = false;
    ClickButton(kHelpId);
    EXPECT_EQ(prompt_.Questions().size(), 2u) << "opened: nothing to say";
}

// Task 1 from the keyboard alone, every key press counted: the Windows key off, Caps Lock
// to Ctrl, Volume Up and a mouse button on keys, then Apply.
TEST_F(WindowTasksTest, TheFourRemapsAndApplyTakeAFewDozenKeyPresses) {
    int presses = 0;
    // Every key of the task goes through here; one sent by Tap directly would be missing from the
    // count.
    const auto press = [&](unsigned key) {
        ++presses;
        Tap(key);
    };
    const auto focused = [] { return QApplication::focusWidget(); };
    // Tab until `target` has the focus; false when it never comes.
    const auto tabTo = [&](QWidget* target) {
        // The limit of 30 ends the search when the focus order never reaches the target, and the
        // caller then reports it.
        for (int i = 0; i < 30 && focused() != target; ++i) {
            press(KEY_TAB);
        }
        return focused() == target;
    };
    const auto focusName = [&] {
        return focused() != nullptr ? focused()->objectName().toStdString() : std::string("none");
    };
    // The arrow keys from the focused key to `target`: up or down while it lies in another
    // row, then along the row.
    const auto arrowTo = [&](QWidget* target) {
        for (int i = 0; i < 40 && focused() != target; ++i) {
            const QWidget* here = focused();
            const QRect from(here->mapToGlobal(QPoint(0, 0)), here->size());
            const QRect to(target->mapToGlobal(QPoint(0, 0)), target->size());
            // The target's centre is compared with the top and bottom edges of the focused key,
            // not with its centre, so that keys of unequal height still count as one row. With a
            // key from 100 to 129, a centre at 140 means Down and one at 115 means left or right.
            if (to.center().y() < from.top()) {
                press(KEY_UP);
            } else if (to.center().y() > from.bottom()) {
                press(KEY_DOWN);
            } else {
                press(to.center().x() < from.center().x() ? KEY_LEFT : KEY_RIGHT);
            }
        }
        return focused() == target;
    };
    const auto key = [&](KeyCode code) {
        return window_->Button(*ButtonOfKey(KeyIndexOf(code), window_->Bank()));
    };
    const auto control = [&](int id) { return dialog_->Control(id); };
    // Holds the G keys as well as the ordinary ones, since Tab may enter the keyboard picture at
    // either and the arrow keys lead on from there.
    std::set<QWidget*> keyButtons;
    for (const int id : GKeyButtonTable()) {
        keyButtons.insert(window_->Button(id));
    }
    for (const auto& row : KeyButtonTable()) {
        keyButtons.insert(window_->Button(row.controlId));
    }
    // Tab until a key of the keyboard picture has the focus.
    const auto tabToKeyboard = [&] {
        for (int i = 0; i < 30 && !keyButtons.contains(focused()); ++i) {
            press(KEY_TAB);
        }
        return keyButtons.contains(focused());
    };
    const auto openOn = [&](KeyCode code) {
        // Bringing the window back after a dialog is the desktop's part, not a key press.
        window_->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
        ASSERT_TRUE(tabToKeyboard());
        ASSERT_TRUE(arrowTo(key(code)))
            << code << " not reached, at " << focused()->objectName().toStdString();
        press(KEY_SPACE);
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        // The dialog takes its next key through the grab; pressing one as soon as the dialog is
        // visible could be too early.
        ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
    };
    const auto pressOk = [&] {
        ASSERT_TRUE(tabTo(control(Tesselix_DlgComposite::kOkId)));
        press(KEY_SPACE);
        ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));
    };
    constexpr KeyCode kLeftWin = 347;
    constexpr KeyCode kCapsLock = 58;
    constexpr KeyCode kF12 = 88;
    constexpr KeyCode kF11 = 87;
    // As the program opens the window for a person.
    window_->ShowStep();

    openOn(kLeftWin);
    // The key field is still empty here, so Tab moves on through the dialog instead of being taken
    // as the assignment.
    ASSERT_TRUE(tabTo(control(Tesselix_DlgComposite::kDisabledBoxId))) << focusName();
    press(KEY_SPACE);
    pressOk();

    openOn(kCapsLock);
    press(KEY_LEFTCTRL);
    ProcessEventsFor(300);
    pressOk();

    openOn(kF12);
    press(KEY_VOLUMEUP); // the key field takes it as the multimedia choice
    EXPECT_EQ(dialog_->Choice().Page(), AssignmentPage::Multimedia);
    pressOk();

    openOn(kF11);
    ASSERT_TRUE(tabTo(control(Tesselix_DlgComposite::kMouseBoxId)));
    press(KEY_SPACE);
    ASSERT_TRUE(tabTo(control(Tesselix_DlgComposite::kMouseListId)));
    press(KEY_DOWN);
    pressOk();

    window_->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    ASSERT_TRUE(tabTo(window_->Button(kApplyId)));
    press(KEY_SPACE);
    ProcessEventsFor(300);

    // The count includes the Tab and arrow presses, so a change to the focus order or the key
    // layout can push it over the limit.
    EXPECT_LE(presses, 60) << "key presses for the task";
    RecordProperty("presses", presses);
    std::cout << "keyboard-only task 1: " << presses << " key presses\n";
    EXPECT_FALSE(window_->ConfigurationChanged()) << "everything applied";
    // A disabled key has no usages at all, which tells it apart from one that was never changed.
    EXPECT_TRUE(KeyUsagesOf(profile_, SlotOf(kLeftWin)).empty()) << "the Windows key is off";
    EXPECT_TRUE(KeyUsagesOf(profile_, SlotOf(kF12)).empty()) << "F12 sends a consumer usage";
    // Gives the kind and code of the first event a key sends, or 0 and 0 for a key that sends
    // none, so that the comparison fails instead of reading an empty list.
    const auto output = [&](KeyCode code) {
        const auto events = test::KeyEventsOf(emulator_, profile_, SlotOf(code));
        return !events.empty() ? std::pair<int, int>{events[0].kind, events[0].code}
                               : std::pair<int, int>{0, 0};
    };
    EXPECT_EQ(output(kCapsLock), (std::pair<int, int>{DEVPIPE_EMU_EVENT_MODIFIER, 1}));
    // 0xE9 is the HID consumer usage for volume up, the key pressed in the dialog for F12.
    EXPECT_EQ(output(kF12), (std::pair<int, int>{DEVPIPE_EMU_EVENT_CONSUMER, 0xE9}));
    // Only the kind is compared: the test picked whichever button one press of Down reached in the
    // list.
    EXPECT_EQ(output(kF11).first, DEVPIPE_EMU_EVENT_MOUSE_BUTTON);
}

TEST_F(WindowTasksTest, TabLeavesAnEmptyKeyFieldAndIsTakenOnceTheFieldIsClicked) {
    const std::optional<int> button = ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank());
    QTest::mouseClick(window_->Button(*button), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
    ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
    auto* field = qobject_cast<QLineEdit*>(dialog_->Control(Tesselix_DlgComposite::kKeyFieldId));
    // Nobody has clicked the field yet, so Tab must keep its usual meaning, or a person without a
    // mouse could not get past the field.
    Tap(KEY_TAB);
    ProcessEventsFor(200);
    EXPECT_TRUE(field->text().isEmpty()) << "Tab was not taken";
    EXPECT_NE(QApplication::focusWidget(), field) << "it moved the focus on";
    // Clicked, the field takes the next key, Tab too.
    QTest::mouseClick(field, Qt::LeftButton);
    // Tab moved the focus away above, so the click has to bring the grab back before the second
    // Tab is pressed.
    ASSERT_TRUE(WaitFor([&] { return dialog_->Capture().HasGrab(); }));
    Tap(KEY_TAB);
    EXPECT_EQ(field->text().toStdString(), KeyName(15));
    QWidget* cancel = dialog_->Control(Tesselix_DlgComposite::kCancelId);
    QTest::mouseClick(cancel, Qt::LeftButton, {}, QPoint(4, cancel->height() / 2));
}

} // namespace
} // namespace tesselix
