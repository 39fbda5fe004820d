// The window off the paths its other tests walk: /Kill and an unplug inside a
// question or a file dialog, profiles switched to without a cache file, Apply after a
// reload, Apply whose macro area is refused. Each test failed before its fault was mended.

#include "core/base/Locks.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileList.h"
#include "gui/main/ProfileBar.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/PrivateMessages.h"
#include "gui/widgets/ProgramEnd.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <mutex>

namespace tesselix::test {
namespace {

constexpr KeyCode kKeyA = 30;
constexpr KeyCode kKeyB = 48;
constexpr int kUsageA = 0x04;
constexpr int kUsageB = 0x05;
constexpr int kApplyId = 1006;

class NestedLoopTest : public MainWindowFixture {
protected:
    void Click(int controlId) {
        CPngButton* button = window_->Button(controlId);
        ASSERT_NE(button, nullptr) << controlId;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void InjectFault(int kind, int skip, int count) { emulator_.injectFault(kind, skip, count, 0); }
    // As a second start with /Kill does: the message arrives through the instance channel.
    void Kill() {
        CPrivateMessageEvent kill(PrivateMessage::Kill, kTagKill);
        QCoreApplication::sendEvent(window_.get(), &kill);
    }
    void Unplug() {
        SetAttached(false);
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    }
    void Replug() {
        SetAttached(true);
        ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
        ProcessEventsFor(50);
    }
    KeyRecord RecordOf(int profile, KeyCode key) {
        std::lock_guard lock(ConfigurationLock());
        return AreaOf(profile)[static_cast<std::size_t>(KeyIndexOf(key))];
    }
    std::vector<std::uint8_t> EntryOf(int profile, int slot) {
        return ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS,
                          profile * static_cast<int>(kKeyMapSize) + slot * 3, 3);
    }

