// The edit session against a fake keyboard and a scripted prompt, without a display: what is
// unapplied, Apply that clears only what was written, the switch question, and the end of the
// session inside a question or a write.

#include "core/edit/EditSession.h"

#include "core/keys/Configuration.h"
#include "core/keys/ProfileImage.h"
#include "core/text/Text.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesselix {
namespace {

// A keyboard of three profiles, each a single number standing for its key map, and the
// window's copy of them. A write copies the copy into the keyboard, a reload the other way.
class CFakeKeyboard final : public CEditTarget {
public:
    std::array<int, 3> keyboard{10, 20, 30};
    std::array<int, 3> copy{10, 20, 30};
    int active = 0;
    bool writeFails = false;
    std::vector<std::string> calls;
    // Runs inside the next write or reload, as the window's event loop would let things run.
    std::function<void()> duringCall;
    CEditSession* session = nullptr;

    bool WriteToKeyboard(bool allProfiles) override {
        calls.push_back(allProfiles ? "write all" : "write " + std::to_string(active));
        RunHook();
        if (writeFails) {
            return false;
        }
        for (int p = 0; p < 3; ++p) {
            if (allProfiles || p == active) {
                keyboard[static_cast<std::size_t>(p)] = copy[static_cast<std::size_t>(p)];
            }
        }
        return true;
    }
    void ReloadFromKeyboard() override {
        calls.push_back("reload");
        RunHook();
        copy = keyboard;
        if (session != nullptr) {
            session->Loaded();
        }
    }
    // An edit of the active profile's copy, marked as the window marks it.
    void Edit(int value, EditScope scope = EditScope::ActiveProfile) {
        copy[static_cast<std::size_t>(active)] = value;
        session->MarkEdited(scope);
    }

private:
    void RunHook() {
        if (duringCall) {
            const auto hook = std::move(duringCall);
            duringCall = nullptr;
            hook();
        }
    }
};

class EditSessionTest : public ::testing::Test {
protected:
    EditSessionTest() {
        keyboard_.session = &session_;
        session_.SetListener([this](bool unapplied) { heard_.push_back(unapplied); });
    }

    CFakeKeyboard keyboard_;
    CScriptedPrompt prompt_;
    CEditSession session_{keyboard_, prompt_};
    std::vector<bool> heard_;
};

TEST_F(EditSessionTest, AnEditIsUnappliedUntilAWrittenApplyAndTheListenerHearsEachChange) {
    EXPECT_FALSE(session_.Unapplied());
    EXPECT_EQ(session_.Apply(), ApplyOutcome::NothingToApply);
    EXPECT_TRUE(keyboard_.calls.empty()) << "nothing to write";

    keyboard_.Edit(11);
    keyboard_.Edit(12);
    EXPECT_TRUE(session_.Unapplied());
    EXPECT_FALSE(session_.AllProfilesPending());
    EXPECT_EQ(session_.Revision(), 2u);
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.calls, std::vector<std::string>{"write 0"});
    EXPECT_EQ(keyboard_.keyboard, keyboard_.copy) << "the keyboard holds what the window shows";
    EXPECT_FALSE(session_.Unapplied());
    EXPECT_EQ(session_.AppliedRevision(), 2u);
    EXPECT_EQ(heard_, (std::vector<bool>{true, false}));
}

TEST_F(EditSessionTest, AFailedApplyClearsNothingAndTheNextOneWritesItAllAgain) {
    keyboard_.Edit(11, EditScope::AllProfiles);
    keyboard_.writeFails = true;
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Failed);
    EXPECT_TRUE(session_.Unapplied());
    EXPECT_TRUE(session_.AllProfilesPending()) << "still all three";
    keyboard_.writeFails = false;
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.calls, (std::vector<std::string>{"write all", "write all"}));
    EXPECT_FALSE(session_.AllProfilesPending());
}

// After a written Apply the next one writes only the active profile.
TEST_F(EditSessionTest, AWrittenApplyEndsThePendingWriteOfAllProfiles) {
    keyboard_.Edit(11, EditScope::AllProfiles);
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    keyboard_.keyboard[1] = 99; // another program changed profile 1
    keyboard_.Edit(12);
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.calls, (std::vector<std::string>{"write all", "write 0"}));
    EXPECT_EQ(keyboard_.keyboard[1], 99);
}

// A reload ends a pending write of all profiles.
TEST_F(EditSessionTest, AReloadEndsEverythingUnappliedAllProfilesIncluded) {
    keyboard_.Edit(11, EditScope::AllProfiles);
    keyboard_.ReloadFromKeyboard();
    EXPECT_FALSE(session_.Unapplied());
    EXPECT_FALSE(session_.AllProfilesPending());
    keyboard_.Edit(12);
    ASSERT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.calls.back(), "write 0");
}

