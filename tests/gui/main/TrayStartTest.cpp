// The program as it starts: in the notification area, with the window's parts (skin,
// controls, pictures, lighting) built only when the window is first shown or a caller
// needs them. What the keyboard says meanwhile reaches the tray and, once built, the panes.

#include "core/device/DevPipeApi.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/profiles/ProfileFolder.h"
#include "core/profiles/ProfileList.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "devpipe/EmulatorControl.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/KeyboardPane.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/ScriptTarget.h"
#include "gui/main/TesselixDlg.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/QtStrings.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QAction>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// Each test starts in the tray through StartInTray, acts on the window object or the emulated
// keyboard, and uses WindowPartsBuilt() to tell whether that work needed the window's parts.
// Open() is the step that shows the window, so checks on panes and buttons come after it.
class TrayStartTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // As "/Start": the first connection does not show the window.
        shared_.firstConnectionHandled = true;
    }
    void SendNotice(std::uint16_t usage) { emulator_.sendNotice(usage); }
    // The switch test sees this injected status as kResultKeyboardRefused, so call it only after
    // the setup that needs a working keyboard.
    void RefuseFrames() { emulator_.injectFault(DEVPIPE_EMU_FAULT_STATUS_255, 0, 1000, 0); }
    // Reads the byte from the emulator's memory instead of the program's state, so a test can
    // compare the two. Profile blocks lie 42 bytes apart: profile 2 starts at offset 84, and
    // kBrightness is added to that.
    int KeyboardBrightness(int profile) {
        return ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, profile * 42 + paramfield::kBrightness,
                          1)[0];
    }
    // sendEvent delivers the message before it returns, but the window may become visible later,
    // hence the wait. A failed ASSERT here leaves only this helper; the calling test runs on.
    void Open() {
        CPrivateMessageEvent open(PrivateMessage::Open, kTagOpen);
        QCoreApplication::sendEvent(window_.get(), &open);
        ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    }
};

TEST_F(TrayStartTest, TheTrayBuildsNoWindowAndTheWindowShowsWhatTheKeyboardSaidMeanwhile) {
    StartInTray();
    EXPECT_FALSE(window_->WindowPartsBuilt());
    EXPECT_EQ(window_->findChild<CKeyboardPane*>(), nullptr);
    EXPECT_EQ(window_->Lighting(), nullptr);
    EXPECT_FALSE(window_->isVisible());
    ASSERT_NE(window_->TrayIcon(), nullptr);
    EXPECT_EQ(window_->TrayIcon()->BasePicture(), TrayPicture::Keyboard);
    // The profile is asked for, not assumed, and a negative result stops the test before it is
    // used to build a cache path.
    const int active = window_->Device()->GetActiveProfile();
    ASSERT_GE(active, 0);
    const QString activeName = Q(ProfileDisplayName(CachePath(Places(), active)));
    EXPECT_TRUE(window_->TrayIcon()->ToolTip().contains(activeName))
        << window_->TrayIcon()->ToolTip().toStdString();

    // From the tray's menu, and a bank switch on the keyboard: the panes are not built.
    const int other = (active + 1) % kProfileCount;
    // The modulo wraps the last profile round to 0, so the target always differs from the active
    // one while there is more than one profile.
    window_->TrayIcon()->ProfileActions()[other]->trigger();
    ASSERT_TRUE(WaitFor([&] { return KeyboardActiveProfile() == other; }));
    EXPECT_TRUE(
        window_->TrayIcon()->ToolTip().contains(Q(ProfileDisplayName(CachePath(Places(), other)))))
        << window_->TrayIcon()->ToolTip().toStdString();
    SendNotice(DEVPIPE_NOTICE_BANK_SWITCH);
    // The notice is handled through the event loop, so the bank is polled until it changes.
    ASSERT_TRUE(WaitFor([&] { return window_->Bank() == GKeyBank::B; }));
    EXPECT_FALSE(window_->WindowPartsBuilt());
    EXPECT_TRUE(prompt_.Questions().empty());

    Open();
    ASSERT_TRUE(window_->WindowPartsBuilt());
    EXPECT_EQ(test::KeyboardPaneOf(*window_).Bank(), GKeyBank::B);
    // The profile buttons have consecutive ids from 1135, so profile 2 is button 1137. Checking
    // the old button too shows that the mark moved and was not merely added.
    EXPECT_TRUE(window_->Button(1135 + other)->IsMarked());
    EXPECT_FALSE(window_->Button(1135 + active)->IsMarked());
    EXPECT_EQ(window_->Button(1005)->text(), Q(ProfileDisplayName(CachePath(Places(), other))));
    EXPECT_EQ(window_->Lighting()->Controller().State().currentProfile, other);
    EXPECT_EQ(window_->Button(1122)->toolTip().toStdString(), Text("MAIN_HELP_PROMPT"));
}

