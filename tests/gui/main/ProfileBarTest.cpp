// The profile bar against the emulated keyboard: switching profiles with the question about
// unapplied assignments, the profile label, the default button, backup and restore.

#include "gui/main/ProfileBar.h"

#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileList.h"
#include "core/text/TextFormat.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/KeyboardPane.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "tests/gui/main/MainWindowFixture.h"
#include "tests/support/RandomConfiguration.h"

#include <QDate>
#include <QDir>
#include <QTableView>
#include <QTest>
#include <mutex>

namespace tesselix::test {
namespace {

// Doubles as the stride between profiles and the default read length: profile 2 starts at byte 84,
// and the three blocks together take 126 bytes.
constexpr int kParamBlockBytes = 42;
// Key codes identify keys in the configuration, while the usages below are what the emulated
// keyboard's key map yields. A test that assigns kKeyB to A in memory therefore looks for kUsageB
// in A's slot after the write.
constexpr KeyCode kKeyA = 30;
constexpr KeyCode kKeyB = 48;
constexpr int kUsageA = 0x04;
constexpr int kUsageB = 0x05;

// Helpers for tests that click the window's buttons and then compare the configuration in memory,
// the window's controls and the emulated keyboard's memory. The window has to be started before
// Bar, Lighting, Click or AssignAToBUnapplied is used, since they go through window_.
class ProfileBarTest : public MainWindowFixture {
protected:
    CProfileBar& Bar() { return *window_->ProfileBar(); }
    CLightingController& Lighting() { return window_->Lighting()->Controller(); }
    std::filesystem::path File(const std::string& name) { return dir_ / name; }
    // A missing button ends only this helper: the ASSERT records a fatal failure and returns from
    // Click, but the calling test runs on without the click having happened.
    void Click(int controlId) {
        CPngButton* button = window_->Button(controlId);
        ASSERT_NE(button, nullptr) << controlId;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Replaces the whole script, so the questions recorded earlier are dropped along with leftover
    // answers. The restore cases rely on this when they compare QuestionTexts() with the messages
    // of a single case.
    void Answer(std::deque<PromptAnswer> answers) { prompt_.script = CScriptedPrompt(answers); }
    std::vector<std::string> QuestionTexts() const {
        std::vector<std::string> texts;
        for (const auto& question : prompt_.Questions()) {
            texts.push_back(question.text);
        }
        return texts;
    }
    // The offset uses the full stride even for a shorter read: ParamBlock(0, 35) gives the first
    // 35 bytes of block 0, and ParamBlock(1, 35) would still start at byte 42.
    std::vector<std::uint8_t> ParamBlock(int profile, int length = kParamBlockBytes) {
        return ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, profile * kParamBlockBytes, length);
    }
    // A key assignment made in the window but not applied: A sends B in the active profile.
    void AssignAToBUnapplied() {
        {
            // The inner scope releases the lock before the window is refreshed, so the lock covers
            // just the change of the record.
            std::lock_guard lock(ConfigurationLock());
            ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kKeyA))] =
                KeyRecord{.kind = kKeyKindKey, .value = kKeyB};
        }
        window_->RefreshAllKeyButtons();
        // The record was written directly and not through a dialog, so the session has to be told
        // of the edit by hand. Without the mark a profile switch would see nothing unapplied and
        // would not ask.
        window_->Session().MarkEdited();
    }
    // Copies the key areas of all profiles under the lock, so two snapshots can be compared later
    // without holding it. The sizeof covers the data only while areas is an array inside the
    // image; as a pointer or a vector it would yield the size of the handle.
    std::vector<std::uint8_t> ImageBytes() {
        std::lock_guard lock(ConfigurationLock());
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&configuration_.image->areas);
        return std::vector<std::uint8_t>(bytes, bytes + sizeof(configuration_.image->areas));
    }
};

// A click on the button of the profile that is already active is expected to read its parameters
// again and show them, without taking the path of a switch.
TEST_F(ProfileBarTest, TheActiveProfilesButtonShowsItsLightingWithoutSwitching) {
    StartWindow();
    const int active = KeyboardActiveProfile();
    // Read, change one byte, write back: the other parameters stay as they were, so brightness is
    // the one difference the window can pick up.
    auto block = ParamBlock(active);
    block[1] = 1; // brightness
    // The write goes to the emulator's memory behind the running window, which can learn of the
    // new brightness only by reading the block again.
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, active * kParamBlockBytes, block);
    // With assignments unapplied, a switch would ask about them.
    AssignAToBUnapplied();

    // The ids of the profile buttons follow one another, so the profile number, counted from 0,
    // serves as the offset.
    Click(CProfileBar::kFirstProfileButtonId + active);
    EXPECT_EQ(Lighting().State().currentProfile, active);
    EXPECT_EQ(Lighting().State().brightness, 1);
    EXPECT_TRUE(prompt_.Questions().empty()) << "no switch, so no question";
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_EQ(KeyboardActiveProfile(), active);
}