    CTesselix_DlgProfile* OpenManager() {
        Click(CProfileBar::kProfileManagerId);
        EXPECT_TRUE(WaitFor([&] {
            return window_->ProfileBar()->ProfileManager() != nullptr &&
                   window_->ProfileBar()->ProfileManager()->isVisible();
        }));
        return window_->ProfileBar()->ProfileManager();
    }
    static bool SetCheck(CTesselix_DlgProfile& manager, int row) {
        QAbstractItemModel* model = manager.ListView()->model();
        return model->setData(model->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
};

// Item 1: a profile switched to has no cache file; Apply used to fail on it for ever, and
// "No" at the next switch used to leave the discarded edit on screen.
TEST_F(NestedLoopTest, AProfileSwitchedToAppliesAndItsDiscardedEditGoesFromTheScreen) {
    StartWindow();
    const int slotOfA = SlotOf(kKeyA);
    ASSERT_EQ(window_->SwitchProfile(2), 1);
    std::filesystem::remove(CachePath(Places(), 2));
    AssignUnapplied(kKeyA, kKeyB);
    Click(kApplyId);
    EXPECT_EQ(KeyUsagesOf(2, slotOfA), std::vector<int>{kUsageB});
    EXPECT_FALSE(window_->ConfigurationChanged()) << "Apply wrote everything";
    EXPECT_FALSE(window_->Button(kApplyId)->isEnabled());

    // An edit on top, discarded at the next switch: the window shows what profile 2 holds.
    AssignUnapplied(kKeyA, kKeyA + 1);
    Answer({PromptAnswer::No});
    EXPECT_EQ(window_->SwitchProfile(0), 1);
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(RecordOf(2, kKeyA), (KeyRecord{.kind = kKeyKindKey, .value = kKeyB}));
    EXPECT_EQ(KeyUsagesOf(2, slotOfA), std::vector<int>{kUsageB});
}

// Item 3: /Kill while the question about unapplied changes is open used to free the command
// set that the switch then used.
TEST_F(NestedLoopTest, KillDuringTheSwitchQuestionFreesNothingAndSwitchesNothing) {
    StartWindow();
    const int slotOfA = SlotOf(kKeyA);
    AssignUnapplied(kKeyA, kKeyB);
    Answer({PromptAnswer::Yes});
    prompt_.whileAsking = [&] { Kill(); };
    QSignalSpy finished(window_.get(), &CTesselixDlg::shutdownFinished);

    EXPECT_EQ(window_->SwitchProfile(1), 0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(window_->ShuttingDown());
    EXPECT_TRUE(ProgramEnding());
    EXPECT_NE(window_->Device(), nullptr) << "ending the program frees nothing in use";
    EXPECT_NE(window_->Lighting(), nullptr);
    EXPECT_EQ(KeyboardActiveProfile(), 0) << "no switch after /Kill";
    EXPECT_EQ(KeyUsagesOf(0, slotOfA), std::vector<int>{kUsageA}) << "nothing written";
    // Nothing more is asked once the program is ending.
    Click(CProfileBar::kDefaultId);
    EXPECT_EQ(prompt_.Questions().size(), 1u);
}

// Item 3: the lighting view's turning-on steps used to ask through SwitchProfile and go on in
// a controller that Shutdown had destroyed. They ask nothing now, so no event loop runs there.
TEST_F(NestedLoopTest, TheLightingViewTurnsOnWithoutAQuestionThatAKillCouldInterrupt) {
    StartWindow();
    ASSERT_FALSE(window_->Lighting()->Controller().State().lightingView);
    AssignUnapplied(kKeyA, kKeyB);
    prompt_.whileAsking = [&] { Kill(); };

    window_->Lighting()->Controller().OnButtonClicked(lightingcontrol::kLamp);
    EXPECT_TRUE(window_->Lighting()->Controller().State().lightingView);
    EXPECT_TRUE(prompt_.Questions().empty());
    EXPECT_FALSE(ProgramEnding());
    EXPECT_TRUE(window_->ConfigurationChanged()) << "the edit is still there to apply";
}

// Item 4: the keyboard leaving while the manager's Apply asks used to reject and delete the
// manager inside the question; its handler then wrote the list and switched the keyboard.
TEST_F(NestedLoopTest, AnUnplugDuringTheManagersQuestionAppliesNothing) {
    StartWindow();
    AssignUnapplied(kKeyA, kKeyB);
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(SetCheck(*manager, 2));
    Answer({PromptAnswer::No});
    prompt_.whileAsking = [&] { Unplug(); };

    QTest::mouseClick(manager->Button(CTesselix_DlgProfile::kApplyId), Qt::LeftButton);
    ProcessEventsFor(100);
    EXPECT_EQ(window_->ProfileBar()->ProfileManager(), nullptr) << "closed by the unplug";
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE00"), std::nullopt);
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    Replug();
    EXPECT_EQ(KeyboardActiveProfile(), 0);
}

// Item 4: the same inside the manager's file dialog.
TEST_F(NestedLoopTest, AnUnplugDuringTheManagersFileDialogAddsNothing) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    const std::filesystem::path fresh = dir_ / "fresh.tpx";
    dialogs_.AnswerFile(QString::fromStdString(fresh.string()));
    dialogs_.WhileAsking([&] { Unplug(); });

    QTest::mouseClick(manager->Button(CTesselix_DlgProfile::kAddId), Qt::LeftButton);
    ProcessEventsFor(100);
    EXPECT_EQ(window_->ProfileBar()->ProfileManager(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "nothing done for a closed dialog";
    // It opens again once the keyboard is back, with the keyboard's profiles.
    Replug();
    manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->ListView()->model()->rowCount(), 3);
    QTest::mouseClick(manager->Button(CTesselix_DlgProfile::kCancelId), Qt::LeftButton);
}

// Item 4: /Kill inside the manager's question.
TEST_F(NestedLoopTest, KillDuringTheManagersQuestionAppliesNothing) {
    StartWindow();
    AssignUnapplied(kKeyA, kKeyB);
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(SetCheck(*manager, 1));
    Answer({PromptAnswer::Yes});
    prompt_.whileAsking = [&] { Kill(); };

    QTest::mouseClick(manager->Button(CTesselix_DlgProfile::kApplyId), Qt::LeftButton);
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE00"), std::nullopt);
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    EXPECT_FALSE(manager->isVisible());
}

// Item 2: after the manager's Apply the profile buttons and the lighting panel follow the
// profile the keyboard now runs.
TEST_F(NestedLoopTest, TheManagersSwitchMovesTheProfileButtonsAndTheLighting) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(SetCheck(*manager, 2));
    QTest::mouseClick(manager->Button(CTesselix_DlgProfile::kApplyId), Qt::LeftButton);
    EXPECT_EQ(KeyboardActiveProfile(), 2);
    EXPECT_TRUE(window_->Button(CProfileBar::kFirstProfileButtonId + 2)->IsMarked());
    EXPECT_FALSE(window_->Button(CProfileBar::kFirstProfileButtonId)->IsMarked());
    EXPECT_EQ(window_->Lighting()->Controller().State().currentProfile, 2);
}

// Item 5: a pending write of all three key maps used to survive a reload; a one-key Apply
// after it wrote the window's copy into all three profiles, over what the keyboard got since.
TEST_F(NestedLoopTest, AWriteOfAllProfilesKeepsAnotherProgramsChangeAfterAReload) {
    StartWindow();
    const int slotOfA = SlotOf(kKeyA);
    window_->Session().MarkEdited(EditScope::AllProfiles); // as a deleted macro does
    Unplug();
    Replug();
    // Another program changes profile 1 after the reload.
    WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 1 * static_cast<int>(kKeyMapSize) + slotOfA * 3,
                {0, 0, 0});
    AssignUnapplied(kKeyB, kKeyA);
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(EntryOf(1, slotOfA), (std::vector<std::uint8_t>{0, 0, 0}))
        << "profile 1 was not written";
}

// Found by the random test (seed 2): after a re-plug whose download failed, the window holds
// a fresh image without macros; an Apply then wrote its empty macro list over the keyboard's
// macros, which the profiles it did not write still played.
TEST_F(NestedLoopTest, AfterAFailedDownloadApplyWritesNothing) {
    StartWindow();
    const auto macrosBefore = ReadMemory(DEVPIPE_EMU_AREA_MACROS, 0, 64);
    Unplug();
    // The attach reads the default key map (7 frames) and the settings, the window the
    // active profile; then the first key map read of the download goes unanswered.
    InjectFault(DEVPIPE_EMU_FAULT_DROP, 9, 3);
    Replug();
    ASSERT_FALSE(window_->ConfigurationChanged());
    ASSERT_FALSE(window_->Session().CopyIsKeyboards());
    AssignUnapplied(kKeyB, kKeyA);
    ResetCounters();
    window_->Apply();
    EXPECT_EQ(FramesReceived(), 0) << "nothing written from a fresh image";
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_MACROS, 0, 64), macrosBefore);
    // A switch whose question is answered No reads the keyboard again, and Apply works.
    Answer({PromptAnswer::No});
    ASSERT_EQ(window_->SwitchProfile(1), 1);
    EXPECT_TRUE(window_->Session().CopyIsKeyboards());
    AssignUnapplied(kKeyB, kKeyA);
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(KeyUsagesOf(1, SlotOf(kKeyB)), std::vector<int>{kUsageA});
}

// A successful Apply ends a pending write of all three key maps.
TEST_F(NestedLoopTest, ASuccessfulApplyEndsThePendingWriteOfAllProfiles) {
    StartWindow();
    const int slotOfA = SlotOf(kKeyA);
    window_->Session().MarkEdited(EditScope::AllProfiles);
    AssignUnapplied(kKeyB, kKeyA);
    window_->Apply();
    ASSERT_FALSE(window_->ConfigurationChanged());
    // Another program changes profile 1; the next one-key Apply must leave it alone.
    WriteMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 1 * static_cast<int>(kKeyMapSize) + slotOfA * 3,
                {0, 0, 0});
    AssignUnapplied(kKeyB, kKeyB);
    window_->Apply();
    ASSERT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(EntryOf(1, slotOfA), (std::vector<std::uint8_t>{0, 0, 0}));
}

// Item 6: a macro area that the keyboard refused used to be reported as written.
TEST_F(NestedLoopTest, ARefusedMacroAreaLeavesApplyEnabled) {
    StartWindow();
    AssignUnapplied(kKeyA, kKeyB);
    ResetCounters();
    // BeginAccess passes; the first frame of the macro area is refused at all three tries.
    InjectFault(DEVPIPE_EMU_FAULT_STATUS_255, 1, 3);
    window_->Apply();
    EXPECT_GT(FramesReceived(), 1);
    EXPECT_TRUE(window_->ConfigurationChanged()) << "not everything was written";
    EXPECT_TRUE(window_->Button(kApplyId)->isEnabled());
    // A second Apply writes it all.
    window_->Apply();
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(KeyUsagesOf(KeyboardActiveProfile(), SlotOf(kKeyA)), std::vector<int>{kUsageB});
}

} // namespace
} // namespace tesselix::test
