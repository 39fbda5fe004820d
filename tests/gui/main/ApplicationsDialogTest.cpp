#include "gui/main/ApplicationsDialog.h"

#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "platform/focus/AutoProfileSwitch.h"
#include "platform/toml/AppRulesFile.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

class CFocusOnDemand final : public CFocusBackend {
public:
    explicit CFocusOnDemand(Listener listener) : listener_(std::move(listener)) {}
    QString Name() const override { return QStringLiteral("X11"); }
    bool Connected() const override { return true; }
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
        autoSwitch_ = std::make_unique<CAutoProfileSwitch>(
            dir_ / "app-rules.toml",
            CAutoProfileSwitch::Calls{.switchProfile = [](int) { return true; },
                                      .activeProfile = [] { return 1; },
                                      .unappliedEdits = [] { return false; }},
            [this](CFocusBackend::Listener listener) {
                auto backend = std::make_unique<CFocusOnDemand>(std::move(listener));
                backend_ = backend.get();
                return FocusBackendChoice{std::move(backend), {}, {}};
            },
            10ms);
        dialog_ = std::make_unique<CApplicationsDialog>(*autoSwitch_, [] { return 1; });
        dialog_->show();
    }
    ~ApplicationsDialogTest() override {
        dialog_.reset();
        InstallLocalizedText(nullptr);
    }

    AppRuleSet FileRules() const { return LoadAppRules(dir_ / "app-rules.toml").rules; }

    test::TempDir dir_;
    CMemorySettingsStore languageStore_;
    CLocalizedText texts_{TESSELIX_OUTPUT_DIR, &languageStore_,
                          [] { return std::uint16_t{0x0409}; }};
    std::unique_ptr<CAutoProfileSwitch> autoSwitch_;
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
    backend_->running = {{"foot", "", "~", 1}, {"mpv", "", "", 2}};
    dialog_->ApplyTexts();
    ASSERT_EQ(dialog_->RunningBox()->count(), 2);
    EXPECT_EQ(dialog_->RunningBox()->itemText(0), "foot - ~");
    dialog_->RunningBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog_->AddRunningButton(), Qt::LeftButton);
    EXPECT_EQ(FileRules().rules, (std::vector<AppRule>{{"editor", "", 0}, {"mpv", "", 1}}));
}

TEST_F(ApplicationsDialogTest, FollowsTheFileWhenAnotherProgramChangesIt) {
    AppRuleSet rules;
    rules.rules = {{"a", "", 0}, {"b", "*x*", 2}};
    rules.fallback = {FallbackKind::Stay, 0};
    ASSERT_TRUE(SaveAppRules(dir_ / "app-rules.toml", rules));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog_->Table()->model()->rowCount() == 2; }));
    EXPECT_EQ(dialog_->Table()->model()->index(1, 1).data().toString(), "*x*");
    EXPECT_EQ(dialog_->FallbackBox()->currentText(), "Keep the profile");
}

} // namespace
} // namespace tesselix