// Three things are prepared that the switch has to deal with: a brightness and a key assignment
// that belong to profile 2, and a colour selection that is still on.
TEST_F(ProfileBarTest, AProfileButtonSwitchesTheKeyboardChecksItselfAndEndsColourSelection) {
    StartWindow();
    ASSERT_EQ(KeyboardActiveProfile(), 0);
    auto block = ParamBlock(2);
    block[1] = 2;
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 2 * kParamBlockBytes, block);
    QTest::mouseClick(window_->Button(1144), Qt::LeftButton);
    // Guards the premise: if colour selection had not been turned on, the later check that the
    // switch ended it would prove nothing.
    ASSERT_TRUE(KeyboardPaneOf(*window_).ColourSelectionOn());
    {
        // The record goes into profile 2's area while profile 0 is active, and the session is not
        // marked as edited. The click below therefore switches without asking, and the assignment
        // can be seen only after the switch.
        std::lock_guard lock(ConfigurationLock());
        AreaOf(2)[static_cast<std::size_t>(KeyIndexOf(kKeyA))] =
            KeyRecord{.kind = kKeyKindKey, .value = kKeyB};
    }

    // Ids 1135, 1136 and 1137 are the buttons of profiles 0, 1 and 2, which the texts count from
    // 1: profile 2 appears as PROFILE_3.
    Click(1137);
    EXPECT_EQ(KeyboardActiveProfile(), 2);
    EXPECT_EQ(Lighting().State().currentProfile, 2);
    EXPECT_EQ(Lighting().State().brightness, 2);
    EXPECT_TRUE(window_->Button(1137)->IsMarked());
    EXPECT_FALSE(window_->Button(1135)->IsMarked());
    EXPECT_FALSE(KeyboardPaneOf(*window_).ColourSelectionOn());
    EXPECT_EQ(window_->Button(1144)->text().toStdString(), Text("MAIN_SWITCH_FUNCTION_TEXT"));
    EXPECT_EQ(window_->Button(1005)->text().toStdString(), Text("PROFILE_3"));
    // 1058 is A's key button. Its tooltip naming B shows that the buttons were filled again from
    // profile 2's area.
    EXPECT_NE(window_->Button(1058)->toolTip().toStdString().find(KeyName(kKeyB)),
              std::string::npos)
        << "the key buttons show the switched-to profile's assignments";
}

TEST_F(ProfileBarTest, AnsweringNoDiscardsTheUnappliedAssignmentsByReadingTheKeyboard) {
    StartWindow();
    // Taken before the edit, so that it can show at the end that the discarded assignment never
    // reached the keyboard.
    const auto keyMapBefore = KeyMapOf(0);
    AssignAToBUnapplied();
    Answer({PromptAnswer::No});

    Click(1136);
    // Asserted rather than expected, because the next line reads the first question and must not
    // index an empty list.
    ASSERT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(prompt_.Questions()[0].buttons, PromptButtons::YesNoCancel);
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_FALSE(window_->Button(1006)->isEnabled());
    // A default-constructed record is what a key without an assignment holds. AreaOf(0) is used
    // because profile 1 is active by now, so ActiveArea() would look at the wrong profile.
    EXPECT_EQ(AreaOf(0)[static_cast<std::size_t>(KeyIndexOf(kKeyA))], KeyRecord{})
        << "profile 0 was read from the keyboard again";
    EXPECT_EQ(KeyMapOf(0), keyMapBefore) << "nothing was written";
    EXPECT_EQ(KeyboardActiveProfile(), 1);
    EXPECT_TRUE(window_->Button(1136)->IsMarked());
}

TEST_F(ProfileBarTest, AnsweringYesWritesTheAssignmentsBeforeSwitching) {
    StartWindow();
    // The slot is the key's place in the keyboard's own key map, which KeyUsagesOf takes; it is
    // looked up separately from the KeyIndexOf index used for the configuration's areas.
    const int slotOfA = SlotOf(kKeyA);
    // Fixes the starting point, so that B in this slot later on can only come from the write under
    // test.
    ASSERT_EQ(KeyUsagesOf(0, slotOfA), std::vector<int>{kUsageA});
    AssignAToBUnapplied();
    Answer({PromptAnswer::Yes});

    Click(1136);
    EXPECT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(KeyUsagesOf(0, slotOfA), std::vector<int>{kUsageB}) << "written into profile 0";
    // Catches the wrong order of steps: if the switch came before the write, the assignment would
    // land in profile 1 and profile 0 would keep A.
    EXPECT_EQ(KeyUsagesOf(1, slotOfA), std::vector<int>{kUsageA});
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(KeyboardActiveProfile(), 1);
}

