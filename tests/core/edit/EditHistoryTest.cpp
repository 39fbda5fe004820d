// The edit history over a real configuration and a fake keyboard that keeps what Apply wrote:
// undo and redo as new edits, groups, what a reload drops, the step limits, and what Apply
// would write.

#include "core/edit/EditHistory.h"

#include "core/base/Locks.h"
#include "core/keys/Configuration.h"
#include "core/macros/MacroStore.h"
#include "tests/support/ScopedTexts.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tesselix {
namespace {

constexpr int kKeyA = 0x1E;
constexpr int kKeyB = 0x30;

// The keyboard: the key areas and the macro list that the last write left in it.
class CRecordingKeyboard final : public CEditTarget {
public:
    explicit CRecordingKeyboard(Configuration& configuration) : configuration_(configuration) {
        Take();
    }
    bool WriteToKeyboard(bool allProfiles) override {
        writes.push_back(allProfiles ? "all" : "active");
        if (failWrites) {
            return false;
        }
        Take();
        return true;
    }
    void ReloadFromKeyboard() override {
        configuration_.image->areas = areas;
        configuration_.macros.Replace(macros);
    }

    std::array<KeyArea, kKeyAreaCount> areas{};
    std::vector<MacroRecord> macros;
    std::vector<std::string> writes;
    bool failWrites = false;

private:
    void Take() {
        areas = configuration_.image->areas;
        macros = configuration_.macros.Records();
    }
    Configuration& configuration_;
};

Configuration FreshConfiguration() {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>();
    ResetKeyAreas(*configuration.image);
    return configuration;
}

MacroRecord Macro(std::uint16_t number, std::u16string_view name) {
    MacroRecord macro;
    macro.number = number;
    macro.cycles = 1;
    SetMacroName(macro, name);
    return macro;
}

class EditHistoryTest : public ::testing::Test {
protected:
    EditHistoryTest() {
        session_.AttachHistory(&history_);
        history_.SetListener([this](CEditHistory::Notice notice) {
            dropped_ += notice == CEditHistory::Notice::Dropped ? 1 : 0;
        });
    }

    KeyRecord& Record(int profile, int keyIndex) {
        return configuration_.image
            ->areas[static_cast<std::size_t>(profile)][static_cast<std::size_t>(keyIndex)];
    }
    // The assignment dialog's OK: one key of profile 0 does another key's function.
    void Assign(int keyIndex, std::uint32_t kind, std::uint32_t value) {
        Record(0, keyIndex) = KeyRecord{.kind = static_cast<std::uint16_t>(kind), .value = value};
        session_.MarkEdited();
    }
    const KeyRecord& InKeyboard(int keyIndex) const {
        return keyboard_.areas[0][static_cast<std::size_t>(keyIndex)];
    }
    std::string Pending() const { return PendingWriteSummary(history_.Pending(), 0); }

    test::ScopedTexts english_{test::ProgramLanguageFolder()};
    Configuration configuration_ = FreshConfiguration();
    CRecordingKeyboard keyboard_{configuration_};
    CScriptedPrompt prompt_;
    CEditSession session_{keyboard_, prompt_};
    CEditHistory history_{configuration_};
    int dropped_ = 0;
};

TEST_F(EditHistoryTest, UndoneEditIsNotWrittenAndRedoBringsItBack) {
    Assign(KeyIndexOf(kKeyA), kKeyKindKey, kKeyB);
    Assign(KeyIndexOf(kKeyB), kKeyKindDisabled, 0);
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyB)), KeyRecord{});
    EXPECT_TRUE(session_.Unapplied()) << "the first edit is still unapplied";
    EXPECT_TRUE(history_.CanRedo());

    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(InKeyboard(KeyIndexOf(kKeyA)).kind, kKeyKindKey);
    EXPECT_EQ(InKeyboard(KeyIndexOf(kKeyB)), KeyRecord{}) << "the undone edit was written";

    ASSERT_TRUE(session_.Redo());
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyB)).kind, kKeyKindDisabled);
    EXPECT_TRUE(session_.Unapplied());
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(InKeyboard(KeyIndexOf(kKeyB)).kind, kKeyKindDisabled);
    EXPECT_FALSE(session_.Redo()) << "nothing left to redo";
}

