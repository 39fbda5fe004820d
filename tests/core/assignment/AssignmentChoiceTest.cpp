// The rules of the key assignment dialog without the dialog: which page a record opens
// on, what the buttons and a captured key do to the mode, the record Apply composes, how
// it is written, and which key events are taken.

#include "core/assignment/AssignmentChoice.h"

#include "core/edit/KeyboardUseCases.h"
#include "tests/support/ScopedTexts.h"

#include <functional>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

// The index of the key under edit and the key code kA are both 30, but they are different things:
// one picks a record in a profile area, the other is a captured key. The tests rely on key 30's
// own code being 30, so that capturing kA there means "back to the default".
constexpr int kIndexA = 30;
constexpr KeyCode kA = 30;
constexpr KeyCode kB = 48;
constexpr KeyCode kVolumeUp = 304;
constexpr KeyCode kPrintScreen = 311;
constexpr KeyCode kLeftWin = 347;
// The second entry of the mouse list. Entry 0 is 369, as the case that switches to the mouse
// without picking an entry shows.
constexpr KeyCode kRightButton = 370;

// Returns a fresh choice by value, so no state leaks from one table row to the next. Open runs
// before anything else is asked of the choice.
CAssignmentChoice OpenedOn(const KeyRecord& record, int keyIndex = kIndexA,
                           bool macroEditorOnly = false) {
    CAssignmentChoice choice;
    choice.Open(keyIndex, record, macroEditorOnly);
    return choice;
}

// Default, disabled, key and text records share the single-key page. What tells them apart there
// is the mode, the captured key and the input, so the table checks all of them for each record.
TEST(AssignmentChoiceTest, ARecordOpensOnThePageOfItsKindWithItsValueSelected) {
    struct Case {
        KeyRecord record;
        AssignmentPage page;
        // Only a key record yields a captured key. The value 40 of the text record must not turn
        // up here as a key code.
        KeyCode captured;
        SingleKeyInput input;
    };
    const Case cases[] = {
        {{.kind = kKeyKindDefault}, AssignmentPage::SingleKey, kNoKey, SingleKeyInput::Keyboard},
        {{.kind = kKeyKindDisabled}, AssignmentPage::SingleKey, kNoKey, SingleKeyInput::Disabled},
        {{.kind = kKeyKindKey, .value = kB},
         AssignmentPage::SingleKey,
         kB,
         SingleKeyInput::Keyboard},
        {{.kind = kKeyKindKey, .value = kRightButton},
         AssignmentPage::SingleKey,
         kRightButton,
         SingleKeyInput::Mouse},
        {{.kind = kKeyKindText, .value = 40},
         AssignmentPage::SingleKey,
         kNoKey,
         SingleKeyInput::Keyboard},
        {{.kind = kKeyKindMacro, .value = 3},
         AssignmentPage::Macro,
         kNoKey,
         SingleKeyInput::Keyboard},
        {{.kind = kKeyKindMultimedia, .value = 5},
         AssignmentPage::Multimedia,
         kNoKey,
         SingleKeyInput::Keyboard},
        {{.kind = kKeyKindFunction, .value = 10},
         AssignmentPage::Function,
         kNoKey,
         SingleKeyInput::Keyboard},
    };
    for (const auto& c : cases) {
        const CAssignmentChoice choice = OpenedOn(c.record);
        EXPECT_EQ(choice.Page(), c.page) << c.record.kind;
        // The mode keeps the record's own kind even where several kinds share a page. A text
        // record stays in text mode until a button changes it.
        EXPECT_EQ(choice.Mode(), c.record.kind);
        EXPECT_EQ(choice.CapturedKey(), c.captured) << c.record.kind;
        EXPECT_EQ(choice.Input(), c.input) << c.record.kind;
    }
    EXPECT_EQ(OpenedOn({.kind = kKeyKindKey, .value = kRightButton}).MouseEntry(), 1);
    EXPECT_EQ(OpenedOn({.kind = kKeyKindMultimedia, .value = 5}).MultimediaEntry(), 5);
    // A value outside the list falls back to entry 0 instead of being kept: multimedia 18 is
    // refused here, while 17 is selected and composed in the next test.
    EXPECT_EQ(OpenedOn({.kind = kKeyKindMultimedia, .value = 18}).MultimediaEntry(), 0);
    EXPECT_EQ(OpenedOn({.kind = kKeyKindFunction, .value = 10}).FunctionEntry(), 10);
    EXPECT_EQ(OpenedOn({.kind = kKeyKindFunction, .value = 99}).FunctionEntry(), 0);
}