// SwitchProfile returns 1 for a switch made and 0 for one refused. The callback makes the second
// request from inside the first, at the moment the question is open, as a further click in a
// running event loop could.
TEST_F(ProfileBarTest, ASecondSwitchWhileTheQuestionIsOnScreenAsksNothingAndIsRefused) {
    StartWindow();
    AssignAToBUnapplied();
    Answer({PromptAnswer::No});
    // Neither of the two results, so a callback that never ran fails the check below instead of
    // passing as a refusal.
    int nestedResult = -1;
    prompt_.whileAsking = [&] { nestedResult = window_->SwitchProfile(2); };

    EXPECT_EQ(window_->SwitchProfile(1), 1);
    EXPECT_EQ(nestedResult, 0);
    // One question in total: the nested request was turned away before asking, and the single
    // scripted answer went to the outer one.
    EXPECT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(KeyboardActiveProfile(), 1);
    // The state has to fall back once the answer is in, since it marks the time in which other
    // switches are refused.
    EXPECT_FALSE(Bar().IsQuestionShown());
}

TEST_F(ProfileBarTest, WhileAnAssignmentDialogIsOpenASwitchIsRefusedAndChangesNothing) {
    // Passed by reference and filled in by the fixture, so it may be used only after the window
    // has been started.
    Tesselix_DlgComposite* dialog = nullptr;
    StartWindowWithAssignmentDialog(dialog);
    AssignAToBUnapplied();
    Click(1058); // A's key button
    ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));

    Click(1136);
    // The refusal has a text of its own. Although assignments are unapplied here, the question
    // about them does not appear, so the open dialog takes precedence over it.
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SEELCT_PROMPT2")});
    EXPECT_EQ(KeyboardActiveProfile(), 0);
    // A click must not leave its mark on a button whose profile was not switched to, or the bar
    // and the keyboard would disagree.
    EXPECT_TRUE(window_->Button(1135)->IsMarked());
    EXPECT_FALSE(window_->Button(1136)->IsMarked());
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_EQ(window_->SwitchProfile(2), 0);
    // Closing the dialog is the one thing that changes between the two identical calls, so the
    // change from 0 to 1 is due to it.
    dialog->reject();
    EXPECT_EQ(window_->SwitchProfile(2), 1) << "a closed dialog refuses nothing";
}

TEST_F(ProfileBarTest, TheManagerButtonNamesTheActiveProfileAsItsButtonDoes) {
    StartWindow();
    EXPECT_EQ(window_->SwitchProfile(1), 1);
    EXPECT_EQ(window_->Button(1005)->text().toStdString(), Text("PROFILE_2"));
    EXPECT_EQ(window_->Button(1005)->toolTip().toStdString(),
              Text("PROFILE_TIP") + Text("PROFILE_2"));
    // A profile number of 3 or more switches to the first profile.
    EXPECT_EQ(window_->SwitchProfile(5), 1);
    EXPECT_EQ(KeyboardActiveProfile(), 0);

    SetAttached(false);
    // The window notices the missing keyboard only while events run. Refreshing the label earlier
    // could still find the profile of the keyboard that has just left.
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    window_->RefreshProfileLabel();
    EXPECT_EQ(window_->Button(1005)->text().toStdString(), Text("DEFAULT_PROFILE_NAME"));
}

TEST_F(ProfileBarTest, AKeyboardAttachedWithProfile2ActiveChecksItsButtonAndShowsItsLighting) {
    StartWindow();
    SetAttached(false);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 0; }));
    // Byte 10 of the settings area holds the active profile's number. It and the block below are
    // changed while the keyboard is away, so the window has to find them out on arrival.
    WriteMemory(DEVPIPE_EMU_AREA_SETTINGS, 10, {2});
    auto block = ParamBlock(2);
    block[0] = 6; // static
    block[1] = 3;
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 2 * kParamBlockBytes, block);

    SetAttached(true);
    ASSERT_TRUE(WaitFor([&] { return shared_.lastDeviceCount == 1; }));
    // The device count shows that the arrival was noticed, not that the window has finished
    // reacting to it; these events give it time to mark the button and read the lighting.
    ProcessEventsFor(50);
    EXPECT_TRUE(window_->Button(1137)->IsMarked());
    EXPECT_FALSE(window_->Button(1135)->IsMarked());
    EXPECT_EQ(Lighting().State().currentProfile, 2);
    EXPECT_EQ(Lighting().State().effect, 6);
    EXPECT_EQ(Lighting().State().brightness, 3);
    EXPECT_EQ(window_->Button(1005)->text().toStdString(), Text("PROFILE_3"));
}