// After Apply the history goes on: an undo is a new edit that Apply writes.
TEST_F(EditHistoryTest, UndoAfterApplyIsANewUnappliedEdit) {
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    ASSERT_TRUE(session_.Undo());
    EXPECT_TRUE(session_.Unapplied());
    EXPECT_EQ(Pending(), "A: disabled -> default");
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(InKeyboard(KeyIndexOf(kKeyA)), KeyRecord{});
    EXPECT_EQ(Pending(), "");
}

// Undoing every unapplied edit leaves the copy as the keyboard holds it: Apply has nothing
// to do. After a failed write the keyboard may hold part of it, so that is never assumed.
TEST_F(EditHistoryTest, UndoBackToTheKeyboardsCopyLeavesNothingUnappliedUnlessAWriteFailed) {
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    Assign(KeyIndexOf(kKeyB), kKeyKindDisabled, 0);
    ASSERT_TRUE(session_.Undo());
    EXPECT_TRUE(session_.Unapplied());
    ASSERT_TRUE(session_.Undo());
    EXPECT_FALSE(session_.Unapplied());
    EXPECT_EQ(session_.Apply(), ApplyOutcome::NothingToApply);

    ASSERT_TRUE(session_.Redo());
    keyboard_.failWrites = true;
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Failed);
    ASSERT_TRUE(session_.Undo());
    EXPECT_TRUE(session_.Unapplied()) << "the keyboard may hold the failed write";

    // A written Apply makes the keyboard's copy known again.
    ASSERT_TRUE(session_.Redo());
    keyboard_.failWrites = false;
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    Assign(KeyIndexOf(kKeyB), kKeyKindKey, kKeyA);
    ASSERT_TRUE(session_.Undo());
    EXPECT_FALSE(session_.Unapplied()) << "the copy is what the last Apply wrote";
    EXPECT_EQ(session_.Apply(), ApplyOutcome::NothingToApply);
}

// An edit written when made (the lighting's) that logs which side it put back.
class CLoggedWrittenEdit final : public CWrittenEdit {
public:
    CLoggedWrittenEdit(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void Put(bool after) override { log_.push_back(name_ + (after ? " redone" : " undone")); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// Key edits and written edits share one stack, so that undo follows the order the person
// acted in; a written edit's undo never makes anything unapplied.
TEST_F(EditHistoryTest, WrittenEditsTakeTheirTurnAmongKeyEditsAndLeaveApplyAlone) {
    std::vector<std::string> log;
    session_.RecordWrittenEdit(std::make_shared<CLoggedWrittenEdit>(log, "brightness"));
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    session_.RecordWrittenEdit(std::make_shared<CLoggedWrittenEdit>(log, "effect"));
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);

    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(log, std::vector<std::string>{"effect undone"});
    EXPECT_FALSE(session_.Unapplied()) << "a lighting undo is not a key edit";
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyA)).kind, kKeyKindDisabled);

    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyA)), KeyRecord{});
    EXPECT_TRUE(session_.Unapplied());
    EXPECT_EQ(log.size(), 1u);

    ASSERT_TRUE(session_.Undo());
    ASSERT_TRUE(session_.Redo());
    EXPECT_EQ(
        log, (std::vector<std::string>{"effect undone", "brightness undone", "brightness redone"}));

    // A new key edit drops the redo steps, the written ones included; a reload drops all.
    Assign(KeyIndexOf(kKeyB), kKeyKindDisabled, 0);
    EXPECT_FALSE(history_.CanRedo());
    keyboard_.ReloadFromKeyboard();
    session_.Loaded();
    EXPECT_FALSE(session_.Undo());
    EXPECT_EQ(log.size(), 3u);

    session_.End();
    session_.RecordWrittenEdit(std::make_shared<CLoggedWrittenEdit>(log, "speed"));
    EXPECT_EQ(history_.StepCount(), 0u) << "nothing is recorded after the end";
}

