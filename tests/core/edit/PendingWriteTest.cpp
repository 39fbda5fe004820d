// How a pending write is told: one line per key, the macros counted, profiles named.

#include "core/edit/PendingWrite.h"

#include "core/keys/KeyCatalogue.h"
#include "tests/support/ScopedTexts.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tesselix {
namespace {

// Two calls with the same arguments stand for an unchanged macro; a case changes one by passing
// another name or cycle count.
MacroRecord Macro(std::uint16_t number, std::u16string_view name, std::uint8_t cycles = 1) {
    MacroRecord macro;
    macro.number = number;
    macro.cycles = cycles;
    SetMacroName(macro, name);
    return macro;
}

// The pointers lead into the caller's vector, which must outlive them and must not grow or shrink
// meanwhile.
std::vector<const MacroRecord*> Pointers(const std::vector<MacroRecord>& macros) {
    std::vector<const MacroRecord*> pointers;
    for (const MacroRecord& macro : macros) {
        pointers.push_back(&macro);
    }
    return pointers;
}

class PendingWriteTest : public ::testing::Test {
    // The expected strings are English, so these texts are held from before each test body until
    // after it.
    test::ScopedTexts english_{test::ProgramLanguageFolder()};
};

TEST_F(PendingWriteTest, KeyFunctionsReadAsPeopleSayThem) {
    // Macro 2 has an empty name here and macro 9 has no entry; both are told by their number.
    const std::map<std::uint16_t, std::u16string> names{{1, u"Macro1"}, {2, u""}};
    struct Case {
        KeyRecord record;
        std::u16string text;
        std::string expected;
    };
    // Kind 99 is unknown and falls back to "default". The text of 26 letters is cut after 24 and
    // gets three dots. Function values count from 0, so value 1 reads "function 2", while media
    // value 200 is shown as it is.
    const std::vector<Case> cases{
        {{.kind = kKeyKindDefault, .aux = 7}, u"", "default"},
        {{.kind = 99}, u"", "default"},
        {{.kind = kKeyKindDisabled}, u"", "disabled"},
        {{.kind = kKeyKindKey, .value = 0x30}, u"", "B"},
        {{.kind = kKeyKindKey, .value = MouseChoiceKeyCode(1)}, u"", "mouse right"},
        {{.kind = kKeyKindMacro, .value = 1}, u"", "macro Macro1"},
        {{.kind = kKeyKindMacro, .value = 2}, u"", "macro 2"},
        {{.kind = kKeyKindMacro, .value = 9}, u"", "macro 9"},
        {{.kind = kKeyKindStopMacro}, u"", "stop macro"},
        {{.kind = kKeyKindProgram}, u"notepad", "program \"notepad\""},
        {{.kind = kKeyKindText},
         u"abcdefghijklmnopqrstuvwxyz",
         "text \"abcdefghijklmnopqrstuvwx...\""},
        {{.kind = kKeyKindFunction, .value = 1}, u"", "function 2"},
        {{.kind = kKeyKindMultimedia, .value = 200}, u"", "media 200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeKeyFunction(c.record, c.text, names), c.expected) << c.expected;
    }
    // Key positions count from 0, so 8 is G9. Bank A adds nothing to the name, bank B adds its
    // letter.
    EXPECT_EQ(KeyIndexName(GKeyIndex(8, GKeyBank::A)), "G9");
    EXPECT_EQ(KeyIndexName(GKeyIndex(0, GKeyBank::B)), "G1B");
}

TEST_F(PendingWriteTest, OnlyWhatTheKeyboardReceivesCounts) {
    const KeyRecord plain{.kind = kKeyKindKey, .value = 0x30};
    EXPECT_FALSE(KeyFunctionDiffers(
        plain, KeyRecord{.kind = kKeyKindKey, .aux = 3, .value = 0x30, .mark = 1}, u"", u""))
        << "cycles, G codes and colour marks are not sent";
    EXPECT_TRUE(KeyFunctionDiffers(plain, KeyRecord{.kind = kKeyKindKey, .value = 0x31}, u"", u""));
    // Both records are the same object here, so only the text can make the difference for these
    // two kinds.
    for (const std::uint16_t kind : {kKeyKindProgram, kKeyKindText}) {
        const KeyRecord withText{.kind = kind};
        EXPECT_TRUE(KeyFunctionDiffers(withText, withText, u"a", u"b")) << "kind " << kind;
        EXPECT_FALSE(KeyFunctionDiffers(withText, withText, u"a", u"a")) << "kind " << kind;
    }
    EXPECT_FALSE(KeyFunctionDiffers(plain, plain, u"a", u"b")) << "a key without a text";
}

TEST_F(PendingWriteTest, MacrosAreCountedByNumberAndAMoveIsAChange) {
    const std::vector<MacroRecord> before{Macro(1, u"One"), Macro(2, u"Two"), Macro(3, u"Three")};
    struct Case {
        std::vector<MacroRecord> after;
        int changed;
        bool reordered;
    };
    // A new, a missing and an edited macro count one each: renaming macro 1 and giving macro 2
    // five cycles makes 2. Swapping macros 1 and 2 changes neither, so it counts 0 and only sets
    // the reorder flag. Emptying the list counts the three that are gone.
    const std::vector<Case> cases{
        {before, 0, false},
        {{Macro(1, u"One"), Macro(2, u"Two"), Macro(3, u"Three"), Macro(4, u"New")}, 1, false},
        {{Macro(1, u"One"), Macro(3, u"Three")}, 1, false},
        {{Macro(1, u"Uno"), Macro(2, u"Two", 5), Macro(3, u"Three")}, 2, false},
        {{Macro(2, u"Two"), Macro(1, u"One"), Macro(3, u"Three")}, 0, true},
        {{}, 3, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh object for each case keeps counts and flags of the case before out of the
        // result.
        PendingWrite pending;
        CompareMacroLists(Pointers(before), Pointers(cases[i].after), pending);
        EXPECT_EQ(pending.macrosChanged, cases[i].changed) << "case " << i;
        EXPECT_EQ(pending.macrosReordered, cases[i].reordered) << "case " << i;
    }
}

TEST_F(PendingWriteTest, LinesNameOtherProfilesAndTheSummaryIsCut) {
    PendingWrite pending;
    pending.macroNamesAfter = {{1, u"Macro1"}};
    // The record before the change is left at its default, which is why the line begins with
    // "default ->".
    pending.keys.push_back({.profile = 0,
                            .keyIndex = KeyIndexOf(0x1E),
                            .after = {.kind = kKeyKindKey, .value = 0x30}});
    pending.keys.push_back({.profile = 1,
                            .keyIndex = GKeyIndex(8, GKeyBank::A),
                            .after = {.kind = kKeyKindMacro, .value = 1}});
    pending.macrosChanged = 2;
    // The second argument is the profile whose lines go without a prefix. Profiles count from 0
    // inside and from 1 in the text, so profile 1 is told as "profile 2".
    EXPECT_EQ(PendingWriteSummary(pending, 0),
              "A: default -> B; profile 2: G9: default -> macro Macro1; 2 macros changed");
    // No profile has the number -1, so even the first one is named.
    EXPECT_EQ(DescribePendingWrite(pending, -1).front(), "profile 1: A: default -> B");
    // There are three entries, two keys and the macro count; a limit of 1 leaves "2 more".
    EXPECT_EQ(PendingWriteSummary(pending, 0, 1), "A: default -> B; and 2 more");
    EXPECT_EQ(PendingWriteSummary(PendingWrite{}, 0), "");
}

} // namespace
} // namespace tesselix