TEST_F(ProfileBarTest, TheDefaultButtonWithTheLightingViewOffResetsOnlyTheKeys) {
    StartWindow();
    // The expected map comes from the emulator's own default area, so the test needs no copy of
    // the layout.
    const auto defaultMap = ReadMemory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize);
    AssignAToBUnapplied();
    // The edit has to be on the keyboard before the reset. An unapplied edit would leave the key
    // map at its defaults, and the comparison after Yes would hold without a reset.
    window_->Apply();
    ASSERT_NE(KeyMapOf(0), defaultMap);
    // The lighting view decides what the default button resets, so the test first makes sure that
    // it is off.
    ASSERT_FALSE(Lighting().State().lightingView);
    // Both reads span all three profiles, 126 bytes of parameters and 1536 of colours, so a reset
    // that strayed into the lighting of another profile would show as well.
    const auto parameters = ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 3 * kParamBlockBytes);
    const auto colours = ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 0, 3 * 512);

    Answer({PromptAnswer::No});
    Click(CProfileBar::kDefaultId);
    EXPECT_EQ(prompt_.Questions().back().buttons, PromptButtons::YesNoDefaultNo);
    EXPECT_NE(KeyMapOf(0), defaultMap) << "No changes nothing";

    Answer({PromptAnswer::Yes});
    Click(CProfileBar::kDefaultId);
    EXPECT_EQ(KeyMapOf(0), defaultMap);
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 0, 3 * kParamBlockBytes), parameters);
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 0, 3 * 512), colours);
}

TEST_F(ProfileBarTest, TheDefaultButtonWithTheLightingViewOnSendsTheDefaultRecord) {
    StartWindow();
    auto block = ParamBlock(0);
    // Every byte gets a value that differs from the default record, so it can be told afterwards
    // which bytes were written and which were left.
    std::fill(block.begin(), block.end(), 9);
    WriteMemory(DEVPIPE_EMU_AREA_PARAMETERS, 0, block);
    Click(1135); // reads the block
    Lighting().OnButtonClicked(lightingcontrol::kLamp);
    ASSERT_TRUE(Lighting().State().lightingView);

    Answer({PromptAnswer::Yes});
    Click(CProfileBar::kDefaultId);
    // Eight leading bytes and 27 zeros make up the 35 bytes of the record. The first two are the
    // effect and the brightness, which the window's state must show as 1 and 4.
    std::vector<std::uint8_t> expected{1, 4, 2, 0, 255, 255, 255, 255};
    expected.resize(35, 0);
    EXPECT_EQ(ParamBlock(0, 35), expected);
    // 35 bytes of record and these 7 make up the 42-byte block. They still hold the filler 9, so
    // the reset may not write the full block.
    EXPECT_EQ(ReadMemory(DEVPIPE_EMU_AREA_PARAMETERS, 35, 7), std::vector<std::uint8_t>(7, 9))
        << "the bytes after the record stay";
    EXPECT_EQ(Lighting().State().effect, 1);
    EXPECT_EQ(Lighting().State().brightness, 4);

    // After the reset a slider move must reach the keyboard at once and start from the new state:
    // the brightness byte goes from 4 to 3.
    Lighting().OnSliderMoved(lightingcontrol::kBrightnessSlider, 3);
    EXPECT_EQ(ParamBlock(0, 2)[1], 3);
}

// Scripts the menu and the file dialog and takes snapshots of whole memory areas, so that a backup
// and its restore can be compared byte by byte.
class BackupAndRestoreTest : public ProfileBarTest {
protected:
    // Both answers have to be in place before the click, because the menu and the file dialog are
    // worked through during it. An empty file stands for a cancelled file dialog.
    void ChooseFromMenu(int command, std::optional<std::filesystem::path> file) {
        menus_.Answer(command);
        dialogs_.AnswerFile(file ? std::optional<QString>(QString::fromStdString(file->string()))
                                 : std::nullopt);
        Click(CProfileBar::kBackupMenuId);
    }
    std::vector<std::uint8_t> MacroArea() {
        // Byte 11 of the settings gives the size of the macro memory in units of 128 bytes, so a
        // value of 8 would mean 1024 bytes to read.
        const int capacity = ReadMemory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128;
        return ReadMemory(DEVPIPE_EMU_AREA_MACROS, 0, capacity);
    }
    std::vector<std::uint8_t> KeyMaps() {
        return ReadMemory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, 3 * static_cast<int>(kKeyMapSize));
    }
};

