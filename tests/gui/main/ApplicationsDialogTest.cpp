/*
 * Drives the applications page through its own widgets and checks the outcome in the rules file on
 * disk. The fixture ties together a temporary folder, English texts, an automatic switch and the
 * page built over it, with a hand-driven focus source in place of the desktop. A test saves at
 * least one rule before it reports focus, because the focus source exists only once the switch has
 * asked for it. Focus then flows from the source through the switch to the page, and clicks flow
 * back through the switch into the file.
 */
#include "gui/main/ApplicationsDialog.h"

#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "gui/widgets/ApplicationLook.h"
#include "platform/focus/AutoProfileSwitch.h"
#include "platform/toml/AppRulesFile.h"
#include "tests/gui/TextFit.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

// Stands in for the desktop's focus source: a test calls Focus to report a window and fills
// running to set what is listed as open.
class CFocusOnDemand final : public CFocusBackend {
public:
    explicit CFocusOnDemand(Listener listener) : listener_(std::move(listener)) {}
    QString Name() const override { return QStringLiteral("X11"); }
    bool Connected() const override { return true; }
    // The listener runs inside this call. The id is raised first, so windows count from 1 and
    // focusing the same application twice still reports two different windows.
    void Focus(const std::string& appId) { listener_({.appId = appId, .windowId = ++id_}); }
    std::vector<FocusedWindow> RunningApplications() const override { return running; }

    std::vector<FocusedWindow> running;

private:
    Listener listener_;
    unsigned long long id_ = 0;
};

// The page over a real rules file in a temporary folder, with the program's English texts.
class ApplicationsDialogTest : public ::testing::Test {
protected:
    ApplicationsDialogTest() {
        InstallLocalizedText(&texts_);
        MakePage();
    }
    // A fresh automatic switch over the rules file, and its page, shown.
    void MakePage() {
        // The page holds a reference to the switch, so it must go before the assignment below
        // destroys the old switch.
        dialog_.reset();
        autoSwitch_ = std::make_unique<CAutoProfileSwitch>(
            dir_ / "app-rules.toml",
            CAutoProfileSwitch::Calls{.switchProfile = [](int) { return true; },
                                      .activeProfile = [] { return 1; },
                                      .unappliedEdits = [] { return false; }},
            [this](CFocusBackend::Listener listener) {
                auto backend = std::make_unique<CFocusOnDemand>(std::move(listener));
                // The switch takes ownership on the next line; this plain pointer is kept so that
                // tests can still reach the backend, and it is good only while the switch keeps
                // it.
                backend_ = backend.get();
                return FocusBackendChoice{std::move(backend), {}, {}};
            },
            10ms);
        dialog_ = std::make_unique<CApplicationsDialog>(*autoSwitch_, [] { return 1; });
        dialog_->show();
    }
    ~ApplicationsDialogTest() override {
        // Members are destroyed after this body, so without the reset the page would outlive the
        // installed texts.
        dialog_.reset();
        InstallLocalizedText(nullptr);
    }

    // Reads the disk on every call, so a check on the result proves that the change was written
    // and not just held in memory.
    AppRuleSet FileRules() const { return LoadAppRules(dir_ / "app-rules.toml").rules; }

    test::TempDir dir_;
    CMemorySettingsStore languageStore_;
    // 0x0409 is the Windows language identifier for US English, which keeps the expected captions
    // independent of the machine's language.
    CLocalizedText texts_{TESSELIX_OUTPUT_DIR, &languageStore_,
                          [] { return std::uint16_t{0x0409}; }};
    std::unique_ptr<CAutoProfileSwitch> autoSwitch_;
    // Not owned, and null until the switch calls the factory.
    CFocusOnDemand* backend_ = nullptr;
    std::unique_ptr<CApplicationsDialog> dialog_;
};

