// The whole-keyboard file from the window's menu, with real clicks and key presses against
// the emulated keyboard: an export is proposed and confirmed, an apply shows its changes
// first and writes only on Yes, as one step of the window's undo.

#include "core/keys/KeyCatalogue.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/main/KeyboardFileMenu.h"
#include "gui/main/TesselixDlg.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QTest>
#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// Drives the menu's export and apply commands through one helper, Choose, which lays out the
// answers for the menu and the file dialog and then clicks the menu button. What follows is read
// back from two places: SentFor gives the usages the profile holds for a key, and LastQuestion
// gives the text the prompt last showed. Answers to the prompt have to be queued with Answer
// before Choose, because the question comes up while the command runs. The first test is one chain
// in which each stage starts from the keyboard state the stage before it left.
constexpr KeyCode kCodeA = 30;
constexpr int kUsageA = 0x04;
constexpr int kUsageB = 0x05;
constexpr int kApplyId = 1006;
constexpr int kMenuButtonId = 1139;

class KeyboardFileWindowTest : public test::XTestWindowFixture {
protected:
    void SetUp() override {
        XTestWindowFixture::SetUp();
        // A skip raised in the base SetUp returns from that function alone, so it has to be asked
        // for here before window_ is used.
        if (IsSkipped()) {
            return;
        }
        window_->AddMenuCommands(*new CKeyboardFileMenu(*window_, configuration_, prompt_));
    }

    // Chooses the command from the menu button, the file dialog answered with `file`.
    void Choose(int command, const std::filesystem::path& file) {
        // Both answers must be in place before the click, which sets the menu and then the file
        // dialog going.
        menus_.Answer(command);
        dialogs_.AnswerFile(QString::fromStdString(file.string()));
        QTest::mouseClick(window_->Button(kMenuButtonId), Qt::LeftButton);
        ProcessEventsFor(50);
    }
    std::vector<int> SentFor(KeyCode code) { return KeyUsagesOf(profile_, SlotOf(code)); }
    std::string LastQuestion() const {
        // Gives an empty string when nothing was asked, since back() on an empty list is
        // undefined.
        return prompt_.Questions().empty() ? std::string() : prompt_.Questions().back().text;
    }
};

TEST_F(KeyboardFileWindowTest, ExportChangeAKeyThenApplyTheFileBackAfterItsSummary) {
    Choose(CKeyboardFileMenu::kExportCommand, dir_ / "keyboard");
    const std::filesystem::path file = dir_ / "keyboard.toml";
    ASSERT_TRUE(std::filesystem::exists(file)) << "the suffix is added";
    EXPECT_EQ(LastQuestion(), FormatText(Text("KEYBOARD_FILE_SAVED"), {file.string()}));
    // An assertion that stops the test, because back() below needs at least one recorded question.
    ASSERT_FALSE(dialogs_.Questions().empty());
    const FileQuestion& proposed = dialogs_.Questions().back().file;
    EXPECT_TRUE(proposed.startPath.contains(QStringLiteral("Tesselix keyboard ")))
        << proposed.startPath.toStdString();
    EXPECT_TRUE(proposed.startPath.endsWith(QStringLiteral(".toml")));
    const std::vector<MenuCommand>& menu = menus_.Menus().back();
    EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const MenuCommand& command) {
        return command.commandId == CKeyboardFileMenu::kApplyCommand &&
               command.text.toStdString() == Text("KEYBOARD_FILE_APPLY") && command.enabled;
    }));

    // A person's change, written.
    AssignOn(*ButtonOfKey(KeyIndexOf(kCodeA), window_->Bank()), KEY_B);
    QTest::mouseClick(window_->Button(kApplyId), Qt::LeftButton);
    ProcessEventsFor(50);
    // Stops the test on failure: unless the key now sends B, the keyboard equals the file and the
    // apply below has no change to ask about.
    ASSERT_EQ(SentFor(kCodeA), std::vector<int>{kUsageB});

    // The summary names the key; No writes nothing.
    Answer({PromptAnswer::No});
    Choose(CKeyboardFileMenu::kApplyCommand, file);
    const std::string question = LastQuestion();
    EXPECT_NE(question.find(FormatText(Text("KEYBOARD_FILE_ASK"), {file.string()})),
              std::string::npos)
        << question;
    // What the keyboard holds stands left of the arrow, what the file would set right of it.
    EXPECT_NE(question.find("A: B -> default"), std::string::npos) << question;
    EXPECT_EQ(prompt_.Questions().back().buttons, PromptButtons::YesNo);
    EXPECT_EQ(SentFor(kCodeA), std::vector<int>{kUsageB});

    Answer({PromptAnswer::Yes});
    Choose(CKeyboardFileMenu::kApplyCommand, file);
    EXPECT_EQ(SentFor(kCodeA), std::vector<int>{kUsageA}) << "the file's A is its own again";
    // The usage alone can't tell a default key from one assigned to A, so the kind is checked too.
    EXPECT_EQ(ActiveArea()[static_cast<std::size_t>(KeyIndexOf(kCodeA))].kind, kKeyKindDefault);
    EXPECT_FALSE(window_->ConfigurationChanged());

    // The keyboard holds the file now: nothing to ask.
    Answer({});
    Choose(CKeyboardFileMenu::kApplyCommand, file);
    EXPECT_EQ(LastQuestion(), Text("KEYBOARD_FILE_SAME"));

    // One Ctrl+Z takes the whole file back, and Apply writes that.
    window_->activateWindow();
    // The key presses below go through the X server to whichever window has the focus, so the
    // window must be active first.
    ASSERT_TRUE(WaitFor([&] { return window_->isActiveWindow(); }));
    // Ctrl goes down before Z and comes up after it, so that Z arrives as a shortcut and no key
    // stays held.
    keyboard_.Press(KEY_LEFTCTRL);
    keyboard_.Press(KEY_Z);
    keyboard_.Release(KEY_Z);
    keyboard_.Release(KEY_LEFTCTRL);
    ProcessEventsFor(150);
    QTest::mouseClick(window_->Button(kApplyId), Qt::LeftButton);
    ProcessEventsFor(50);
    EXPECT_EQ(SentFor(kCodeA), std::vector<int>{kUsageB});
}

TEST_F(KeyboardFileWindowTest, AFileWithFaultsIsRefusedWithItsLineAndWritesNothing) {
    const std::filesystem::path file = dir_ / "bad.toml";
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is read. Its second line is valid and its third is not.
    std::ofstream(file) << "[profile.1.keys]\nA = \"B\"\nNoSuchKey = \"B\"\n";
    const std::vector<int> before = SentFor(kCodeA);
    // Yes is queued although no question is expected: an apply that did ask would go on to write
    // and fail the checks below.
    Answer({PromptAnswer::Yes});
    Choose(CKeyboardFileMenu::kApplyCommand, file);
    ASSERT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(prompt_.Questions()[0].icon, PromptIcon::Warning);
    EXPECT_NE(LastQuestion().find("line 3: unknown key 'NoSuchKey'"), std::string::npos)
        << LastQuestion();
    EXPECT_EQ(SentFor(kCodeA), before);
    // The valid line before the fault would have made A send B, so this shows that the file isn't
    // applied in part.
    EXPECT_NE(SentFor(kCodeA), std::vector<int>{kUsageB});
    EXPECT_FALSE(window_->ConfigurationChanged());
}

} // namespace
} // namespace tesselix