TEST_F(BackupAndRestoreTest, TheMenuOffersRestoreAndBackupAndCancellingChangesNothing) {
    StartWindow();
    AssignAToBUnapplied();
    const auto image = ImageBytes();
    for (const int command : {CProfileBar::kRestoreCommand, CProfileBar::kBackupCommand}) {
        // The counter starts again for each command, and zero frames means that the cancelled
        // command did not even read from the keyboard.
        ResetCounters();
        ChooseFromMenu(command, std::nullopt);
        EXPECT_EQ(FramesReceived(), 0);
    }
    ASSERT_EQ(menus_.Menus().size(), 2u);
    const auto& menu = menus_.Menus()[0];
    // Restore and Backup, then the window's Undo (the unapplied edit) and Redo (greyed), then
    // the languages.
    ASSERT_GE(menu.size(), 4u);
    // The ids are written as numbers here, while the loop above uses the constants; a renumbering
    // of the constants would therefore show.
    EXPECT_EQ(menu[0].commandId, 32776);
    EXPECT_EQ(menu[0].text.toStdString(), Text("MENU_1"));
    EXPECT_EQ(menu[1].commandId, 32777);
    EXPECT_EQ(menu[1].text.toStdString(), Text("MENU_2"));
    EXPECT_EQ(menu[2].commandId, CEditHistoryActions::kUndoCommand);
    EXPECT_TRUE(menu[2].enabled);
    EXPECT_EQ(menu[3].commandId, CEditHistoryActions::kRedoCommand);
    EXPECT_FALSE(menu[3].enabled);
    // One file question per turn of the loop, in the loop's order: index 0 is the restore and
    // index 1 the backup.
    ASSERT_EQ(dialogs_.Questions().size(), 2u);
    for (const auto& question : dialogs_.Questions()) {
        EXPECT_EQ(question.file.defaultSuffix, QStringLiteral("tpx"));
        EXPECT_TRUE(question.file.filter.startsWith(QStringLiteral("(*.tpx)")));
    }
    const QString userFolder = QString::fromStdString((dir_ / "user").string());
    EXPECT_TRUE(dialogs_.Questions()[0].file.startPath.startsWith(userFolder))
        << "restore looks among the profile files";
    // A backup is proposed where the person keeps files, with a name of the day.
    const QString proposed = dialogs_.Questions()[1].file.startPath;
    EXPECT_FALSE(proposed.startsWith(userFolder)) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QDate::currentDate().toString(Qt::ISODate) + ".tpx"))
        << proposed.toStdString();
    EXPECT_EQ(ImageBytes(), image);
    EXPECT_TRUE(window_->ConfigurationChanged());
    EXPECT_TRUE(prompt_.Questions().empty());
    // Closing the menu without a choice asks for no file.
    Click(CProfileBar::kBackupMenuId);
    EXPECT_EQ(dialogs_.Questions().size(), 2u);
}

TEST_F(BackupAndRestoreTest, AFileThatCannotBeRestoredIsReportedAndLeavesEverythingAlone) {
    StartWindow();
    AssignAToBUnapplied();
    const auto image = ImageBytes();
    const auto keyMaps = KeyMaps();
    // The cached file of profile 0 serves as a well-formed starting point. If it cannot be read,
    // the empty string fails the size check below before a byte is changed.
    auto damaged = ReadWholeFile(CachePath({dir_ / "user", {}}, 0)).value_or("");
    ASSERT_GE(damaged.size(), 32u);
    damaged[4] = 7; // version, checksum not fixed
    ASSERT_TRUE(WriteFileAtomically(File("damaged.tpx"), damaged));
    ASSERT_TRUE(WriteFileAtomically(File("short.tpx"), std::string(100, 'x')));
    // A folder bears the name of a profile file: the path exists, yet there is no file content to
    // read.
    std::filesystem::create_directories(File("folder.tpx"));
    // Well formed, but F5 of profile 1 would get built-in function 201, which does not exist.
    Configuration outOfRange;
    ASSERT_TRUE(LoadProfileFile(outOfRange, CachePath({dir_ / "user", {}}, 0)));
    constexpr std::size_t kF5Index = 63;
    // Stored function numbers count from 0 and the message counts from 1, so 200 is reported as
    // 201 and the valid range 1 to 11 is stored as 0 to 10. In the same way areas[0] is called
    // profile 1.
    outOfRange.image->areas[0][kF5Index] = KeyRecord{.kind = kKeyKindFunction, .value = 200};
    // Written by the regular save function, so the file's form is in order and only the check of
    // the values can refuse it.
    ASSERT_TRUE(SaveProfileFile(outOfRange, File("values.tpx"), false));

    struct Case {
        const char* file;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"missing.tpx", {Text("MAIN_PROMPT_INPORT")}},
        {"short.tpx", {Text("MAIN_PROMPT_INPORT")}},
        {"folder.tpx", {Text("MAIN_PROMPT_INPORT")}},
        {"damaged.tpx",
         {FormatText(Text("PROFILE_FORMAT_ERROR"), {File("damaged.tpx").string()}),
          Text("MAIN_PROMPT_INPORT")}},
        {"values.tpx",
         {Text("MAIN_PROMPT_INPORT") +
          "\n\nprofile 1, key F5: built-in function 201 (valid: 1 to 11)"}},
    };
    for (const auto& c : cases) {
        // Clears the questions of the case before, so each case is compared with its own messages
        // alone.
        Answer({});
        ResetCounters();
        ChooseFromMenu(CProfileBar::kRestoreCommand, File(c.file));
        EXPECT_EQ(QuestionTexts(), c.messages) << c.file;
        EXPECT_EQ(ImageBytes(), image) << c.file;
        // The file is judged before the keyboard is contacted; a refusal after the first frame
        // could leave the keyboard half restored.
        EXPECT_EQ(FramesReceived(), 0) << c.file;
        EXPECT_TRUE(window_->ConfigurationChanged()) << c.file;
    }
    EXPECT_EQ(KeyMaps(), keyMaps);
}