TEST_F(ApplicationsDialogTest, AddsTheLastFocusedApplicationAndWritesEveryChange) {
    EXPECT_EQ(dialog_->BackendLine()->text(), "No rules: automatic switching is off.");
    EXPECT_FALSE(dialog_->AddLastButton()->isEnabled());

    AppRuleSet first;
    first.rules = {{"editor", "", 0}};
    ASSERT_TRUE(autoSwitch_->SaveRules(first));
    backend_->Focus("game");
    EXPECT_EQ(dialog_->BackendLine()->text(), "The focused application is followed through X11.");
    // The button follows the focus report with a delay, so the event loop has to run before the
    // click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->AddLastButton()->isEnabled(); }));
    EXPECT_EQ(dialog_->AddLastButton()->text(), "Add game, focused last");

    QTest::mouseClick(dialog_->AddLastButton(), Qt::LeftButton);
    // The new rule takes the keyboard's active profile.
    EXPECT_EQ(FileRules().rules, (std::vector<AppRule>{{"editor", "", 0}, {"game", "", 1}}));
    ASSERT_EQ(dialog_->Table()->model()->rowCount(), 2);
    EXPECT_EQ(dialog_->Table()->model()->index(1, 2).data().toString(), "Profile 2");

    // The profile is edited in place.
    EXPECT_TRUE(dialog_->Table()->model()->setData(dialog_->Table()->model()->index(1, 2), 3));
    EXPECT_EQ(FileRules().rules[1].profile, 2);

    QTest::mouseClick(dialog_->PauseBox(), Qt::LeftButton);
    EXPECT_TRUE(FileRules().paused);
    dialog_->FallbackBox()->setCurrentIndex(3);
    // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is
    // emitted by hand.
    emit dialog_->FallbackBox()->activated(3);
    EXPECT_EQ(FileRules().fallback, (AppRuleFallback{FallbackKind::Profile, 1}));

    dialog_->Table()->selectRow(0);
    QTest::mouseClick(dialog_->RemoveButton(), Qt::LeftButton);
    EXPECT_EQ(FileRules().rules, (std::vector<AppRule>{{"game", "", 2}}));
}

TEST_F(ApplicationsDialogTest, PickListOffersTheRunningApplications) {
    AppRuleSet rules;
    rules.rules = {{"editor", "", 0}};
    ASSERT_TRUE(autoSwitch_->SaveRules(rules));
    EXPECT_FALSE(dialog_->AddRunningButton()->isEnabled()) << "nothing listed yet";
    // The program's own window is not offered: a rule for it would never apply.
    backend_->running = {{"foot", "", "~", 1}, {"Tesselix", "", "Tesselix", 3}, {"mpv", "", "", 2}};
    // Changing running notifies nobody; this call makes the page read the list again.
    dialog_->ApplyTexts();
    ASSERT_EQ(dialog_->RunningBox()->count(), 2);
    EXPECT_EQ(dialog_->RunningBox()->itemText(0), "foot - ~");
    // Entry 1 is mpv, although it stands at index 2 in running, because the skipped window takes
    // no entry.
    dialog_->RunningBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog_->AddRunningButton(), Qt::LeftButton);
    EXPECT_EQ(FileRules().rules, (std::vector<AppRule>{{"editor", "", 0}, {"mpv", "", 1}}));
}

TEST_F(ApplicationsDialogTest, FollowsTheFileWhenAnotherProgramChangesIt) {
    AppRuleSet rules;
    rules.rules = {{"a", "", 0}, {"b", "*x*", 2}};
    rules.fallback = {FallbackKind::Stay, 0};
    // Writes past the switch, straight to the file, so the page can learn of it only by noticing
    // the file change.
    ASSERT_TRUE(SaveAppRules(dir_ / "app-rules.toml", rules));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Table()->model()->rowCount() == 2; }));
    EXPECT_EQ(dialog_->Table()->model()->index(1, 1).data().toString(), "*x*");
    EXPECT_EQ(dialog_->FallbackBox()->currentText(), "Keep the profile");
}