TEST(AssignmentChoiceTest, ApplyComposesTheRecordOfThePage) {
    // The choice does not hold the macro list, so Compose is handed its state. On the macro page
    // the selected number goes to value and the cycles to aux, here 7 and 3.
    const MacroChoice macros{.listEmpty = false, .selectedNumber = 7, .cycles = 3};
    struct Case {
        const char* what;
        KeyRecord opened;
        std::function<void(CAssignmentChoice&)> act;
        // The index matters to Compose twice: it decides which captured key counts as the key's
        // own, and whether a G code goes into aux.
        int keyIndex;
        KeyRecord expected;
    };
    // For key and disabled records of this key, aux carries the G code. A macro record uses aux
    // for its cycles instead, so the macro case on the same key expects 3 there and no G code.
    const int g2A = GKeyIndex(1, GKeyBank::A);
    // The first two rows fix what composes the default record: capturing the key's own code and
    // capturing nothing. The second also shows that kNoKey wipes the B the record was opened with.
    const Case cases[] = {
        {"A captured while editing A", {}, [](auto& c) { c.TakeKey(kA); }, kIndexA, {}},
        {"nothing captured",
         {.kind = kKeyKindKey, .value = kB},
         [](auto& c) { c.TakeKey(kNoKey); },
         kIndexA,
         {}},
        {"B captured while editing A",
         {},
         [](auto& c) { c.TakeKey(kB); },
         kIndexA,
         {.kind = kKeyKindKey, .value = kB}},
        {"B on a G key keeps its G code",
         {},
         [](auto& c) { c.TakeKey(kB); },
         g2A,
         {.kind = kKeyKindKey, .aux = GCodeOf(g2A), .value = kB}},
        {"mouse wheel down",
         {},
         [](auto& c) {
             c.ChooseInput(SingleKeyInput::Mouse);
             // Entry 4 gives 354 although entry 0 gives 369, so a mouse code cannot be worked out
             // by adding the entry to the first code.
             c.SelectMouseEntry(4);
         },
         kIndexA,
         {.kind = kKeyKindKey, .value = 354}},
        {"a captured key is not the mouse's",
         {.kind = kKeyKindKey, .value = kB},
         [](auto& c) { c.ChooseInput(SingleKeyInput::Mouse); },
         kIndexA,
         {.kind = kKeyKindKey, .value = 369}},
        {"disabled stays disabled",
         {.kind = kKeyKindDisabled},
         [](auto&) {},
         kIndexA,
         {.kind = kKeyKindDisabled}},
        {"Disabled chosen for a key that types B",
         {.kind = kKeyKindKey, .value = kB},
         [](auto& c) { c.ChooseInput(SingleKeyInput::Disabled); },
         g2A,
         {.kind = kKeyKindDisabled, .aux = GCodeOf(g2A)}},
        {"a disabled key given a key again",
         {.kind = kKeyKindDisabled},
         [](auto& c) {
             // Leaving Disabled comes first, then the key is captured; the composed record is then
             // a plain key record with nothing left of the disabled state.
             c.ChooseInput(SingleKeyInput::Keyboard);
             c.TakeKey(kB);
         },
         kIndexA,
         {.kind = kKeyKindKey, .value = kB}},
        {"Clear on a disabled key",
         {.kind = kKeyKindDisabled},
         [](auto& c) { c.Clear(); },
         kIndexA,
         {}},
        {"a text key loses its text offset",
         {.kind = kKeyKindText, .value = 40},
         [](auto&) {},
         kIndexA,
         {.kind = kKeyKindText}},
        {"macro with cycles",
         {},
         [](auto& c) { c.ChoosePage(AssignmentPage::Macro); },
         g2A,
         {.kind = kKeyKindMacro, .aux = 3, .value = 7}},
        {"multimedia",
         {},
         [](auto& c) {
             c.ChoosePage(AssignmentPage::Multimedia);
             c.SelectMultimediaEntry(17);
         },
         kIndexA,
         {.kind = kKeyKindMultimedia, .value = 17}},
        {"function",
         {},
         [](auto& c) {
             c.ChoosePage(AssignmentPage::Function);
             c.SelectFunctionEntry(4);
             // A refused entry leaves the earlier selection alone, so 4 is still what gets
             // composed.
             c.SelectFunctionEntry(11); // no such entry
         },
         kIndexA,
         {.kind = kKeyKindFunction, .value = 4}},
        {"Clear on the multimedia page",
         {.kind = kKeyKindMultimedia, .value = 3},
         [](auto& c) { c.Clear(); },
         kIndexA,
         {}},
        {"Clear forgets the captured key",
         {.kind = kKeyKindKey, .value = kB},
         [](auto& c) {
             c.Clear();
             // Going back to the keyboard input would bring B into the record again if Clear had
             // only changed the mode. The default record expected here proves that the captured
             // key itself is gone.
             c.ChooseInput(SingleKeyInput::Keyboard);
         },
         kIndexA,
         {}},
    };
    for (const auto& c : cases) {
        CAssignmentChoice choice = OpenedOn(c.opened, c.keyIndex);
        c.act(choice);
        // Compares whole records, so a stray aux or value left over from the opened record fails
        // the case too.
        EXPECT_EQ(choice.Compose(macros), c.expected) << c.what;
    }
    CAssignmentChoice macro = OpenedOn({});
    macro.ChoosePage(AssignmentPage::Macro);
    // With no macro to point at, the macro page composes the default record rather than a macro
    // record with number 0.
    EXPECT_EQ(macro.Compose(MacroChoice{}), KeyRecord{}) << "an empty macro list";
}