TEST_F(BackupAndRestoreTest, BackupThenRestoreOnAFreshKeyboardBringsBackEveryKeyMapAndMacro) {
    StartWindow();
    RandomConfiguration random(16);
    {
        std::lock_guard lock(ConfigurationLock());
        std::vector<MacroRecord> macros;
        for (std::uint16_t number = 1; number <= 3; ++number) {
            macros.push_back(random.KeyboardMacro(number, {kKeyA, kKeyB, 31, 32}, 6));
        }
        configuration_.macros.Replace(std::move(macros));
        for (int profile = 0; profile < 3; ++profile) {
            // Each profile gets different values: A becomes key code 31, 32 or 33, and the G key
            // plays macro 1, 2 or 3. Profiles mixed up on the way through the file would then be
            // noticed.
            AreaOf(profile)[static_cast<std::size_t>(KeyIndexOf(kKeyA))] =
                KeyRecord{.kind = kKeyKindKey, .value = static_cast<std::uint32_t>(31 + profile)};
            AreaOf(profile)[static_cast<std::size_t>(GKeyIndex(profile, GKeyBank::A))] =
                KeyRecord{.kind = kKeyKindMacro, .value = static_cast<std::uint32_t>(profile + 1)};
        }
    }
    ChooseFromMenu(CProfileBar::kBackupCommand, File("mine"));
    ASSERT_TRUE(std::filesystem::exists(File("mine.tpx"))) << "the suffix is added";
    ASSERT_EQ(QuestionTexts(), std::vector<std::string>{FormatText(Text("BACKUP_SAVED"),
                                                                   {File("mine.tpx").string()})})
        << "the save is confirmed with the file's place";
    prompt_.script = CScriptedPrompt();
    // A folder that cannot be written is said too.
    ChooseFromMenu(CProfileBar::kBackupCommand, File("missing") / "mine.tpx");
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].icon, PromptIcon::Warning);
    prompt_.script = CScriptedPrompt();
    // Restored once on this keyboard, the file gives what the keyboard should hold.
    ChooseFromMenu(CProfileBar::kRestoreCommand, File("mine.tpx"));
    ASSERT_TRUE(prompt_.Questions().empty());
    const auto keyMaps = KeyMaps();
    const auto macroArea = MacroArea();

    // Keyboard and configuration are both put back to defaults, so what returns afterwards can
    // come only from the file. The check that follows makes sure the key maps really differ first.
    ResetFactory();
    {
        std::lock_guard lock(ConfigurationLock());
        CreateDefaultImage(configuration_);
    }
    ASSERT_NE(KeyMaps(), keyMaps);
    ChooseFromMenu(CProfileBar::kRestoreCommand, File("mine.tpx"));
    EXPECT_TRUE(prompt_.Questions().empty());
    EXPECT_EQ(KeyMaps(), keyMaps);
    EXPECT_EQ(MacroArea(), macroArea);
    EXPECT_EQ(configuration_.macros.Count(), 3u);
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_TRUE(window_->Button(1058)->IsMarked()) << "the key buttons show the restored keys";
    // The active profile's cache holds what was restored.
    Configuration cached;
    // Read into a separate configuration, so this checks the file on disk and not what the window
    // holds in memory.
    ASSERT_TRUE(LoadProfileFile(cached, CachePath({dir_ / "user", {}}, 0)));
    EXPECT_EQ(cached.macros.Count(), 3u);
}