// A long app id (the desktop may send up to 1024 characters) is shown shortened in the
// middle, the whole in the tooltip, and a rule still gets the whole.
TEST_F(ApplicationsDialogTest, LongAppIdIsShownShortenedAndAddedWhole) {
    AppRuleSet rules;
    rules.rules = {{"editor", "", 0}};
    ASSERT_TRUE(autoSwitch_->SaveRules(rules));
    // 12 + 200 + 4 = 216 characters, well over the 80 that the whole caption must stay under.
    const std::string longId = "org.example." + std::string(200, 'x') + ".End";
    backend_->Focus(longId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->AddLastButton()->isEnabled(); }));
    const QString caption = dialog_->AddLastButton()->text();
    EXPECT_TRUE(caption.contains(QStringLiteral("org.example.")) &&
                caption.contains(QStringLiteral(".End")) && caption.contains(QChar(0x2026)))
        << caption.toStdString();
    EXPECT_LT(caption.size(), 80);
    EXPECT_EQ(dialog_->AddLastButton()->toolTip().toStdString(), longId);
    QTest::mouseClick(dialog_->AddLastButton(), Qt::LeftButton);
    ASSERT_EQ(FileRules().rules.size(), 2u);
    EXPECT_EQ(FileRules().rules[1].appId, longId);
}

// The page in the program's look and in every language: no text is cut, with no
// application focused yet (the add button disabled) and with a long app id focused; each
// state is grabbed for review.
TEST_F(ApplicationsDialogTest, EveryLanguageShowsThePageWhole) {
    auto& application = *qobject_cast<QApplication*>(QCoreApplication::instance());
    // The name is kept, not the pointer, because setting another style deletes the current one.
    const QString styleBefore = QApplication::style()->name();
    const QPalette paletteBefore = QApplication::palette();
    const QString sheetBefore = application.styleSheet();
    // Runs on an early return from a failed assertion too. The palette comes last because a style
    // change can reset it.
    const auto restore = qScopeGuard([&] {
        application.setStyleSheet(sheetBefore);
        QApplication::setStyle(styleBefore);
        QApplication::setPalette(paletteBefore);
    });
    ApplyApplicationLook(application);
    QDir().mkpath(QStringLiteral(TESSELIX_REVIEW_DIR "/languages"));

    const auto english = qScopeGuard([] { ChooseLanguage(0); });
    // The order must match the indexes ChooseLanguage takes; the tags themselves only label
    // failures and picture files.
    constexpr const char* kLanguageTags[] = {"en", "zh-CN", "zh-TW", "fr"};
    for (int language = 0; language < 4; ++language) {
        const char* const tag = kLanguageTags[language];
        ASSERT_TRUE(ChooseLanguage(language));
        ASSERT_EQ(CurrentLanguageIndex(), language);
        // A fresh page over no rules, as the menu makes it, in this language.
        std::filesystem::remove(dir_ / "app-rules.toml");
        MakePage();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        const auto check = [&](const char* state) {
            // Lets pending layout and paint events finish, so that the texts are measured at their
            // final sizes.
            QCoreApplication::processEvents();
            for (const std::string& cut : test::CutTexts(*dialog_)) {
                ADD_FAILURE() << "the page " << state << " in " << tag << " cuts " << cut;
            }
            // For example, applications-empty-zh-CN.png.
            const QString path = QStringLiteral(TESSELIX_REVIEW_DIR "/languages/applications-") +
                                 QString::fromLatin1(state) + "-" + tag + ".png";
            EXPECT_TRUE(dialog_->grab().save(path)) << path.toStdString();
        };
        EXPECT_FALSE(dialog_->AddLastButton()->isEnabled());
        check("empty");

        AppRuleSet rules;
        rules.rules = {{"org.example.PhotoEditor", "*.png", 1}, {"steam_app_1091500", "", 2}};
        ASSERT_TRUE(autoSwitch_->SaveRules(rules));
        backend_->Focus("org.example.VeryLongApplicationName");
        backend_->running = {{.appId = "org.example.VeryLongApplicationName", .title = "Notes"}};
        dialog_->ApplyTexts();
        EXPECT_TRUE(dialog_->AddLastButton()->isEnabled());
        check("rules");
        // The page goes before the switch it refers to. With both gone, nothing from this round is
        // left to react when the next one removes the file.
        dialog_.reset();
        autoSwitch_.reset();
    }
}

} // namespace
} // namespace tesselix
