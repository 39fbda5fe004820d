#include "core/macros/MacroRecording.h"

#include "core/base/Settings.h"
#include "tests/support/ScopedTexts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace tesselix {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::uint32_t> DelaysOf(const std::vector<MacroAction>& actions) {
    std::vector<std::uint32_t> delays;
    for (const auto& action : actions) {
        delays.push_back(action.delay);
    }
    return delays;
}

std::vector<MacroAction> WithDelays(const std::vector<std::uint32_t>& delays) {
    std::vector<MacroAction> actions;
    for (const auto delay : delays) {
        actions.push_back({delay, 30, kMacroKeyPressed});
    }
    return actions;
}

TEST(MacroRecordingTest, ARecordedActionTakesOverThePauseOfTheActionBeforeIt) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> before;
        std::optional<std::size_t> selected;
        std::size_t position;
        std::vector<std::uint32_t> after;
    };
    // With {100, 200} and action 0 selected, the new action lands at 1 and takes over 100, while
    // action 0 gets the measured 40: {40, 100, 200}. Without a selection it goes to the end. In an
    // empty list there is no earlier action, so the 40 is dropped and the delay is 0; the recorded
    // action's own 999 is ignored throughout.
    const Case cases[] = {
        {"first action", {}, std::nullopt, 0, {0}},
        {"selection past the end", {}, 5, 0, {0}},
        {"appended", {100, 200}, std::nullopt, 2, {100, 40, 200}},
        {"after the selection", {100, 200}, 0, 1, {40, 100, 200}},
        {"after the last", {100, 200}, 1, 2, {100, 40, 200}},
    };
    for (const auto& c : cases) {
        auto actions = WithDelays(c.before);
        const MacroAction recorded{999, 48, kMacroKeyReleased};
        EXPECT_EQ(InsertRecordedAction(actions, c.selected, recorded, 40), c.position) << c.what;
        EXPECT_THAT(DelaysOf(actions), ElementsAreArray(c.after)) << c.what;
        EXPECT_EQ(actions[c.position].keyCode, 48) << c.what;
        EXPECT_EQ(actions[c.position].kind, kMacroKeyReleased) << c.what;
    }
}

TEST(MacroRecordingTest, RecordingIntoAnEmptyMacroShowsEachPauseOnTheActionBeforeIt) {
    std::vector<MacroAction> actions;
    std::optional<std::size_t> selected;
    // The time before the first event is dropped; a pause beyond what the keyboard holds is
    // its longest.
    const std::uint32_t measured[] = {5000, 120, 80, 3600000};
    for (const auto time : measured) {
        selected = InsertRecordedAction(actions, selected, {0, 30, kMacroKeyPressed},
                                        RecordedDelay(time, true));
    }
    EXPECT_THAT(DelaysOf(actions), ElementsAreArray({120u, 80u, 40950u, 0u}));

    actions.clear();
    selected.reset();
    for (const auto time : measured) {
        selected = InsertRecordedAction(actions, selected, {0, 30, kMacroKeyPressed},
                                        RecordedDelay(time, false));
    }
    EXPECT_THAT(DelaysOf(actions), ElementsAreArray({50u, 50u, 50u, 0u}));
}

TEST(MacroRecordingTest, OddKindsBecomePressesAndAFullMacroTakesNothing) {
    std::vector<MacroAction> actions;
    InsertRecordedAction(actions, std::nullopt, {0, 30, 7}, 0);
    EXPECT_EQ(actions[0].kind, kMacroKeyPressed);

    actions = WithDelays(std::vector<std::uint32_t>(kMaxMacroActions, 10));
    // The limit has to be checked before the previous action is touched: a refused insert must
    // leave the delay of action 3 at 10, not 50.
    EXPECT_EQ(InsertRecordedAction(actions, 3, {0, 30, kMacroKeyPressed}, 50), std::nullopt);
    EXPECT_EQ(actions.size(), kMaxMacroActions);
    EXPECT_EQ(actions[3].delay, 10u);
}

class RecordDelayOptionTest : public ::testing::Test {
protected:
    // The same text has a different value per language, 0x0409 being US English and 0x040C French,
    // so switching language changes the key under which the option is looked up.
    void SetUp() override {
        texts_.WriteTextSection(0x0409, "MACRO_ACTION_RECORD_DELAY=RecordDelay\n");
        texts_.WriteTextSection(0x040C, "MACRO_ACTION_RECORD_DELAY=DelaiEnregistre\n");
    }

    test::ScopedTexts texts_;
    CMemorySettingsStore settings_;
};

TEST_F(RecordDelayOptionTest, IsStoredUnderTheLocalisedNameAsDecimalText) {
    EXPECT_FALSE(ReadRecordDelayOption(settings_));
    WriteRecordDelayOption(settings_, true);
    EXPECT_EQ(settings_.ReadString("PROFILES", "RecordDelay"), "1");
    EXPECT_TRUE(ReadRecordDelayOption(settings_));
    WriteRecordDelayOption(settings_, false);
    EXPECT_EQ(settings_.ReadString("PROFILES", "RecordDelay"), "0");

    // Only the text "1" means on; other numbers, words and an empty value read as off.
    const std::pair<const char*, bool> stored[] = {
        {"1", true}, {"0", false}, {"2", false}, {"-1", false}, {"yes", false}, {"", false},
    };
    for (const auto& [text, on] : stored) {
        settings_.WriteString("PROFILES", "RecordDelay", text);
        EXPECT_EQ(ReadRecordDelayOption(settings_), on) << text;
    }
}

TEST_F(RecordDelayOptionTest, ReadsAsOffAfterTheLanguageChangesUntilSetAgain) {
    WriteRecordDelayOption(settings_, true);
    texts_.SwitchLanguage(0x040C);
    // The old value still sits under RecordDelay, but the lookup now uses DelaiEnregistre, which
    // has not been written yet.
    EXPECT_FALSE(ReadRecordDelayOption(settings_));
    WriteRecordDelayOption(settings_, true);
    EXPECT_EQ(settings_.ReadString("PROFILES", "DelaiEnregistre"), "1");
    EXPECT_TRUE(ReadRecordDelayOption(settings_));
}

} // namespace
} // namespace tesselix