TEST_F(EditHistoryTest, AMarkThatChangedNothingKeepsTheRedoSteps) {
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    ASSERT_TRUE(session_.Undo());
    session_.MarkEdited();
    EXPECT_TRUE(history_.CanRedo());
    Assign(KeyIndexOf(kKeyB), kKeyKindDisabled, 0);
    EXPECT_FALSE(history_.CanRedo()) << "a new edit drops the redo steps";
    EXPECT_EQ(history_.StepCount(), 1u);
}

// The assignment dialog's OK marks the macro list and the key record: one step.
TEST_F(EditHistoryTest, MarksInAGroupAreOneStepAndMacroUndoWritesAllProfiles) {
    configuration_.macros.Replace({Macro(1, u"Keep"), Macro(2, u"Gone")});
    session_.Loaded();
    {
        CEditSession::StepGroup group(session_);
        configuration_.macros.Replace({Macro(1, u"Keep"), Macro(3, u"Macro1")});
        session_.MacroListCommitted({1, 2}, {1});
        Assign(GKeyIndex(8, GKeyBank::A), kKeyKindMacro, 3);
    }
    EXPECT_EQ(history_.StepCount(), 1u);
    EXPECT_EQ(Pending(), "G9: default -> macro Macro1; 2 macros changed");
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);

    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(Record(0, GKeyIndex(8, GKeyBank::A)).kind, kKeyKindDefault);
    ASSERT_EQ(configuration_.macros.Count(), 2u);
    EXPECT_EQ(configuration_.macros.NumberAt(1), 2);
    EXPECT_FALSE(history_.CanUndo());
    // Macro 2 comes back before the others' places settle: every key map is written.
    EXPECT_TRUE(session_.AllProfilesPending());
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.writes.back(), "all");
    EXPECT_EQ(keyboard_.macros, configuration_.macros.Records());
}

// Colour-selection marks are no key edits: toggling one records nothing, and an undo of a
// key leaves the marks as they are now.
TEST_F(EditHistoryTest, ColourMarksAreNeitherRecordedNorPutBack) {
    const int a = KeyIndexOf(kKeyA);
    Assign(a, kKeyKindDisabled, 0);
    Record(0, a).mark = 1;
    session_.MarkEdited();
    EXPECT_EQ(history_.StepCount(), 1u);
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(Record(0, a), (KeyRecord{.mark = 1}));
    ASSERT_TRUE(session_.Redo());
    EXPECT_EQ(Record(0, a), (KeyRecord{.kind = kKeyKindDisabled, .mark = 1}));
}

TEST_F(EditHistoryTest, KeyTextsAreUndoneWithTheirRecords) {
    const std::size_t entry =
        CKeyTextTable::EntryOf(0, static_cast<std::size_t>(KeyIndexOf(kKeyA)));
    const CKeyTextTable before = configuration_.texts;
    configuration_.texts.Set(entry, u"notepad");
    Assign(KeyIndexOf(kKeyA), kKeyKindProgram, 0);
    EXPECT_EQ(Pending(), "A: default -> program \"notepad\"");
    ASSERT_TRUE(session_.Undo());
    EXPECT_EQ(configuration_.texts, before);
    ASSERT_TRUE(session_.Redo());
    EXPECT_EQ(configuration_.texts.At(entry).text, u"notepad");
}

// A reload drops the steps and says so; one with nothing to drop says nothing.
TEST_F(EditHistoryTest, AReloadDropsTheStepsAndTellsWhenThereWereAny) {
    session_.Loaded();
    EXPECT_EQ(dropped_, 0);
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    keyboard_.ReloadFromKeyboard();
    session_.Loaded();
    EXPECT_EQ(dropped_, 1);
    EXPECT_FALSE(session_.Undo());
    EXPECT_EQ(Pending(), "");

    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    session_.Replaced();
    EXPECT_EQ(dropped_, 2) << "a restore drops them too";
    EXPECT_FALSE(history_.CanUndo());
    EXPECT_EQ(Pending(), "A: default -> disabled") << "the keyboard still holds the old copy";

    // Steps that only redo could bring back are dropped too.
    keyboard_.ReloadFromKeyboard();
    session_.Loaded();
    Assign(KeyIndexOf(kKeyB), kKeyKindDisabled, 0);
    ASSERT_TRUE(session_.Undo());
    ASSERT_FALSE(history_.CanUndo());
    keyboard_.ReloadFromKeyboard();
    session_.Loaded();
    EXPECT_EQ(dropped_, 3) << "only redo steps were left";
    EXPECT_FALSE(session_.Redo());
}