// Found by the window's random test: after a reload that could not read the keyboard, an
// Apply put the fresh image's empty macro list over the keyboard's macros, which the profiles
// not written still played.
TEST_F(EditSessionTest, AFreshImageAfterAFailedReloadIsNeverWritten) {
    session_.LoadFailed();
    EXPECT_FALSE(session_.CopyIsKeyboards());
    keyboard_.Edit(11);
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Failed);
    EXPECT_TRUE(keyboard_.calls.empty());
    EXPECT_TRUE(session_.Unapplied());
    prompt_ = CScriptedPrompt({PromptAnswer::Yes});
    EXPECT_EQ(session_.SettleBeforeSwitch(), SwitchOutcome::Refused) << "Yes cannot write";
    // A reload that reads the keyboard makes Apply write again.
    keyboard_.ReloadFromKeyboard();
    keyboard_.Edit(12);
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Written);
    // A copy replaced as a whole (a restore) is written to all three profiles.
    session_.LoadFailed();
    session_.Replaced();
    EXPECT_TRUE(session_.AllProfilesPending());
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_EQ(keyboard_.calls, (std::vector<std::string>{"reload", "write 0", "write all"}));
}

TEST_F(EditSessionTest, TheScopeWidensOnlyWhileUnapplied) {
    keyboard_.Edit(11, EditScope::AllProfiles);
    keyboard_.Edit(12);
    EXPECT_EQ(session_.Scope(), EditScope::AllProfiles) << "a narrower edit keeps it wide";
    session_.Loaded();
    EXPECT_EQ(session_.Scope(), EditScope::ActiveProfile);
}

TEST_F(EditSessionTest, AnEditMarkedDuringTheWriteStaysUnapplied) {
    keyboard_.Edit(11);
    keyboard_.duringCall = [&] { session_.MarkEdited(); };
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Written);
    EXPECT_TRUE(session_.Unapplied());
    EXPECT_EQ(session_.AppliedRevision(), 1u);
    EXPECT_EQ(session_.Revision(), 2u);
}

TEST_F(EditSessionTest, WithNothingUnappliedASwitchAsksNothing) {
    EXPECT_EQ(session_.SettleBeforeSwitch(), SwitchOutcome::Settled);
    EXPECT_TRUE(prompt_.Questions().empty());
    EXPECT_TRUE(keyboard_.calls.empty());
}

struct SwitchCase {
    const char* name;
    PromptAnswer answer;
    bool writeFails;
    SwitchOutcome outcome;
    std::vector<std::string> calls;
    bool unappliedAfter;
    int copyAfter; // the active profile's copy afterwards
    int keyboardAfter;
};

TEST_F(EditSessionTest, TheSwitchQuestionYesWritesNoReadsAgainCancelStaysAndAFailedWriteRefuses) {
    const SwitchCase cases[] = {
        {"Yes", PromptAnswer::Yes, false, SwitchOutcome::Settled, {"write 0"}, false, 11, 11},
        {"No", PromptAnswer::No, false, SwitchOutcome::Settled, {"reload"}, false, 10, 10},
        {"Yes, refused",
         PromptAnswer::Yes,
         true,
         SwitchOutcome::Refused,
         {"write 0"},
         true,
         11,
         10},
        {"Cancel (or closed): stays with the edit kept",
         PromptAnswer::Cancel,
         false,
         SwitchOutcome::Refused,
         {},
         true,
         11,
         10},
    };
    for (const SwitchCase& c : cases) {
        CFakeKeyboard keyboard;
        CScriptedPrompt prompt({c.answer});
        CEditSession session(keyboard, prompt);
        keyboard.session = &session;
        keyboard.writeFails = c.writeFails;
        keyboard.Edit(11);
        EXPECT_EQ(session.SettleBeforeSwitch(), c.outcome) << c.name;
        ASSERT_EQ(prompt.Questions().size(), 1u) << c.name;
        EXPECT_EQ(prompt.Questions()[0].text, Text("PROFILE_SELECT_PROMPT"));
        EXPECT_EQ(prompt.Questions()[0].buttons, PromptButtons::YesNoCancel);
        EXPECT_EQ(keyboard.calls, c.calls) << c.name;
        EXPECT_EQ(session.Unapplied(), c.unappliedAfter) << c.name;
        EXPECT_EQ(keyboard.copy[0], c.copyAfter) << c.name;
        EXPECT_EQ(keyboard.keyboard[0], c.keyboardAfter) << c.name;
        EXPECT_FALSE(session.QuestionShown());
    }
}

TEST_F(EditSessionTest, ChangesHeldElsewhereAreAskedAboutToo) {
    prompt_ = CScriptedPrompt({PromptAnswer::No});
    EXPECT_EQ(session_.SettleBeforeSwitch(true), SwitchOutcome::Settled);
    EXPECT_EQ(prompt_.Questions().size(), 1u);
    EXPECT_EQ(keyboard_.calls, std::vector<std::string>{"reload"});
}