// The returned bool reports a change of mode, not of page, which is why the text record further
// down answers differently from the key record.
TEST(AssignmentChoiceTest, PageButtonsSayWhetherTheyChangedSomething) {
    CAssignmentChoice choice = OpenedOn({.kind = kKeyKindKey, .value = kB});
    EXPECT_FALSE(choice.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_EQ(choice.Mode(), kKeyKindKey);
    EXPECT_TRUE(choice.ChoosePage(AssignmentPage::Multimedia));
    EXPECT_TRUE(choice.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_EQ(choice.CapturedKey(), kB) << "the captured key survives a page switch";

    CAssignmentChoice defaultKey = OpenedOn({});
    EXPECT_FALSE(defaultKey.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_FALSE(defaultKey.Clear()) << "already the default";

    // Disabled is one of the single-key page's own choices.
    CAssignmentChoice disabled = OpenedOn({.kind = kKeyKindDisabled});
    EXPECT_FALSE(disabled.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_EQ(disabled.Mode(), kKeyKindDisabled);
    // Clear has to move the mode and the input together; otherwise the page would still show
    // Disabled for a key that is back to its default.
    EXPECT_TRUE(disabled.Clear());
    EXPECT_EQ(disabled.Mode(), kKeyKindDefault);
    EXPECT_EQ(disabled.Input(), SingleKeyInput::Keyboard);

    CAssignmentChoice text = OpenedOn({.kind = kKeyKindText, .value = 40});
    // The page is the single-key one before and after, yet this counts as a change because the
    // mode goes from text to key.
    EXPECT_TRUE(text.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_EQ(text.Mode(), kKeyKindKey);

    // With the macro-editor flag set, the record's kind does not choose the page: a key record
    // opens on the macro page, and both the page button and Clear are refused.
    CAssignmentChoice editor = OpenedOn({.kind = kKeyKindKey, .value = kB}, 264, true);
    EXPECT_EQ(editor.Page(), AssignmentPage::Macro);
    EXPECT_FALSE(editor.ChoosePage(AssignmentPage::SingleKey));
    EXPECT_FALSE(editor.Clear());
    EXPECT_EQ(editor.Page(), AssignmentPage::Macro);
}

// The classification depends on its four arguments alone, so no choice is opened here. Swallow
// keeps the event from going further without capturing it; PassOn lets it through.
TEST(AssignmentChoiceTest, KeyEventsAreTakenSwallowedOrPassedOn) {
    using enum CaptureAction;
    constexpr auto kKeyboard = SingleKeyInput::Keyboard;
    constexpr auto kMouse = SingleKeyInput::Mouse;
    struct Case {
        KeyCode key;
        bool press;
        bool autoRepeat;
        SingleKeyInput input;
        CaptureAction expected;
    };
    // Ordinary keys are taken on a first press with the keyboard input chosen; releases, repeats
    // and the other inputs swallow them. Print Screen is taken on its release as well. Volume Up
    // and kNoKey are passed on, for Volume Up even while the mouse input is chosen.
    const Case cases[] = {
        {kB, true, false, kKeyboard, Take},
        {kB, false, false, kKeyboard, Swallow},
        {kB, true, true, kKeyboard, Swallow},
        {kB, true, false, kMouse, Swallow},
        {kB, true, false, SingleKeyInput::Disabled, Swallow},
        {kLeftWin, true, false, kKeyboard, Take},
        {kLeftWin, true, false, kMouse, Swallow},
        {kPrintScreen, false, false, kKeyboard, Take},
        {kPrintScreen, true, false, kKeyboard, Take},
        {kVolumeUp, true, false, kKeyboard, PassOn},
        {kVolumeUp, true, false, kMouse, PassOn},
        {kNoKey, true, false, kKeyboard, PassOn},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyCaptureEvent(c.key, c.press, c.autoRepeat, c.input), c.expected)
            << c.key << " press " << c.press << " repeat " << c.autoRepeat;
    }
}

TEST(AssignmentChoiceTest, WritingKeepsTheMarkAndDropsTheText) {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>();
    // A reference into the image, so it sees what the write does. It dangles once the image is
    // reset at the end and must not be read after that.
    KeyRecord& record = configuration.image->areas[1][kIndexA];
    // Each field gets a value of its own, so the comparison after the write shows which ones were
    // replaced and which were kept.
    record = KeyRecord{.kind = kKeyKindText, .aux = 9, .value = 4, .mark = 1, .reserved = 77};
    const std::size_t entry = CKeyTextTable::EntryOf(1, kIndexA);
    configuration.texts.Set(entry, u"hello");
    // The same key in another profile has a text too, which would be lost if the write cleared by
    // key index alone.
    configuration.texts.Set(CKeyTextTable::EntryOf(0, kIndexA), u"other profile");
    const std::uint32_t otherBytes =
        configuration.texts.At(CKeyTextTable::EntryOf(0, kIndexA)).sizeBytes;

    ASSERT_TRUE(WriteComposedRecord(configuration, 1, kIndexA,
                                    {.kind = kKeyKindKey, .aux = 0, .value = kB, .mark = 0}));
    // kind, aux and value come from the composed record. The stored mark 1 wins over the composed
    // 0, and reserved keeps its 77.
    EXPECT_EQ(record,
              (KeyRecord{.kind = kKeyKindKey, .aux = 0, .value = kB, .mark = 1, .reserved = 77}));
    EXPECT_EQ(configuration.texts.At(entry).sizeBytes, 0u);
    // The total equals the other profile's bytes: the dropped text is no longer counted and the
    // other one is untouched.
    EXPECT_EQ(configuration.texts.TotalBytes(), otherBytes);

    // An area or key index out of range, or a configuration without an image, is answered with
    // false instead of a write.
    EXPECT_FALSE(WriteComposedRecord(configuration, 4, kIndexA, {}));
    EXPECT_FALSE(WriteComposedRecord(configuration, 0, 512, {}));
    configuration.image.reset();
    EXPECT_FALSE(WriteComposedRecord(configuration, 0, kIndexA, {}));
}

} // namespace
} // namespace tesselix

namespace tesselix {
namespace {

// This reopens the same unnamed namespace within one translation unit, so OpenedOn, kA and kB from
// above are visible here.
constexpr KeyCode kLeftCtrl = 29;
constexpr KeyCode kLeftShift = 42;
constexpr KeyCode kC = 46;

TEST(AssignmentChoiceTest, AKeyTakenWithModifiersHeldIsACombinationThatAMacroCanSend) {
    // Has to outlive the name checks below, which compare against the English words for the
    // modifiers.
    const test::ScopedTexts english(test::ProgramLanguageFolder());
    CAssignmentChoice choice = OpenedOn({});
    // Ctrl and Shift are taken as they come (either may be what the person wants), then C.
    for (const KeyCode key : {kLeftCtrl, kLeftShift, kC}) {
        // NoteKeyEvent tracks what is held down and TakeKey captures. Each press is noted before
        // it is taken, so by the time C is taken both modifiers are known to be held.
        choice.NoteKeyEvent(key, true);
        choice.TakeKey(key);
    }
    EXPECT_EQ(choice.CapturedKey(), kC) << "a key record holds one key";
    ASSERT_TRUE(choice.Combination().has_value());
    EXPECT_EQ(*choice.Combination(), (KeyCombination{{kLeftCtrl, kLeftShift}, kC}));
    EXPECT_EQ(CombinationName(*choice.Combination()), "Ctrl+Shift+C");

    const MacroRecord macro = CombinationMacro(*choice.Combination());
    EXPECT_EQ(MacroName(macro), u"Ctrl+Shift+C");
    EXPECT_EQ(macro.cycles, 1);
    // The record stores its rows in a fixed array, of which only the first actionCount are in use;
    // the rest is left out of the comparison.
    const std::vector<MacroAction> rows(macro.actions.begin(),
                                        macro.actions.begin() + macro.actionCount);
    // Modifiers go down in the order they were held and come up in reverse, around the press and
    // release of C. A delay is the wait after its row, so the last row has 0 and the whole macro
    // takes 5 x 10 = 50 ms.
    EXPECT_EQ(rows, (std::vector<MacroAction>{
                        {.delay = 10, .keyCode = kLeftCtrl, .kind = kMacroKeyPressed},
                        {.delay = 10, .keyCode = kLeftShift, .kind = kMacroKeyPressed},
                        {.delay = 10, .keyCode = kC, .kind = kMacroKeyPressed},
                        {.delay = 10, .keyCode = kC, .kind = kMacroKeyReleased},
                        {.delay = 10, .keyCode = kLeftShift, .kind = kMacroKeyReleased},
                        {.delay = 0, .keyCode = kLeftCtrl, .kind = kMacroKeyReleased},
                    }));

    // Released, the modifiers no longer count; a modifier alone is no combination.
    choice.NoteKeyEvent(kC, false);
    choice.NoteKeyEvent(kLeftShift, false);
    choice.NoteKeyEvent(kLeftCtrl, false);
    choice.NoteKeyEvent(kB, true);
    choice.TakeKey(kB);
    EXPECT_FALSE(choice.Combination().has_value());
    // B is still noted as held from the step above. It is no modifier, so it must not show up in
    // the combination of Shift and A that follows.
    choice.NoteKeyEvent(kLeftShift, true);
    choice.TakeKey(kLeftShift);
    EXPECT_FALSE(choice.Combination().has_value());
    choice.NoteKeyEvent(kA, true);
    choice.TakeKey(kA);
    EXPECT_EQ(choice.Combination(), (KeyCombination{{kLeftShift}, kA}));
    // Neither Shift nor A has been released at this point, so it is Open itself that has to drop
    // the combination.
    choice.Open(kIndexA, {}, false);
    EXPECT_FALSE(choice.Combination().has_value()) << "a new opening starts afresh";
}

// TakeMultimediaKey does in one call what the page button and the list selection do in two: it
// switches the page and selects the entry whose key code matches.
TEST(AssignmentChoiceTest, AMultimediaKeyPressedIntoTheFieldChoosesItsEntry) {
    CAssignmentChoice choice = OpenedOn({});
    ASSERT_TRUE(choice.TakeMultimediaKey(kVolumeUp));
    EXPECT_EQ(choice.Page(), AssignmentPage::Multimedia);
    EXPECT_EQ(MultimediaChoiceKeyCode(choice.MultimediaEntry()), kVolumeUp);
    // An empty MacroChoice is enough here, because the macro state has no part in composing a
    // multimedia record.
    EXPECT_EQ(choice.Compose({}).kind, kKeyKindMultimedia);
    EXPECT_FALSE(choice.TakeMultimediaKey(kB)) << "not a multimedia key";
    CAssignmentChoice editor = OpenedOn({}, kIndexA, true);
    EXPECT_FALSE(editor.TakeMultimediaKey(kVolumeUp)) << "the macro editor keeps its page";
}

} // namespace
} // namespace tesselix