TEST_F(ProfileBarTest, TheArrowHintBesideAFlipButtonShowsWhileThePointerIsOverIt) {
    StartWindow();
    ASSERT_TRUE(WaitFor([&] { return window_->isVisible(); }));
    struct Case {
        const char* flip;
        int flipButton;
        int arrow;
        QPoint face; // in Arrow.jpg, from "BUTTONINFO2" of the skin
    };
    // The face depends on both the setting and the arrow: with Flip at 1 each one lies 16 pixels
    // further left, 17 becoming 1 and 49 becoming 33.
    const Case cases[] = {
        {"0", 1130, 1132, {17, 1}},
        {"0", 1131, 1133, {49, 1}},
        {"1", 1130, 1132, {1, 1}},
        {"1", 1131, 1133, {33, 1}},
    };
    for (const auto& c : cases) {
        // Changed while the window is running, so the setting has to be read when the pointer
        // enters and may not be kept from the start.
        settings_.WriteString(kProfilesSection, "Flip", c.flip);
        CPngButton* flip = window_->Button(c.flipButton);
        CPngButton* arrow = &ControlOf<CPngButton>(*window_, c.arrow);
        EXPECT_FALSE(arrow->isVisible());
        // The event is made by hand and sent straight to the button, which keeps the test
        // independent of where the real pointer is.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(flip, &enter);
        EXPECT_TRUE(arrow->isVisible()) << c.arrow;
        EXPECT_TRUE(KeyboardPaneOf(*window_).IsArrowHintShown(c.arrow == 1133));
        EXPECT_EQ(arrow->FacePosition(), c.face) << c.flip << " " << c.arrow;
        EXPECT_EQ(arrow->geometry().topLeft(),
                  c.arrow == 1132 ? QPoint(590, 130) : QPoint(696, 130));
        // One of the four cases also saves a picture, taken before the leave event so that the
        // arrow is still in it.
        if (c.arrow == 1132 && std::string(c.flip) == "1") {
            Click(1137);
            QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
            EXPECT_TRUE(window_->grab().save(
                QStringLiteral(TESSELIX_REVIEW_DIR "/main-window-profiles.png")));
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(flip, &leave);
        EXPECT_FALSE(arrow->isVisible());
        EXPECT_FALSE(KeyboardPaneOf(*window_).IsArrowHintShown(c.arrow == 1133));
    }
}

// The manager belongs to the bar, and ProfileManager() turns null once it has closed. A pointer
// from OpenManager is therefore good only until then, and the tests do not use it after waiting
// for null.
class ProfileManagerTest : public ProfileBarTest {
protected:
    // A failed wait is recorded but does not stop here, so the result may be null and callers
    // assert it before use.
    CTesselix_DlgProfile* OpenManager() {
        Click(CProfileBar::kProfileManagerId);
        EXPECT_TRUE(WaitFor([&] {
            return Bar().ProfileManager() != nullptr && Bar().ProfileManager()->isVisible();
        }));
        return Bar().ProfileManager();
    }
    // Goes through the model as a click on the box would, and returns the model's verdict: false
    // when the row does not accept a check.
    static bool SetCheck(CTesselix_DlgProfile& manager, int row, bool checked) {
        QAbstractItemModel* model = manager.ListView()->model();
        return model->setData(model->index(row, 0), checked ? Qt::Checked : Qt::Unchecked,
                              Qt::CheckStateRole);
    }
    static void ClickIn(CTesselix_DlgProfile& manager, int controlId) {
        ASSERT_NE(manager.Button(controlId), nullptr) << controlId;
        QTest::mouseClick(manager.Button(controlId), Qt::LeftButton);
    }
    std::string ProfileFolderText() { return (dir_ / "user").string() + "/"; }
};

TEST_F(ProfileManagerTest, ItListsTheOnboardProfilesAndItsApplySwitchesTheKeyboard) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isModal());
    QTableView* view = manager->ListView();
    EXPECT_TRUE(view->showGrid());
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    QAbstractItemModel* model = view->model();
    ASSERT_EQ(model->rowCount(), 3);
    const char* headings[] = {"PROFILE_LIST_ACTIVE", "PROFILE_LIST_NAME", "PROFILE_LIST_PATH"};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString().toStdString(),
                  Text(headings[column]));
    }
    EXPECT_EQ(view->columnWidth(0), 60);
    EXPECT_EQ(model->index(1, 1).data().toString().toStdString(), Text("PROFILE_2"));
    EXPECT_EQ(model->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("$Profile1"))
        << "the file on disk keeps its name";
    EXPECT_EQ(model->index(1, 2).data().toString().toStdString(), ProfileFolderText());
    // The check mark stands for the active profile, here profile 0 in row 0, and nothing is there
    // to apply until a row or a check changes.
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(manager->IsApplyEnabled());

    // Load lists a file without reading it; a fourth row cannot be checked.
    dialogs_.AnswerFile(QString::fromStdString(File("elsewhere.tpx").string()));
    ClickIn(*manager, CTesselix_DlgProfile::kLoadId);
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_TRUE(manager->IsApplyEnabled());
    EXPECT_FALSE(model->flags(model->index(3, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(SetCheck(*manager, 3, true));
    // Add creates a default profile file where the user chose.
    dialogs_.AnswerFile(QString::fromStdString(File("fresh").string()));
    ClickIn(*manager, CTesselix_DlgProfile::kAddId);
    ASSERT_EQ(model->rowCount(), 5);
    EXPECT_EQ(ValidateProfileFile(File("fresh.tpx"), prompt_), kProfileFileValid);
    const auto& addQuestion = dialogs_.Questions().back();
    EXPECT_EQ(addQuestion.kind, CScriptedDialogs::Kind::SaveFile);
    EXPECT_TRUE(addQuestion.file.startPath.endsWith(QStringLiteral("/New Profile.tpx")));
    // Delete takes the selected row off the list and keeps its file.
    view->selectRow(4);
    ClickIn(*manager, CTesselix_DlgProfile::kDeleteId);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_TRUE(std::filesystem::exists(File("fresh.tpx")));

    // One row at a time can be checked: checking row 2 takes the mark off row 0 without a second
    // call.
    EXPECT_TRUE(SetCheck(*manager, 2, true));
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    ClickIn(*manager, CTesselix_DlgProfile::kApplyId);
    // Entry 00 holds the number of rows and the paths start at 01, so row 0 is stored under
    // PROFILE01 and the loaded file in row 3 under PROFILE04.
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE00"), "4");
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE01"),
              ProfileFolderText() + "$Profile0.tpx");
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE04"),
              (dir_ / "elsewhere.tpx").string());
    EXPECT_EQ(KeyboardActiveProfile(), 2);
    EXPECT_EQ(window_->Button(1005)->text().toStdString(), Text("PROFILE_3"));
    EXPECT_FALSE(manager->IsApplyEnabled());
    EXPECT_FALSE(window_->ConfigurationChanged());
    EXPECT_TRUE(prompt_.Questions().empty());

    ClickIn(*manager, CTesselix_DlgProfile::kOkId);
    EXPECT_TRUE(WaitFor([&] { return Bar().ProfileManager() == nullptr; }));
}

