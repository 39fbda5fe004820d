// Every window in every language: no text is cut, Qt's own texts (the question buttons)
// speak the chosen language, and each window is grabbed for review, also at scale 2.

#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "gui/composite/DlgComposite.h"
#include "gui/main/AboutBox.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/main/TesselixDlg.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/PictureButton.h"
#include "gui/widgets/PrivateMessages.h"
#include "tests/gui/TextFit.h"
#include "tests/gui/main/MainWindowFixture.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sstream>

namespace tesselix {
namespace {

using test::ProcessEventsFor;
using test::WaitFor;

// Walks the windows through the languages, looks for texts that don't fit and saves a picture of
// every view visited. The position of a tag in this list is the language index used throughout, so
// index 3 is French, and the list has to keep the order that ChooseLanguage uses. UseLanguage
// switches the running window instead of starting a new one, so texts left over from the language
// before would show up as well. Each round must therefore close what it opened and turn the
// lighting view off before the next begins.
constexpr const char* kLanguageTags[] = {"en", "zh-CN", "zh-TW", "fr"};

std::string Listed(const std::vector<std::string>& lines) {
    std::ostringstream text;
    for (const auto& line : lines) {
        text << "\n  " << line;
    }
    return text.str();
}

class LanguageLayoutTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        StartWindowWithAssignmentDialog(dialog_);
    }

    // Chooses the language first and then sends the message that makes the window take it up. A
    // failed assertion here leaves this helper but not the test, which is why the layout test
    // checks CurrentLanguageIndex again itself.
    void UseLanguage(int index) {
        ASSERT_TRUE(ChooseLanguage(index));
        CPrivateMessageEvent message(PrivateMessage::Language, kTagLanguage, index);
        // sendEvent delivers at once and doesn't take ownership, so the event can live on the
        // stack.
        QCoreApplication::sendEvent(window_.get(), &message);
        ProcessEventsFor(20);
    }
    // Adds a failure without stopping, so one run lists the cut texts of every window and
    // language.
    void ExpectNothingCut(const QWidget& window, const std::string& what, int language) {
        const auto cut = test::CutTexts(window);
        if (!cut.empty()) {
            ADD_FAILURE() << what << " in " << kLanguageTags[language]
                          << " cuts these texts:" << Listed(cut);
        }
    }
    void Grab(QWidget& window, const std::string& name, int language) {
        QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR "/languages"));
        // The name and tag make the file name, for example main-zh-CN.png, so languages don't
        // overwrite each other's pictures.
        const QString path = QStringLiteral(TESSELIX_REVIEW_DIR "/languages/") +
                             QString::fromStdString(name) + "-" + kLanguageTags[language] + ".png";
        EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
    }
    void ClickInDialog(int controlId) {
        QWidget* control = dialog_->Control(controlId);
        ASSERT_NE(control, nullptr) << controlId;
        // Clicks 4 pixels from the left edge at half height, a point that doesn't shift when a
        // control's width changes.
        QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, control->height() / 2));
        ProcessEventsFor(30);
    }
    CLightingController& Lighting() { return window_->Lighting()->Controller(); }

    Tesselix_DlgComposite* dialog_ = nullptr; // owned by the window
};

TEST_F(LanguageLayoutTest, EveryWindowInEveryLanguageShowsItsTextsWhole) {
    for (int language = 0; language < 4; ++language) {
        UseLanguage(language);
        ASSERT_EQ(CurrentLanguageIndex(), language);

        ExpectNothingCut(*window_, "the main window", language);
        Grab(*window_, "main", language);
        // The lighting view with the per-key effect: its mode list and painting tools.
        QTest::mouseClick(window_->Lighting()->Picture(lightingcontrol::kLamp), Qt::LeftButton);
        ProcessEventsFor(30);
        ASSERT_TRUE(window_->Lighting()->LightingViewOn());
        // The controller takes a position in the effect list, and the per-key effect is the last:
        // with 20 names it is position 19. The call bypasses the pane, hence the Repaint that
        // follows.
        Lighting().OnEffectSelected(static_cast<int>(Lighting().Controls().effectNames.size()) - 1);
        window_->Lighting()->Repaint();
        ProcessEventsFor(30);
        ExpectNothingCut(*window_, "the main window with the lighting", language);
        Grab(*window_, "main-lighting", language);
        // A second click turns the lighting view off again, so that the click on the G key below
        // opens the assignment dialog.
        QTest::mouseClick(window_->Lighting()->Picture(lightingcontrol::kLamp), Qt::LeftButton);
        ProcessEventsFor(30);

        // The assignment dialog, page by page, with the longest title: a G key and its bank.
        QTest::mouseClick(window_->Button(*ButtonOfKey(GKeyIndex(0, GKeyBank::A), GKeyBank::A)),
                          Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return dialog_->isVisible(); }));
        // The second value serves both as the window's name in a failure and as the picture's file
        // name.
        const std::pair<int, const char*> pages[] = {
            {Tesselix_DlgComposite::kSingleKeyPageId, "assign-key"},
            {Tesselix_DlgComposite::kMacroPageId, "assign-macro"},
            {Tesselix_DlgComposite::kMultimediaPageId, "assign-media"},
            {Tesselix_DlgComposite::kFunctionPageId, "assign-function"},
        };
        for (const auto& [pageId, name] : pages) {
            ClickInDialog(pageId);
            ExpectNothingCut(*dialog_, name, language);
            Grab(*dialog_, name, language);
        }
        // Cancel leaves the key as it was, so every language starts from the same assignments.
        ClickInDialog(Tesselix_DlgComposite::kCancelId);
        ASSERT_TRUE(WaitFor([&] { return !dialog_->isVisible(); }));

        window_->OpenAboutBox();
        ASSERT_NE(test::OpenedAboutBox(), nullptr);
        ProcessEventsFor(30);
        ExpectNothingCut(*test::OpenedAboutBox(), "the about box", language);
        Grab(*test::OpenedAboutBox(), "about", language);
        test::OpenedAboutBox()->hide();

        window_->ProfileBar()->OpenProfileManager();
        CTesselix_DlgProfile* manager = window_->ProfileBar()->ProfileManager();
        ASSERT_NE(manager, nullptr);
        ProcessEventsFor(30);
        ExpectNothingCut(*manager, "the profile manager", language);
        Grab(*manager, "profiles", language);
        manager->reject();
        ProcessEventsFor(30);
    }
}

TEST_F(LanguageLayoutTest, QuestionButtonsAndPerKeyModeNamesSpeakTheChosenLanguage) {
    const char* const expectedNo[] = {"&No", "否(&N)", "否(&N)", "&Non"};
    for (int language = 0; language < 4; ++language) {
        UseLanguage(language);
        // A new box is built for each language, because the standard buttons get their texts when
        // they are created. It needn't be shown for that.
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), expectedNo[language])
            << kLanguageTags[language];
    }
    // Index 3 is French, where the shipped name differs from the English one and a translation can
    // be told apart.
    UseLanguage(3);
    QTest::mouseClick(window_->Lighting()->Picture(lightingcontrol::kLamp), Qt::LeftButton);
    Lighting().OnEffectSelected(static_cast<int>(Lighting().Controls().effectNames.size()) - 1);
    const auto names = Lighting().Controls().userModeNames;
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "Arc-en-ciel") << "the shipped names are shown translated";
    // The new name still begins with the shipped word, so a translation that matched on part of
    // the name would be noticed.
    Lighting().OnUserModeEdited("Rainbow 2");
    EXPECT_EQ(Lighting().Controls().userModeNames[0], "Rainbow 2") << "a person's name stays";
}

} // namespace
} // namespace tesselix