TEST_F(EditHistoryTest, TheOldestStepsGoFirstAtTheLimits) {
    for (std::size_t i = 0; i < CEditHistory::kMaxSteps + 5; ++i) {
        Assign(KeyIndexOf(kKeyA), kKeyKindKey, static_cast<std::uint32_t>(i + 1));
    }
    EXPECT_EQ(history_.StepCount(), CEditHistory::kMaxSteps);
    int undone = 0;
    while (session_.Undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, static_cast<int>(CEditHistory::kMaxSteps));
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyA)).value, 5u) << "the first five steps are gone";

    // Each step below holds one new 16 KB macro record.
    session_.Loaded();
    for (std::uint16_t i = 0; i < CEditHistory::kMaxMacroRecords / 2 + 3; ++i) {
        configuration_.macros.Replace(
            {Macro(1, u"m" + std::u16string(1, u'a' + i % 26) + std::u16string(1, u'a' + i / 26))});
        session_.MarkEdited();
    }
    EXPECT_LE(history_.StepCount(), CEditHistory::kMaxMacroRecords / 2);
}

// The macro limit counts only the records that steps alone hold, not the macros of the list
// that every step shares.
TEST_F(EditHistoryTest, TheMacroLimitCountsOnlyTheMacrosThatStepsAloneHold) {
    constexpr std::size_t kListed = 50;
    const auto list = [](std::size_t step, std::size_t renamed) {
        std::vector<MacroRecord> macros;
        for (std::size_t m = 0; m < kListed; ++m) {
            std::u16string name = u"m" + std::u16string(1, static_cast<char16_t>(u'a' + m % 26)) +
                                  std::u16string(1, static_cast<char16_t>(u'a' + m / 26));
            if (m < renamed) {
                name += u"-" + std::u16string(1, static_cast<char16_t>(u'a' + step % 26)) +
                        std::u16string(1, static_cast<char16_t>(u'a' + step / 26));
            }
            macros.push_back(Macro(static_cast<std::uint16_t>(m + 1), name));
        }
        return macros;
    };
    struct Case {
        const char* name;
        std::size_t renamedPerStep; // 0: each step is a key edit
        std::size_t stepsKept;
    };
    const Case cases[] = {
        {"small key edits", 0, CEditHistory::kMaxSteps},
        {"one macro renamed in each", 1, CEditHistory::kMaxSteps},
        {"five macros renamed in each", 5, CEditHistory::kMaxMacroRecords / 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration_.macros.Replace(list(0, 0));
        keyboard_.ReloadFromKeyboard();
        session_.Loaded();
        for (std::size_t step = 1; step <= CEditHistory::kMaxSteps + 2; ++step) {
            if (c.renamedPerStep == 0) {
                Record(0, KeyIndexOf(kKeyA)) =
                    KeyRecord{.kind = kKeyKindKey, .value = static_cast<std::uint32_t>(step)};
            } else {
                configuration_.macros.Replace(list(step, c.renamedPerStep));
            }
            session_.MarkEdited();
        }
        EXPECT_EQ(history_.StepCount(), c.stepsKept);
    }
}

TEST_F(EditHistoryTest, NothingIsUndoneAfterTheSessionEnded) {
    Assign(KeyIndexOf(kKeyA), kKeyKindDisabled, 0);
    session_.End();
    EXPECT_FALSE(session_.Undo());
    EXPECT_EQ(Record(0, KeyIndexOf(kKeyA)).kind, kKeyKindDisabled);
}

} // namespace
} // namespace tesselix
