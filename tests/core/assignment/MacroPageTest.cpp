// The macro page's rules without its widgets: typed numbers, the macro list with its
// names and deletions, and the recorder's rows.

#include "core/assignment/MacroPage.h"

#include "core/keys/ProfileImage.h"
#include "core/macros/MacroStore.h"

#include <gtest/gtest.h>
#include <optional>
#include <random>

namespace tesselix {
namespace {

constexpr KeyCode kH = 35;
constexpr KeyCode kI = 23;
constexpr KeyCode kPrintScreen = 311;
constexpr KeyCode kLeftWin = 347;
constexpr KeyCode kVolumeUp = 304;

// Builds a one-cycle macro record. The rows must fit the record's fixed array, since the copy does
// not check; actionCount says how many of them count.
MacroRecord Macro(std::u16string_view name, std::uint16_t number,
                  std::vector<MacroAction> actions = {}) {
    MacroRecord macro;
    SetMacroName(macro, name);
    macro.number = number;
    macro.cycles = 1;
    macro.actionCount = static_cast<std::uint16_t>(actions.size());
    std::copy(actions.begin(), actions.end(), macro.actions.begin());
    return macro;
}

// The delay of a row is the wait after it, before the next row, not the time before it.
MacroAction Press(KeyCode key, std::uint32_t delay) {
    return {.delay = delay, .keyCode = key, .kind = kMacroKeyPressed};
}
MacroAction Release(KeyCode key, std::uint32_t delay) {
    return {.delay = delay, .keyCode = key, .kind = kMacroKeyReleased};
}

// Both parsers report through `corrected` whether the typed number was out of range. Rounding a
// delay down to a step of 10 does not count as a correction.
TEST(MacroPageTest, TypedNumbersBecomeWhatThePageKeeps) {
    struct Case {
        std::string_view text;
        TypedNumber cycles;
        TypedNumber delay;
    };
    // Cycles are held within 1 to 255, so "0" and "300" are both corrected. Delays go down to a
    // multiple of 10 and stop at 40000: "12345" becomes 12340 and "7" becomes 0, both uncorrected,
    // while "50000" is corrected. Text without a number counts as 0, and a number too long for an
    // integer ends at the upper limit instead of wrapping round.
    const Case cases[] = {
        {"0", {1, true}, {0, false}},
        {"", {1, true}, {0, false}},
        {"300", {255, true}, {300, false}},
        {"7", {7, false}, {0, false}},
        {"12345", {255, true}, {12340, false}},
        {"40000", {255, true}, {40000, false}},
        {"50000", {255, true}, {40000, true}},
        {"99999999999999999999999", {255, true}, {40000, true}},
        {"abc", {1, true}, {0, false}},
    };
    for (const auto& c : cases) {
        const TypedNumber cycles = ParseCycles(c.text);
        const TypedNumber delay = ParseDelay(c.text);
        EXPECT_EQ(cycles.value, c.cycles.value) << c.text;
        EXPECT_EQ(cycles.corrected, c.cycles.corrected) << c.text;
        EXPECT_EQ(delay.value, c.delay.value) << c.text;
        EXPECT_EQ(delay.corrected, c.delay.corrected) << c.text;
    }
}

TEST(MacroPageTest, NewMacrosAreNamedByTheCounterWhichRestartsOnAnEmptyList) {
    CMacroPage page;
    page.Load({});
    ASSERT_EQ(page.Add(u"Macro"), CMacroPage::AddResult::Added);
    ASSERT_EQ(page.Add(u"Macro"), CMacroPage::AddResult::Added);
    EXPECT_EQ(page.NameAt(0), u"Macro1");
    EXPECT_EQ(page.NameAt(1), u"Macro2");
    // The added macro becomes the current one, so the calls that follow act on Macro2.
    EXPECT_EQ(page.Current(), 1);
    EXPECT_TRUE(page.Modified());
    page.DeleteCurrent();
    // The first deletion makes Macro1 current again and the second empties the list, which is
    // shown by a current index of -1.
    page.DeleteCurrent();
    EXPECT_EQ(page.Current(), -1);
    page.Add(u"Macro");
    EXPECT_EQ(page.NameAt(0), u"Macro1") << "the counter starts again";

    CMacroPage taken;
    // The lower-case name still blocks Macro1, so the comparison ignores case as well as what
    // follows the number.
    taken.Load({Macro(u"macro1 (old)", 1)});
    taken.Add(u"Macro");
    EXPECT_EQ(taken.NameAt(1), u"Macro2") << "a name that begins with Macro1 exists";

    // A list at its limit of 100. The names are all the same, which Load accepts; the numbers
    // differ.
    std::vector<MacroRecord> full;
    for (std::uint16_t n = 1; n <= 100; ++n) {
        full.push_back(Macro(u"m", n));
    }
    CMacroPage hundred;
    hundred.Load(full);
    // A refused addition must leave no trace: neither the count nor the modified flag changes.
    EXPECT_EQ(hundred.Add(u"Macro"), CMacroPage::AddResult::TooMany);
    EXPECT_EQ(hundred.MacroCount(), 100u);
    EXPECT_FALSE(hundred.Modified());
}

// On an empty list there is no macro to rename, so the first typed name creates one, with number
// 1. Emptying the name afterwards keeps the macro.
TEST(MacroPageTest, TypingANameRenamesOrMakesTheFirstMacro) {
    CMacroPage page;
    page.Load({});
    page.Rename(u"Combo");
    ASSERT_EQ(page.MacroCount(), 1u);
    EXPECT_EQ(page.NameAt(0), u"Combo");
    EXPECT_EQ(page.CurrentNumber(), 1);
    page.Rename(u"");
    EXPECT_EQ(page.NameAt(0), u"");
    EXPECT_EQ(page.MacroCount(), 1u);
}

TEST(MacroPageTest, DeletingAMacroAsksOnlyWhenAKeyOfAnyProfilePlaysIt) {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>();
    // Key records refer to a macro by its number, not by its place in the list. This key sits in
    // area 2, so the search has to go through the other profiles' areas as well.
    configuration.image->areas[2][40] = KeyRecord{.kind = kKeyKindMacro, .value = 2};
    CMacroPage page;
    page.Load({Macro(u"unused", 1), Macro(u"used", 2)});
    page.SelectMacro(0);
    EXPECT_FALSE(page.DeleteNeedsConfirmation(configuration));
    page.SelectMacro(1);
    EXPECT_TRUE(page.DeleteNeedsConfirmation(configuration));
    page.DeleteCurrent();
    EXPECT_EQ(page.Current(), 0) << "the macro before it becomes current";
    // The new macro gets number 2 again, and the key in area 2 still holds that 2. The page
    // therefore has to remember which macros were made since Load, as the number alone would ask
    // for confirmation.
    page.Add(u"Macro");
    EXPECT_EQ(page.CurrentNumber(), 2);
    EXPECT_FALSE(page.DeleteNeedsConfirmation(configuration))
        << "a macro made in this opening is deleted at once, whatever its number";
}

// Only a key of kind macro plays a macro: another kind whose value happens to equal the
// macro's number (a multimedia entry, a built-in function, a key code) asks nothing.
TEST(MacroPageTest, DeletingAsksOnlyWhenAKeyOfKindMacroHoldsTheNumber) {
    struct Case {
        const char* what;
        KeyRecord record;
        bool asks;
    };
    // Both the kind and the number must match: the second row has the right kind with number 4,
    // the rows after it the right number with another kind.
    const Case cases[] = {
        {"a macro key of macro 5", {.kind = kKeyKindMacro, .value = 5}, true},
        {"a macro key of macro 4", {.kind = kKeyKindMacro, .value = 4}, false},
        {"multimedia entry 5", {.kind = kKeyKindMultimedia, .value = 5}, false},
        {"built-in function 5", {.kind = kKeyKindFunction, .value = 5}, false},
        {"key code 5", {.kind = kKeyKindKey, .value = 5}, false},
        {"a disabled key with value 5", {.kind = kKeyKindDisabled, .value = 5}, false},
        {"a default key with value 5", {.kind = kKeyKindDefault, .value = 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configuration configuration;
        configuration.image = std::make_unique<ProfileImage>();
        configuration.image->areas[1][30] = c.record;
        CMacroPage page;
        page.Load({Macro(u"five", 5)});
        page.SelectMacro(0);
        EXPECT_EQ(page.DeleteNeedsConfirmation(configuration), c.asks);
    }
}

// A row of another kind, as a profile file may hold, is shown as a press and saved as one.
TEST(MacroPageTest, ActionsOfOtherKindsBecomePresses) {
    CMacroPage page;
    // Starting from a release shows that the odd kind is not mapped back to what it was: key and
    // delay stay, and the direction becomes a press.
    MacroAction odd = Release(kH, 10);
    odd.kind = 7;
    page.Load({Macro(u"a", 1, {odd, Release(kH, 0)})});
    page.SelectMacro(0);
    EXPECT_EQ(page.Actions(), (std::vector{Press(kH, 10), Release(kH, 0)}));
    // The saved list holds the corrected kind too, so the odd value does not come back when the
    // page is saved.
    EXPECT_EQ(page.SavedList()[0].actions[0].kind, kMacroKeyPressed);
}

TEST(MacroPageTest, SwitchingMacrosKeepsEachPage) {
    CMacroPage page;
    page.Load({Macro(u"a", 4, {Press(kH, 10)}), Macro(u"b", 9)});
    page.SelectByNumber(9);
    EXPECT_EQ(page.Current(), 1);
    // This edit is made on the page for macro b. Selecting the other macro must store it in the
    // list first, or the 3 checked at the end would be lost.
    page.SetCycles(3);
    page.SelectMacro(0);
    EXPECT_EQ(page.Actions(), (std::vector{Press(kH, 10)}));
    page.SelectRow(0);
    page.SetDelay(0, 20);
    // The first macro is already current, so this selects it again; the delay of 20 just set has
    // to survive that.
    page.SelectByNumber(77);
    EXPECT_EQ(page.Current(), 0) << "no macro has 77: the first one";
    // SavedList includes the page being edited, so the change to the current macro is there
    // without switching away from it.
    const auto list = page.SavedList();
    EXPECT_EQ(list[0].actions[0].delay, 20u);
    EXPECT_EQ(list[1].cycles, 3);
}

TEST(MacroPageTest, RowsMoveWithTheirSelection) {
    CMacroPage page;
    page.Load({Macro(u"a", 1, {Press(kH, 1), Release(kH, 2), Press(kI, 3)})});
    page.SelectRow(2);
    page.MoveSelectedRow(CMacroPage::Move::ToTop);
    EXPECT_EQ(page.Actions()[0], Press(kI, 3));
    EXPECT_EQ(page.SelectedRow(), 0u);
    page.MoveSelectedRow(CMacroPage::Move::Up);
    EXPECT_EQ(page.SelectedRow(), 0u);
    page.MoveSelectedRow(CMacroPage::Move::Down);
    EXPECT_EQ(page.Actions()[1], Press(kI, 3));
    page.MoveSelectedRow(CMacroPage::Move::ToBottom);
    EXPECT_EQ(page.Actions()[2], Press(kI, 3));
    page.DeleteSelectedRow();
    EXPECT_EQ(page.Actions().size(), 2u);
    page.ClearRows();
    EXPECT_TRUE(page.Actions().empty());
}

// An event's time is written into the row before it, as the pause that row has to wait; the newest
// row has 0 until another event arrives.
TEST(MacroPageTest, RecordedEventsGoAfterTheSelectedRowWithTheirTimes) {
    CMacroPage page;
    page.Load({Macro(u"a", 1)});
    page.StartRecording(1000, true);
    page.RecordEvent(kH, true, 1100);
    page.RecordEvent(kH, false, 1180);
    page.RecordEvent(kI, true, 1500);
    // 1180 - 1100 gives the first row 80 and 1500 - 1180 gives the second 320. The 100 ms between
    // the start and the first event appear in no row.
    EXPECT_EQ(page.Actions(), (std::vector{Press(kH, 80), Release(kH, 320), Press(kI, 0)}));

    // With the first row selected the new row comes after it and takes over its delay.
    page.SelectRow(0);
    // The last event came at 1500, so the selected row gets 1600 - 1500 = 100. The 80 it had moves
    // to the new row, which keeps the pause before the release of H.
    page.RecordEvent(kLeftWin, true, 1600);
    EXPECT_EQ(page.Actions(),
              (std::vector{Press(kH, 100), Press(kLeftWin, 80), Release(kH, 320), Press(kI, 0)}));
    // The selection moves on to the new row, so further events would line up behind it in the
    // order they come.
    EXPECT_EQ(page.SelectedRow(), 1u);

    // The page shows what the keyboard will keep: steps of 10 ms, rounded down.
    CMacroPage measured;
    measured.Load({Macro(u"m", 1)});
    measured.StartRecording(0, true);
    measured.RecordEvent(kH, true, 10);
    measured.RecordEvent(kH, false, 1134);
    measured.RecordEvent(kI, true, 1195);
    // 1134 - 10 = 1124 is kept as 1120, and 1195 - 1134 = 61 as 60.
    EXPECT_EQ(measured.Actions(), (std::vector{Press(kH, 1120), Release(kH, 60), Press(kI, 0)}));
    measured.RecordEvent(kI, false, 1195 + 50000);
    // Row 2 is the press of I: the long pause before its release belongs to the press, not to the
    // release.
    EXPECT_EQ(measured.Actions()[2].delay, kMaxActionDelayMs) << "and at most the longest";

    // Print Screen: its press 2 ms before its release, both at its release.
    CMacroPage printScreen;
    printScreen.Load({Macro(u"p", 1)});
    printScreen.StartRecording(0, true);
    // The press is swallowed and only the release reaches RecordEvent, so that one call has to
    // produce both rows.
    EXPECT_EQ(ClassifyRecordEvent(kPrintScreen, true, false), RecordAction::Swallow);
    ASSERT_EQ(ClassifyRecordEvent(kPrintScreen, false, false), RecordAction::Record);
    printScreen.RecordEvent(kPrintScreen, false, 70);
    // One release at 70 gives a press row with a delay of 70, the time since the start at 0, and a
    // release row with 0.
    EXPECT_EQ(printScreen.Actions(),
              (std::vector{Press(kPrintScreen, 70), Release(kPrintScreen, 0)}));

    // Without the record-delay option every pause is 50 ms.
    CMacroPage fixed;
    fixed.Load({Macro(u"f", 1)});
    fixed.StartRecording(0, false);
    fixed.RecordEvent(kH, true, 5);
    fixed.RecordEvent(kH, false, 900);
    // The 895 ms that really passed are ignored. The last row still has 0, because the fixed pause
    // too is filled in only when the next event arrives.
    EXPECT_EQ(fixed.Actions(), (std::vector{Press(kH, 50), Release(kH, 0)}));
    fixed.StopRecording();
    fixed.RecordEvent(kI, true, 950);
    EXPECT_EQ(fixed.Actions().size(), 2u) << "nothing is recorded once stopped";
}

// Unlike the capture field of the single-key page, the recorder takes releases of ordinary keys as
// well, since a macro needs both directions. Repeats are swallowed, and multimedia keys and kNoKey
// are passed on.
TEST(MacroPageTest, WhichEventsTheRecorderTakes) {
    struct Case {
        KeyCode key;
        bool press;
        bool autoRepeat;
        RecordAction expected;
    };
    const Case cases[] = {
        {kH, true, false, RecordAction::Record},
        {kH, false, false, RecordAction::Record},
        {kH, true, true, RecordAction::Swallow},
        {kLeftWin, true, false, RecordAction::Record},
        {kVolumeUp, true, false, RecordAction::PassOn},
        {kNoKey, true, false, RecordAction::PassOn},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyRecordEvent(c.key, c.press, c.autoRepeat), c.expected) << c.key;
    }
}

// AreaUse is given the size available and reports the bytes needed and whether they fit. It counts
// the current page as it stands, here even while a recording is running.
TEST(MacroPageTest, TheMemoryMeterCountsTheRowsNotYetSaved) {
    CMacroPage page;
    page.Load({Macro(u"ab", 1, {Press(kH, 10)})});
    // Header 16, offset 2, block 4 + 4 per row, name 2 per character.
    EXPECT_EQ(page.AreaUse(2048).bytes, 16u + 2 + 4 + 4 + 4);
    page.StartRecording(0, true);
    page.RecordEvent(kI, true, 10);
    page.RecordEvent(kI, false, 20);
    // Two recorded rows raise the row part from 4 to 12, which makes 38 bytes in all. The longer
    // name below adds another 4, giving 42.
    EXPECT_EQ(page.AreaUse(2048).bytes, 16u + 2 + 4 + 12 + 4);
    page.Rename(u"abcd");
    EXPECT_EQ(page.AreaUse(2048).bytes, 16u + 2 + 4 + 12 + 8);
    // The 42 bytes do not fit into 37, but without the 8 bytes of the name 34 remain, and they do.
    // At 33 even those are one too many.
    EXPECT_EQ(page.AreaUse(37).fit, MacroAreaFit::WithoutNames);
    EXPECT_EQ(page.AreaUse(33).fit, MacroAreaFit::TooLong);
    page.DeleteCurrent();
    // With no macro left only the header of 16 remains.
    EXPECT_EQ(page.AreaUse(16).bytes, 16u);
}

TEST(MacroPageTest, ACopyOfAMacroIsAddedAsANewCurrentMacroInOneStep) {
    CMacroPage page;
    page.Load({Macro(u"first", 3)});
    // The 14 ms delay is there to show that a copy is rounded like a recording: it arrives as 10.
    MacroRecord source = Macro(u"Ctrl+C", 50, {Press(kH, 14), Release(kH, 0)});
    source.cycles = 2;
    ASSERT_EQ(page.AddCopyOf(source), CMacroPage::AddResult::Added);
    EXPECT_EQ(page.Current(), 1);
    EXPECT_EQ(page.NameAt(1), u"Ctrl+C");
    EXPECT_EQ(page.Actions(), (std::vector{Press(kH, 10), Release(kH, 0)}));
    EXPECT_EQ(page.Cycles(), 2);
    EXPECT_NE(page.CurrentNumber(), 3) << "a number of its own";
    EXPECT_TRUE(page.Modified());
    // Name, rows and cycles came in with one call, so a single undo takes the whole macro away and
    // leaves nothing more to undo.
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.MacroCount(), 1u);
    EXPECT_FALSE(page.CanUndo());
}

TEST(MacroPageTest, AnImportedMacroTakesThePlaceOfTheCurrentOnesRows) {
    CMacroPage page;
    page.Load({Macro(u"first", 3, {Press(kH, 10), Release(kH, 0)}), Macro(u"second", 7)});
    // Selects a row so that the check below can show the replacement clearing the selection, which
    // would otherwise point into rows of another macro.
    page.SelectRow(1);
    MacroRecord imported = Macro(u"from file", 42, {Press(kI, 34), Release(kI, 0), Press(kH, 0)});
    imported.cycles = 5;
    page.ReplaceCurrent(imported);
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(page.Actions(), (std::vector{Press(kI, 30), Release(kI, 0), Press(kH, 0)}))
        << "a file's 34 ms is the keyboard's 30";
    EXPECT_FALSE(page.SelectedRow().has_value());
    EXPECT_EQ(page.Cycles(), 5);
    const MacroRecord current = *page.CurrentMacro();
    EXPECT_EQ(MacroName(current), u"from file");
    // Keys refer to the macro by number, so the imported 42 is ignored and 3 stays.
    EXPECT_EQ(current.number, 3) << "the keys that play it keep playing it";

    page.ReplaceCurrent(Macro(u"", 0, {Press(kH, 0)}));
    EXPECT_EQ(page.NameAt(0), u"from file") << "a file without a name keeps the macro's";
    EXPECT_EQ(page.SavedList()[0].actionCount, 1);
    // The replacement touches the current macro only; the second one in the list keeps its number.
    EXPECT_EQ(page.SavedList()[1].number, 7);
}

// ---------------------------------------------------------------- the page's own history

// Where the page is: its list with the current page saved, the current macro and row.
struct PageView {
    // Taken through SavedList, so two views differ even when the only difference is an edit on the
    // current page.
    std::vector<MacroRecord> list;
    int current;
    std::optional<std::size_t> row;
    bool operator==(const PageView&) const = default;
};
PageView ViewOf(CMacroPage& page) {
    return {page.SavedList(), page.Current(), page.SelectedRow()};
}

// One thing a person does on the page, chosen by `random`: edits of every kind and moves
// between macros and rows, which are no edits.
void RandomPageAction(CMacroPage& page, std::mt19937& random, std::uint64_t& clock) {
    // Gives 0 to count - 1, so count must be at least 1; the callers below use std::max where a
    // list may be empty. The standard does not fix which numbers the distribution yields, so a
    // seed repeats a run only with the same standard library.
    const auto pick = [&random](int count) {
        return std::uniform_int_distribution<int>(0, count - 1)(random);
    };
    const auto rows = static_cast<int>(page.Actions().size());
    // With no rows this still gives 0, so the row edits below are also tried on an empty macro,
    // where the page has to ignore them.
    const auto row = [&] { return static_cast<std::size_t>(pick(std::max(rows, 1))); };
    switch (pick(13)) {
    case 0:
        page.Add(u"Macro");
        break;
    case 1:
        page.Rename(std::u16string(1 + static_cast<std::size_t>(pick(3)), u'n'));
        break;
    case 2:
        page.DeleteCurrent();
        break;
    case 3:
        // The range goes past both ends of what cycles may be, 1 to 255, so the correction is part
        // of the history too.
        page.SetCycles(static_cast<std::uint32_t>(pick(300)));
        break;
    case 4:
        page.SelectRow(row());
        page.DeleteSelectedRow();
        break;
    case 5:
        // Clearing is held back to one time in four so that the macros have a chance to grow rows
        // for the other edits.
        if (pick(4) == 0) {
            page.ClearRows();
        }
        break;
    case 6:
        page.SelectRow(row());
        // Covers the values 0 to 3 of Move; a further one would need a larger count here.
        page.MoveSelectedRow(static_cast<CMacroPage::Move>(pick(4)));
        break;
    case 7:
        page.SetDelay(row(), static_cast<std::uint32_t>(pick(5) * 10));
        break;
    case 8:
        page.SetKey(row(), pick(2) == 0 ? kH : kI);
        // The row is drawn anew, so key and direction may be changed in two different rows.
        page.SetDirection(row(), static_cast<std::uint16_t>(pick(2)));
        break;
    case 9: {
        // Half the time, if there are rows, the recording goes in after a selected one; otherwise
        // it starts with no selection.
        page.SelectRow(rows > 0 && pick(2) == 0 ? std::optional(row()) : std::nullopt);
        page.StartRecording(clock, pick(2) == 0);
        for (int event = pick(4) + 1; event > 0; --event) {
            // The clock is the caller's and only moves forward, by 0 to 190 ms, so event times do
            // not run backwards from one recording to the next.
            clock += 10 * static_cast<std::uint64_t>(pick(20));
            page.RecordEvent(pick(2) == 0 ? kH : kLeftWin, pick(2) == 0, clock);
        }
        page.StopRecording();
        break;
    }
    case 10:
        page.ReplaceCurrent(Macro(pick(2) == 0 ? u"" : u"imported", 99, {Press(kI, 30)}));
        break;
    case 11:
        page.SelectMacro(pick(static_cast<int>(std::max<std::size_t>(page.MacroCount(), 1))));
        break;
    default:
        page.SelectRow(rows > 0 ? std::optional(row()) : std::nullopt);
        break;
    }
}

// Undone to the start, the page is as loaded; redone to the end, as it was left; and the
// way back passes through the same places as the way there.
TEST(MacroPageHistoryTest, RandomEditsUndoToTheLoadedListAndRedoToTheEnd) {
    // Fixed seeds keep the runs repeatable, and the trace names the seed in a failure message.
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        CMacroPage page;
        page.Load({Macro(u"a", 1, {Press(kH, 10), Release(kH, 20)}), Macro(u"b", 2)});
        // Read back from the page rather than kept from the input, so any change Load itself makes
        // to the records does not count as a difference.
        const std::vector<MacroRecord> loaded = page.SavedList();
        std::mt19937 random(seed);
        std::uint64_t clock = 0;
        for (int action = 0; action < 90; ++action) {
            RandomPageAction(page, random, clock);
        }
        // Taken before the first undo, with the current macro and row as the last actions left
        // them; the final redo has to bring back those as well as the list.
        const PageView end = ViewOf(page);

        std::vector<PageView> wayBack;
        while (page.Undo()) {
            wayBack.push_back(ViewOf(page));
            // Checks the limit on the history and also ends the loop if Undo kept answering true.
            ASSERT_LE(wayBack.size(), CMacroPage::kMaxUndoSteps);
        }
        // Makes sure the random actions produced a real history. It also keeps the size() - 1
        // below from wrapping round on an empty list.
        ASSERT_GT(wayBack.size(), 20u);
        EXPECT_EQ(page.SavedList(), loaded);

        // The page already stands at the last view, so redoing starts from the one before it. With
        // three views the loop checks index 1 and then 0; one more redo leads to the end.
        for (std::size_t step = wayBack.size() - 1; step-- > 0;) {
            ASSERT_TRUE(page.Redo());
            EXPECT_EQ(ViewOf(page), wayBack[step]) << "step " << step;
        }
        ASSERT_TRUE(page.Redo());
        EXPECT_FALSE(page.CanRedo());
        EXPECT_EQ(ViewOf(page), end);
    }
}

// Typing a name or a cycles value and one recording are one step each; a change that
// changed nothing is none; an undo goes back to the macro the edit was made in.
TEST(MacroPageHistoryTest, StepsMergeTypingAndRecordingAndUndoReturnsToTheEditedMacro) {
    CMacroPage page;
    page.Load({Macro(u"a", 1), Macro(u"b", 2)});
    // The two names typed in a row make one step, so its undo goes from XY straight back to a.
    page.Rename(u"X");
    page.Rename(u"XY");
    // The macro already has 1 cycle, so this changes nothing; the step for 12 goes back to 1.
    page.SetCycles(1);
    page.SetCycles(12);
    page.StartRecording(0, false);
    page.RecordEvent(kH, true, 5);
    page.RecordEvent(kH, false, 9);
    EXPECT_FALSE(page.CanUndo()) << "nothing is undone while recording";
    page.StopRecording();
    page.SelectRow(std::nullopt);
    page.DeleteSelectedRow(); // no row selected: no change
    // Moving to another macro is no edit and adds no step, but it gives the undo below a macro to
    // come back from.
    page.SelectMacro(1);

    // Takes back both recorded rows at once. The cycles and then the name follow, which makes
    // three steps in all.
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.Current(), 0) << "back in the macro that was recorded into";
    EXPECT_TRUE(page.Actions().empty());
    EXPECT_EQ(page.Cycles(), 12);
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.Cycles(), 1);
    EXPECT_EQ(page.NameAt(0), u"XY");
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.NameAt(0), u"a");
    EXPECT_FALSE(page.CanUndo());

    // Typing in one macro's name and then in another's, and two recordings in a row, are
    // a step each.
    page.Load({Macro(u"a", 1), Macro(u"b", 2)});
    page.Rename(u"X");
    // Changing macros ends the run of typing, so the next Rename starts a step of its own instead
    // of joining the first.
    page.SelectMacro(1);
    page.Rename(u"Y");
    for (const std::uint64_t start : {100u, 200u}) {
        page.StartRecording(start, false);
        page.RecordEvent(kH, true, start + 5);
        // Stopping closes the step. Without that boundary the two recordings, which add rows to
        // the same macro, could not be undone separately.
        page.StopRecording();
    }
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.Actions().size(), 1u) << "the second recording only";
    ASSERT_TRUE(page.Undo());
    EXPECT_TRUE(page.Actions().empty());
    // Steps are undone newest first: after the two recordings comes the name of the second macro,
    // and only then that of the first.
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.NameAt(1), u"b");
    EXPECT_EQ(page.NameAt(0), u"X") << "the first macro's name is a step of its own";
    ASSERT_TRUE(page.Undo());
    EXPECT_EQ(page.NameAt(0), u"a");
    EXPECT_FALSE(page.CanUndo());

    // A new edit drops what could be redone; a fresh Load forgets the history.
    page.Rename(u"Z");
    // The four steps just undone could have been redone until the rename.
    EXPECT_FALSE(page.CanRedo());
    // The rename to Z is still in the history here, so the check below shows that Load itself
    // empties it.
    page.Load({Macro(u"a", 1)});
    EXPECT_FALSE(page.CanUndo());
}

} // namespace
} // namespace tesselix