TEST_F(ProfileManagerTest, ItsUnappliedRowsCountAsUnappliedChangesAndWindowSwitchesShowInIt) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    // Without unapplied changes a switch checks the row and leaves Apply disabled.
    EXPECT_EQ(window_->SwitchProfile(1), 1);
    EXPECT_EQ(manager->List().Checked(), 1);
    EXPECT_FALSE(manager->IsApplyEnabled());

    // Nothing is unapplied in the window itself, so the question that follows can only be due to
    // this row.
    ASSERT_TRUE(SetCheck(*manager, 2, true));
    Answer({PromptAnswer::No});
    EXPECT_EQ(window_->SwitchProfile(0), 1);
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(KeyboardActiveProfile(), 0);

    ClickIn(*manager, CTesselix_DlgProfile::kCancelId);
    EXPECT_TRUE(WaitFor([&] { return Bar().ProfileManager() == nullptr; }));
    EXPECT_EQ(KeyboardActiveProfile(), 0) << "Cancel applies nothing";
    // Entry 00 is written by the manager's Apply; its absence shows that neither No nor Cancel
    // saved the list.
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE00"), std::nullopt);
}

TEST_F(ProfileManagerTest, ItsApplyAsksBeforeDroppingTheWindowsUnappliedAssignments) {
    StartWindow();
    const int slotOfA = SlotOf(kKeyA);
    AssignAToBUnapplied();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    // Now both sides have something unapplied, the window an assignment and the manager a checked
    // row. Apply asks a single question, and Yes writes B into profile 0 before profile 1 becomes
    // active.
    ASSERT_TRUE(SetCheck(*manager, 1, true));
    Answer({PromptAnswer::Yes});
    ClickIn(*manager, CTesselix_DlgProfile::kApplyId);
    EXPECT_EQ(QuestionTexts(), std::vector<std::string>{Text("PROFILE_SELECT_PROMPT")});
    EXPECT_EQ(KeyUsagesOf(0, slotOfA), std::vector<int>{kUsageB});
    EXPECT_EQ(KeyboardActiveProfile(), 1);
    EXPECT_FALSE(window_->ConfigurationChanged());
}

TEST_F(ProfileManagerTest, ItClosesWhenTheKeyboardLeaves) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    // An unapplied row must neither keep the dialog open nor be saved on the way out when the
    // keyboard goes.
    ASSERT_TRUE(SetCheck(*manager, 2, true));
    SetAttached(false);
    EXPECT_TRUE(WaitFor([&] { return Bar().ProfileManager() == nullptr; }));
    EXPECT_EQ(settings_.ReadString(kProfilesSection, "PROFILE00"), std::nullopt);
}

TEST_F(ProfileManagerTest, TheOpenManagerIsGrabbedForReview) {
    StartWindow();
    CTesselix_DlgProfile* manager = OpenManager();
    ASSERT_NE(manager, nullptr);
    dialogs_.AnswerFile(QString::fromStdString(File("Gaming.tpx").string()));
    ClickIn(*manager, CTesselix_DlgProfile::kLoadId);
    // Lets the new row be laid out and painted before the picture is taken. The test checks that
    // the picture could be saved, not what it shows.
    ProcessEventsFor(200);
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR));
    EXPECT_TRUE(manager->grab().save(QStringLiteral(TESSELIX_REVIEW_DIR "/profile-manager.png")));
}

} // namespace
} // namespace tesselix::test