// Commands that a part of the program adds to the window's menu while only the tray exists.
class CRecordingCommands final : public CMenuCommandSource {
public:
    std::vector<MenuCommand> MenuCommands() const override {
        return {MenuCommand(kCommandId, QStringLiteral("Added in the tray"))};
    }
    // The result says whether the id belonged to this source. A foreign id returns false and
    // leaves the count alone.
    bool RunMenuCommand(int commandId) override {
        ran += commandId == kCommandId ? 1 : 0;
        return commandId == kCommandId;
    }
    static constexpr int kCommandId = 61001;
    int ran = 0;
};

TEST_F(TrayStartTest, CommandsAddedInTheTrayJoinTheWindowsMenuOnceBuilt) {
    StartInTray();
    CRecordingCommands commands;
    window_->AddMenuCommands(commands);
    EXPECT_FALSE(window_->WindowPartsBuilt());
    Open();
    // The answer is set before the click, because the menu is opened and answered while the click
    // is being handled.
    menus_.Answer(CRecordingCommands::kCommandId);
    QTest::mouseClick(window_->Button(CProfileBar::kBackupMenuId), Qt::LeftButton);
    ASSERT_EQ(menus_.Menus().size(), 1u);
    EXPECT_EQ(commands.ran, 1);
    // Exactly one entry is expected: none would mean the command was lost when the parts were
    // built, two that it was added twice.
    EXPECT_EQ(std::count_if(menus_.Menus()[0].begin(), menus_.Menus()[0].end(),
                            [](const MenuCommand& command) {
                                return command.commandId == CRecordingCommands::kCommandId;
                            }),
              1);
}

TEST_F(TrayStartTest, ASwitchTheKeyboardRefusesInTheTrayIsToldAndChangesNothing) {
    StartInTray();
    const int active = KeyboardActiveProfile();
    const int other = (active + 1) % kProfileCount;
    RefuseFrames();
    // Zero is the result of a switch that did not happen; the cancelled switch in the last test
    // returns it too.
    EXPECT_EQ(window_->SwitchProfile(other), 0);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    // The message counts profiles from 1, so index 1 is shown as 2.
    EXPECT_EQ(prompt_.Questions()[0].text,
              FormatText(Text("PROFILE_SWITCH_FAILED"),
                         {other + 1, DeviceResultText(kResultKeyboardRefused)}));
    EXPECT_EQ(KeyboardActiveProfile(), active);
    // The trigger of a menu action is not involved here, yet the check mark must still agree with
    // the profile the keyboard kept.
    EXPECT_TRUE(window_->TrayIcon()->ProfileActions()[active]->isChecked());
    EXPECT_FALSE(window_->WindowPartsBuilt());
}

TEST_F(TrayStartTest, AnotherProgramReadsAndChangesTheLightingWithoutTheWindowsParts) {
    StartInTray();
    CWindowScriptTarget target(*window_, configuration_);
    const int active = KeyboardActiveProfile();
    ASSERT_NE(target.Lighting(), nullptr);
    EXPECT_EQ(target.Lighting()->currentProfile, active);
    EXPECT_EQ(target.Lighting()->brightness, KeyboardBrightness(active)) << "read at the attach";
    // The keyboard's own change, which it announces.
    const int own = (KeyboardBrightness(active) + 2) % 5;
    // Writing the emulator's memory does not itself tell the program anything; the notice that
    // follows does. The write must come first so that the new value is there to be read.
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, active * 42 + paramfield::kBrightness,
                {static_cast<std::uint8_t>(own)});
    SendNotice(DEVPIPE_NOTICE_LIGHTING_CHANGED);
    EXPECT_TRUE(WaitFor([&] { return target.Lighting()->brightness == own; }));

    const int brightness = (own + 1) % 5;
    LightingChange change;
    change.brightness = brightness;
    EXPECT_TRUE(target.ChangeLighting(change).Succeeded());
    // Read without a wait: once ChangeLighting reports success, the value must already be in the
    // keyboard.
    EXPECT_EQ(KeyboardBrightness(active), brightness);
    EXPECT_FALSE(window_->WindowPartsBuilt());

    // The change is a step of the window's undo, there once the window is.
    Open();
    EXPECT_TRUE(window_->EditHistory()->UndoAction()->isEnabled());
}

TEST_F(TrayStartTest, UnappliedEditsInTheTrayAreSettledByTheProfileBarsQuestion) {
    StartInTray();
    const int active = KeyboardActiveProfile();
    AssignUnapplied(0x1E, 0x30);
    // Guards the later check: the parts must still be absent after the edit, so that their
    // presence afterwards is due to the switch.
    ASSERT_FALSE(window_->WindowPartsBuilt());
    // Set beforehand because SwitchProfile asks its question before it returns. Cancel keeps the
    // old profile, and the question builds the window's parts, unlike the refusal message above,
    // which leaves them unbuilt.
    Answer({PromptAnswer::Cancel});
    EXPECT_EQ(window_->SwitchProfile((active + 1) % kProfileCount), 0);
    EXPECT_TRUE(window_->WindowPartsBuilt());
    EXPECT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(KeyboardActiveProfile(), active);
}

} // namespace
} // namespace tesselix