TEST_F(EditSessionTest, ASecondSwitchWhileTheQuestionIsOnScreenIsRefusedWithoutAQuestion) {
    keyboard_.Edit(11);
    prompt_ = CScriptedPrompt({PromptAnswer::No});
    SwitchOutcome nested = SwitchOutcome::Settled;
    prompt_.WhileAsking([&] {
        EXPECT_TRUE(session_.QuestionShown());
        nested = session_.SettleBeforeSwitch();
    });
    EXPECT_EQ(session_.SettleBeforeSwitch(), SwitchOutcome::Settled);
    EXPECT_EQ(nested, SwitchOutcome::Refused);
    EXPECT_EQ(prompt_.Questions().size(), 1u);
}

// The program asked to end (/Kill) while the question is on screen: nothing is written or
// read, whatever the answer.
TEST_F(EditSessionTest, TheEndDuringTheQuestionStopsEverything) {
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        CFakeKeyboard keyboard;
        CScriptedPrompt prompt({answer});
        CEditSession session(keyboard, prompt);
        keyboard.session = &session;
        keyboard.Edit(11);
        prompt.WhileAsking([&] { session.End(); });
        EXPECT_EQ(session.SettleBeforeSwitch(), SwitchOutcome::Ended);
        EXPECT_TRUE(keyboard.calls.empty());
        EXPECT_EQ(keyboard.keyboard[0], 10);
        EXPECT_FALSE(session.QuestionShown());
    }
}

TEST_F(EditSessionTest, TheEndDuringTheWriteReportsEndedAndNothingIsAskedOrWrittenAfter) {
    keyboard_.Edit(11);
    keyboard_.duringCall = [&] { session_.End(); };
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Ended);
    EXPECT_TRUE(session_.Ended());
    EXPECT_FALSE(session_.Unapplied());
    keyboard_.Edit(12);
    EXPECT_FALSE(session_.Unapplied()) << "marks after the end are ignored";
    EXPECT_EQ(session_.Apply(), ApplyOutcome::Ended);
    EXPECT_EQ(session_.SettleBeforeSwitch(true), SwitchOutcome::Ended);
    EXPECT_TRUE(prompt_.Questions().empty());
    EXPECT_EQ(keyboard_.calls, std::vector<std::string>{"write 0"});
    EXPECT_EQ(heard_, (std::vector<bool>{true, false}));
}

TEST_F(EditSessionTest, TheMacroRuleMarksAllProfilesOnlyWhenAMacroMovedOrWentAway) {
    struct Case {
        std::vector<std::uint16_t> loaded;
        std::vector<std::uint16_t> kept;
        bool movedOrDeleted;
    };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3}, false}, // unchanged (new macros are not among the kept)
        {{1, 2, 3}, {1, 3}, true},     // deleted
        {{1, 2, 3}, {2, 1, 3}, true},  // moved
        {{}, {}, false},
        {{1, 2}, {1, 2, 5}, true}, // a number the page did not load is not a kept one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CEditSession::MacrosMovedOrDeleted(c.loaded, c.kept), c.movedOrDeleted);
        CFakeKeyboard keyboard;
        CEditSession session(keyboard, prompt_);
        session.MacroListCommitted(c.loaded, c.kept);
        EXPECT_TRUE(session.Unapplied());
        EXPECT_EQ(session.AllProfilesPending(), c.movedOrDeleted);
    }
}

TEST_F(EditSessionTest, ClearAllEmptiesTheGKeysOfTheBankAndTheGridAndMarksIt) {
    Configuration configuration;
    EXPECT_FALSE(session_.ClearAll(configuration, 0, GKeyBank::A)) << "no image";
    configuration.image = std::make_unique<ProfileImage>();
    for (auto& area : configuration.image->areas) {
        area.fill(KeyRecord{.kind = kKeyKindDisabled});
    }
    EXPECT_FALSE(session_.ClearAll(configuration, 3, GKeyBank::A)) << "not a keyboard profile";
    EXPECT_FALSE(session_.ClearAll(configuration, -1, GKeyBank::A));
    EXPECT_FALSE(session_.Unapplied());

    ASSERT_TRUE(session_.ClearAll(configuration, 1, GKeyBank::B));
    EXPECT_TRUE(session_.Unapplied());
    const KeyArea& area = configuration.image->areas[1];
    EXPECT_EQ(area[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::B))], KeyRecord{});
    EXPECT_EQ(area[static_cast<std::size_t>(GKeyIndex(0, GKeyBank::A))].kind, kKeyKindDisabled)
        << "the other bank keeps its G keys";
    EXPECT_EQ(area[static_cast<std::size_t>(KeyIndexOf(30))], KeyRecord{}) << "A";
    EXPECT_EQ(configuration.image->areas[0][static_cast<std::size_t>(KeyIndexOf(30))].kind,
              kKeyKindDisabled)
        << "other profiles are left alone";
}

} // namespace
} // namespace tesselix
