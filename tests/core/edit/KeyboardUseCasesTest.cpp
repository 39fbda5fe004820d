// The keyboard's use cases against a keyboard that is only its memory: Apply puts the
// person's edits over what another program wrote, writes only what differs, refuses what
// it cannot encode, and keeps the edits when a write fails; two programs editing one
// keyboard in a seeded random order lose nothing.

#include "core/edit/KeyboardUseCases.h"

#include "core/base/Locks.h"
#include "core/base/UserPrompt.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ProfileFile.h"
#include "tests/support/MemoryKeyboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace tesselix {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Eq;
using ::testing::IsEmpty;

// The keys that have a slot in the default key map and can be sent by another key.
std::vector<int> KeysOnKeyboard() {
    // A set, because several slots may lead to one key, and because it sorts: the list comes out
    // in ascending key index, the same on each run, which the fixture's named keys and the seeded
    // random picks rely on.
    std::set<int> keys;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const KeyCode code = KeyCodeFromDeviceEntry(KeyMapEntryAt(BuiltInDefaultKeyMap(), slot));
        const int index = KeyIndexOf(code);
        // Index 0 is passed over, and so are the G keys, whose records are composed differently: a
        // G key's code goes into the record beside the function. The last condition leaves out
        // keys whose device function is of another kind than keyboard.
        if (index != 0 && !IsGKeyIndex(index) &&
            DeviceFunctionOfKey(code).kind == kDeviceKindKeyboard) {
            keys.insert(index);
        }
    }
    return {keys.begin(), keys.end()};
}

// The braces zero the whole record first, so what is not set here is zero. actionCount has to
// match the number of actions filled in below it.
MacroRecord Macro(std::uint16_t number, std::u16string_view name) {
    MacroRecord macro{};
    macro.number = number;
    macro.cycles = 1;
    macro.actionCount = 2;
    macro.actions[0] = {10, 30, 1};
    macro.actions[1] = {10, 30, 0};
    SetMacroName(macro, name);
    return macro;
}

// One program's copy of the keyboard and its use cases.
struct Program {
    // Use cases are built from the still empty layout, which the body then fills. That has to
    // happen before Reload, and the default image has to exist before a test reads or writes a
    // record through configuration.image.
    explicit Program(test::CMemoryKeyboard& keyboard)
        : useCases(configuration, keyboard, prompt, layout) {
        layout.SetDefaultKeyMap(keyboard.defaultKeyMap);
        layout.SetMacroCapacity(test::CMemoryKeyboard::kMacroCapacity);
        CreateDefaultImage(configuration);
        const auto loaded = useCases.Reload(false);
        // EXPECT rather than ASSERT, since a fatal assertion returns from its function and cannot
        // be used in a constructor. After a failed load the test therefore runs on.
        EXPECT_EQ(loaded.result, kResultSuccess);
    }

    // Changes only this program's copy; the keyboard learns of it at the next Apply. The ASSERT
    // leaves Assign alone, not the test that called it.
    void Assign(int profile, int keyIndex, const KeyFunction& function) {
        ASSERT_TRUE(WriteComposedRecord(configuration, profile, keyIndex,
                                        ComposeKeyRecord(keyIndex, function)));
    }
    // Profiles count from 0 here, while the reports name them from 1. The reference points into
    // the live image, so read it after the Apply or Reload whose effect is being checked.
    const KeyRecord& Record(int profile, int keyIndex) const {
        return configuration.image
            ->areas[static_cast<std::size_t>(profile)][static_cast<std::size_t>(keyIndex)];
    }

    // Members are constructed in the order declared, so configuration, prompt and layout have to
    // stay above useCases, which is given all three.
    Configuration configuration;
    CScriptedPrompt prompt;
    CKeyboardLayout layout;
    CKeyboardUseCases useCases;
};

// Takes a key index but stores a key code, so tests compare a record's value with
// KeyCodeOf(index), not with the index itself.
KeyFunction KeyTo(int keyIndex) {
    return {kKeyKindKey, KeyCodeOf(keyIndex), 0};
}

// Decodes the keyboard's own memory, without going through either program's copy, so a check
// against it shows what was really written.
KeyboardAssignments Held(const test::CMemoryKeyboard& keyboard) {
    KeyboardMemory memory{keyboard.keyMaps, keyboard.macroArea};
    // A macro area shorter than two bytes, or one that does not begin with 0xAA 0x55, is decoded
    // as empty. The size is tested first so that the two reads stay in range. Only the local copy
    // is cleared, never the keyboard's.
    if (memory.macroArea.size() < 2 || memory.macroArea[0] != 0xAA || memory.macroArea[1] != 0x55) {
        memory.macroArea.clear();
    }
    return DecodeKeyboardMemory(memory, keyboard.defaultKeyMap);
}

class KeyboardUseCasesTest : public ::testing::Test {
protected:
    // Has to be declared before the four keys below, which are initialized from it. They are four
    // different keys, in ascending index order.
    const std::vector<int> keys_ = KeysOnKeyboard();
    const int a_ = keys_.at(0);
    const int b_ = keys_.at(1);
    const int c_ = keys_.at(2);
    const int d_ = keys_.at(3);
    test::CMemoryKeyboard keyboard_;
};

TEST_F(KeyboardUseCasesTest, AnotherProgramsChangeToAnotherKeySurvivesApply) {
    // Both programs load before either one edits, so the window's copy is out of date by the time
    // it applies. Constructing the window after the other program's Apply would leave nothing to
    // merge.
    Program window(keyboard_);
    Program ctl(keyboard_);
    ctl.Assign(0, a_, KeyTo(d_));
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());

    window.Assign(0, c_, KeyTo(d_));
    const ApplyReport report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    EXPECT_THAT(report.overwritten, IsEmpty());
    EXPECT_TRUE(report.keyboardChanged);
    const KeyboardAssignments held = Held(keyboard_);
    EXPECT_EQ(held.areas[0][static_cast<std::size_t>(a_)].value, KeyCodeOf(d_))
        << "the other program's key stays";
    EXPECT_EQ(held.areas[0][static_cast<std::size_t>(c_)].value, KeyCodeOf(d_));
    EXPECT_EQ(window.Record(0, a_).value, KeyCodeOf(d_)) << "the window now shows it";
}

TEST_F(KeyboardUseCasesTest, APersonsEditWinsOverAnotherProgramsAndIsReported) {
    Program window(keyboard_);
    Program ctl(keyboard_);
    ctl.Assign(1, a_, KeyTo(b_));
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());
    window.Assign(1, a_, KeyTo(c_));
    const ApplyReport report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    // The key is reported because three values differ: the window loaded the default, the keyboard
    // now holds b_, and the window asks for c_.
    EXPECT_THAT(report.overwritten, ElementsAre(ProfileKey{1, a_}));
    EXPECT_EQ(Held(keyboard_).areas[1][static_cast<std::size_t>(a_)].value, KeyCodeOf(c_));
    // Profile index 1 is told to the person as profile 2.
    EXPECT_EQ(DescribeProfileKeys(report.overwritten, 0), "profile 2: " + KeyIndexName(a_));
}

TEST_F(KeyboardUseCasesTest, OnlyThePartsThatDifferAreWrittenAndReadBack) {
    Program window(keyboard_);
    ApplyReport report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    EXPECT_THAT(keyboard_.writes, IsEmpty()) << "nothing edited, nothing sent";

    window.Assign(2, a_, KeyTo(b_));
    report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    EXPECT_THAT(report.written, ElementsAre("profile 3 key map"));
    // Each accepts any number of writes of this map, and an empty list too; that the map was
    // written at all is shown by report.written above.
    EXPECT_THAT(keyboard_.writes, Each(Eq("WriteKeyMap(2)"))) << "no macro area, no other map";
}

TEST_F(KeyboardUseCasesTest, MacrosOfAnotherProgramSurviveUnlessThePersonChangedMacrosToo) {
    Program window(keyboard_);
    Program ctl(keyboard_);
    ApplyEditedMacroList(ctl.configuration, std::vector{Macro(1, u"Theirs")}, {});
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());

    window.Assign(0, a_, KeyTo(b_));
    ApplyReport report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    // The window changed a key but not its macro list, so it takes over the keyboard's list and
    // has nothing of its own to put over it.
    EXPECT_FALSE(report.macrosOverwritten);
    ASSERT_EQ(Held(keyboard_).macros.size(), 1u) << "an imported macro is not lost";

    ctl.useCases.Reload(false);
    ApplyEditedMacroList(ctl.configuration, std::vector{Macro(1, u"Theirs"), Macro(2, u"More")},
                         {});
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());
    ApplyEditedMacroList(window.configuration, std::vector{Macro(1, u"Mine")}, {});
    report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    EXPECT_TRUE(report.macrosOverwritten) << "both changed the list: the person's wins, said";
    const KeyboardAssignments held = Held(keyboard_);
    // The list is settled as a whole, not macro by macro: the keyboard held Theirs and More, the
    // window asked for Mine, and Mine alone is left.
    ASSERT_EQ(held.macros.size(), 1u);
    EXPECT_EQ(MacroName(held.macros[0]), u"Mine");
}

// The window numbers its macros as it made them (2 and 3 after macro 1 was deleted); the
// keyboard, and a program that read it, by place (1 and 2). A key either of them gave a
// macro keeps playing the macro it was given.
TEST_F(KeyboardUseCasesTest, KeysKeepTheirMacrosWhereTheCopiesNumberThemApart) {
    Program window(keyboard_);
    ApplyEditedMacroList(window.configuration, std::vector{Macro(2, u"Two"), Macro(3, u"Three")},
                         {});
    window.Assign(0, b_, {kKeyKindMacro, 3, 1});
    ASSERT_TRUE(window.useCases.Apply().Succeeded());
    // Constructed only after the window's Apply, so it loads the two macros under the keyboard's
    // numbers: Two is 1 and Three is 2.
    Program ctl(keyboard_);
    ctl.Assign(0, a_, {kKeyKindMacro, 2, 1}); // the second macro, in the keyboard's numbering
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());

    window.Assign(0, c_, {kKeyKindMacro, 2, 1});
    ASSERT_TRUE(window.useCases.Apply().Succeeded());
    const KeyboardAssignments held = Held(keyboard_);
    ASSERT_EQ(held.macros.size(), 2u);
    // All three keys are compared in the keyboard's numbering. The other program gave a_ macro 2,
    // which stays 2; the window's 3 on b_ becomes 2, and its 2 on c_ becomes 1. Read back into the
    // window, a_ turns from 2 into 3.
    EXPECT_EQ(held.areas[0][static_cast<std::size_t>(a_)].value, 2u) << "the other's key";
    EXPECT_EQ(held.areas[0][static_cast<std::size_t>(b_)].value, 2u);
    EXPECT_EQ(held.areas[0][static_cast<std::size_t>(c_)].value, 1u);
    EXPECT_EQ(window.Record(0, a_).value, 3u) << "shown in the window's own numbering";
}

TEST_F(KeyboardUseCasesTest, NothingIsWrittenFromALayoutThatWasNeverRead) {
    Program window(keyboard_);
    window.Assign(0, a_, KeyTo(b_));
    for (const auto missing :
         {CKeyboardLayout::Missing::DefaultKeyMap, CKeyboardLayout::Missing::MacroCapacity}) {
        // A layout of its own in each round. In the first round nothing is set, and the default
        // key map is the part reported; in the second only the macro capacity is lacking, so that
        // one is named.
        CKeyboardLayout layout;
        if (missing == CKeyboardLayout::Missing::MacroCapacity) {
            layout.SetDefaultKeyMap(keyboard_.defaultKeyMap);
        }
        CKeyboardUseCases useCases(window.configuration, keyboard_, window.prompt, layout);
        useCases.TakeBase();
        const ApplyReport report = useCases.Apply();
        EXPECT_EQ(report.result, kResultLayoutUnknown);
        EXPECT_EQ(report.missing, missing);
    }
    EXPECT_THAT(keyboard_.writes, IsEmpty());
}

TEST_F(KeyboardUseCasesTest, AFailedWriteKeepsTheEditsForTheNextApply) {
    Program window(keyboard_);
    window.Assign(0, a_, KeyTo(b_));
    window.Assign(1, a_, KeyTo(c_));
    keyboard_.failWrites = 1;
    keyboard_.failWith = kResultKeyboardBusy;
    ApplyEditedMacroList(window.configuration, std::vector{Macro(1, u"M")}, {});
    ApplyReport report = window.useCases.Apply();
    EXPECT_EQ(report.result, kResultKeyboardBusy);
    EXPECT_EQ(window.Record(0, a_).value, KeyCodeOf(b_)) << "the edit is still there";

    // The edits are not made again before this second Apply: whatever it writes has to come from
    // what the failed one left in the copy.
    keyboard_.failWrites = 0;
    report = window.useCases.Apply();
    ASSERT_TRUE(report.Succeeded());
    // ElementsAre checks the order too: the macro area goes first, then the key maps by profile.
    // Profile 3 was not edited and must not appear.
    EXPECT_THAT(report.written,
                ElementsAre("macro area", "profile 1 key map", "profile 2 key map"));
    const KeyboardAssignments held = Held(keyboard_);
    EXPECT_EQ(held.areas[1][static_cast<std::size_t>(a_)].value, KeyCodeOf(c_));
    EXPECT_EQ(held.macros.size(), 1u);
}

TEST_F(KeyboardUseCasesTest, AReadBackThatDiffersIsAFailure) {
    Program window(keyboard_);
    window.Assign(0, a_, KeyTo(b_));
    // Here no write reports an error; the keyboard just goes on holding its old maps. Only the
    // comparison after reading back can notice that.
    keyboard_.keepOldKeyMaps = true;
    EXPECT_EQ(window.useCases.Apply().result, kResultWriteNotVerified);
    EXPECT_EQ(window.Record(0, a_).value, KeyCodeOf(b_)) << "still unapplied";
}

TEST_F(KeyboardUseCasesTest, AReloadKeepsUnappliedEditsOnTopOfWhatTheKeyboardHolds) {
    Program window(keyboard_);
    Program ctl(keyboard_);
    window.Assign(0, a_, KeyTo(b_));
    ctl.Assign(0, a_, KeyTo(c_));
    ctl.Assign(0, b_, KeyTo(c_));
    ASSERT_TRUE(ctl.useCases.Apply().Succeeded());

    const auto reload = window.useCases.Reload(true);
    EXPECT_TRUE(reload.keyboardChanged);
    // Both programs changed a_, so it is listed. Only the other one changed b_, so that key is
    // taken over without being reported.
    EXPECT_THAT(reload.overwritten, ElementsAre(ProfileKey{0, a_}));
    EXPECT_EQ(window.Record(0, a_).value, KeyCodeOf(b_)) << "the unapplied edit stays";
    EXPECT_EQ(window.Record(0, b_).value, KeyCodeOf(c_)) << "the other program's key shows";

    // Also shows that the reload above wrote nothing: the keyboard still holds the other program's
    // c_ for this key, although the window's copy showed b_.
    window.useCases.Reload(false);
    EXPECT_EQ(window.Record(0, a_).value, KeyCodeOf(c_)) << "without edits: what it holds";
}

TEST_F(KeyboardUseCasesTest, AFailedSwitchSaysSoAndTellsTheProfileTheKeyboardRuns) {
    Program window(keyboard_);
    // Starts at a number no profile has, so the first check proves that the call filled it in.
    int active = -1;
    EXPECT_EQ(window.useCases.SwitchProfile(1, &active), kResultSuccess);
    EXPECT_EQ(active, 1);
    keyboard_.failWrites = 1;
    keyboard_.failWith = kResultKeyboardRefused;
    EXPECT_EQ(window.useCases.SwitchProfile(2, &active), kResultKeyboardRefused);
    // After the refusal this is 1, the profile of the last switch that worked, and not the 2 that
    // was asked for.
    EXPECT_EQ(active, 1);
}

TEST(KeyRecordCompositionTest, BothFrontEndsComposeOneRecord) {
    constexpr int kA = 30;
    constexpr int kG2B = 266;
    // A function is written as kind, value, extra, but a record as kind, extra, value: macro 2
    // with 7 becomes {kKeyKindMacro, 7, 2, 0, 0}. A key sent to itself or to kNoKey becomes the
    // default record, and a disabled key drops its value, here 99. A G key given a key carries its
    // own G code in the second field.
    struct Case {
        int key;
        KeyFunction function;
        KeyRecord record;
    } const cases[] = {
        {kA, {kKeyKindKey, 48, 0}, {kKeyKindKey, 0, 48, 0, 0}},
        {kA, {kKeyKindKey, KeyCodeOf(kA), 0}, {kKeyKindDefault, 0, 0, 0, 0}},
        {kA, {kKeyKindKey, kNoKey, 0}, {kKeyKindDefault, 0, 0, 0, 0}},
        {kG2B, {kKeyKindKey, 48, 0}, {kKeyKindKey, GCodeOf(kG2B), 48, 0, 0}},
        {kG2B, {kKeyKindMacro, 2, 7}, {kKeyKindMacro, 7, 2, 0, 0}},
        {kA, {kKeyKindMultimedia, 3, 0}, {kKeyKindMultimedia, 0, 3, 0, 0}},
        {kA, {kKeyKindDisabled, 99, 0}, {kKeyKindDisabled, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeKeyRecord(c.key, c.function), c.record) << c.key << " " << c.function.kind;
    }
}

TEST(KeyFunctionViewTest, EveryFrontEndTellsARecordTheSameWay) {
    using Kind = KeyFunctionView::Kind;
    // The choice is a position in a list, or -1 where there is none. A value equal to the list's
    // count is one past its end: the kind stays Media or Function, but the choice is -1. A record
    // of kind key with a mouse code is told as Mouse, and an unknown kind such as 99 as Default.
    struct Case {
        KeyRecord record;
        Kind kind;
        int choice;
    } const cases[] = {
        {{kKeyKindDefault, 0, 0, 0, 0}, Kind::Default, -1},
        {{kKeyKindKey, 0, 48, 0, 0}, Kind::Key, -1},
        {{kKeyKindKey, 0, MouseChoiceKeyCode(1), 0, 0}, Kind::Mouse, 1},
        {{kKeyKindMultimedia, 0, 2, 0, 0}, Kind::Media, 2},
        {{kKeyKindMultimedia, 0, kMultimediaChoiceCount, 0, 0}, Kind::Media, -1},
        {{kKeyKindFunction, 0, kFunctionChoiceCount - 1, 0, 0},
         Kind::Function,
         kFunctionChoiceCount - 1},
        {{kKeyKindFunction, 0, kFunctionChoiceCount, 0, 0}, Kind::Function, -1},
        {{kKeyKindMacro, 7, 3, 0, 0}, Kind::Macro, -1},
        {{kKeyKindDisabled, 0, 0, 0, 0}, Kind::Disabled, -1},
        {{99, 0, 0, 0, 0}, Kind::Default, -1},
    };
    for (const Case& c : cases) {
        const KeyFunctionView view = ViewOfKeyRecord(c.record);
        EXPECT_EQ(view.kind, c.kind) << c.record.kind << " " << c.record.value;
        EXPECT_EQ(view.choice, c.choice) << c.record.kind << " " << c.record.value;
    }
}

// Two programs edit one keyboard in a seeded random order: assignments, reloads, Applies
// and failed writes. The model holds what each Apply asked (a key counts as edited when
// its function differs from what the program last loaded); after every step the keyboard
// holds exactly the model, and a program's copy shows the model under its own edits.
TEST_F(KeyboardUseCasesTest, TwoProgramsInARandomOrderLoseNoChange) {
    constexpr int kSteps = 1500;
    using Functions = std::array<std::array<std::uint32_t, kKeyRecordsPerArea>, kProfileCount>;
    // Reduces a record to one number: the key code for a key, 1048576 for a disabled key, 0 for
    // the rest. The middle number must not equal a code in use. A key assigned to itself composes
    // to the default record and so counts as 0, like a cleared one.
    const auto functionOf = [](const KeyRecord& r) {
        return r.kind == kKeyKindKey ? r.value : r.kind == kKeyKindDisabled ? 1u << 20 : 0u;
    };
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        test::CMemoryKeyboard keyboard;
        // One seed gives the same generator output everywhere, but the standard leaves the
        // distribution's method open, so a failing step is sure to repeat only with the same
        // standard library.
        std::mt19937 random(seed);
        // Needs n of at least 1, since n - 1 would wrap around for 0.
        const auto pick = [&](std::size_t n) {
            return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
        };
        const auto anyKey = [&] { return keys_[pick(keys_.size())]; };
        // All zeros means every key at its default, which is what a new keyboard and both fresh
        // copies have to hold for the first comparison to pass.
        Functions model{};
        std::array<Functions, 2> loaded{};
        // Each Program is constructed in place in the array, without a copy or move, so its use
        // cases stay tied to the members of the same object.
        Program programs[2] = {Program(keyboard), Program(keyboard)};
        // Holds the last function each program gave a profile and key since its edits were last
        // cleared. The map sorts by profile, then key, and the list of overwritten keys expected
        // from it has that order.
        std::array<std::map<std::pair<int, int>, std::uint32_t>, 2> edits;
        const auto at = [](Functions& f, std::pair<int, int> where) -> std::uint32_t& {
            return f[static_cast<std::size_t>(where.first)][static_cast<std::size_t>(where.second)];
        };
        // Edits that put a key back to what was loaded are no edits any more.
        const auto realEdits = [&](std::size_t who) {
            // Compares with what was loaded, so it has to run before loaded is replaced. Loaded 0,
            // then disabled, then default again gives 0 == 0, and the entry goes.
            std::erase_if(edits[who],
                          [&](const auto& e) { return e.second == at(loaded[who], e.first); });
        };
        int applies = 0;
        int overwrites = 0;
        for (int step = 0; step < kSteps; ++step) {
            const std::size_t who = pick(2);
            Program& program = programs[who];
            const std::size_t roll = pick(10);
            // Of ten equally likely rolls, 0 to 5 edit a key, 6 to 8 apply, and 9 reloads.
            if (roll < 6) {
                const int p = static_cast<int>(pick(kProfileCount));
                const int key = anyKey();
                const std::size_t kind = pick(3);
                const KeyFunction f = kind == 0   ? KeyFunction{}
                                      : kind == 1 ? KeyFunction{kKeyKindDisabled, 0, 0}
                                                  : KeyTo(anyKey());
                program.Assign(p, key, f);
                // Recorded from the composed record, not from f, because KeyTo may have picked the
                // key itself, which becomes the default.
                edits[who][{p, key}] = functionOf(ComposeKeyRecord(key, f));
            } else if (roll < 9) {
                realEdits(who);
                // If each edit already equals what the keyboard holds, Apply sends nothing, and a
                // failing keyboard could not make it fail. A failure is therefore only staged when
                // something must be written.
                const bool writes = std::ranges::any_of(
                    edits[who], [&](const auto& e) { return e.second != at(model, e.first); });
                if (writes && pick(4) == 0) {
                    keyboard.failWrites = 1;
                    EXPECT_FALSE(program.useCases.Apply().Succeeded());
                    keyboard.failWrites = 0;
                }
                std::vector<ProfileKey> expectedOverwritten;
                // Neither loaded nor edits was touched by a staged failure, so the Apply that
                // follows must report the same keys as if the failed one had not happened.
                for (const auto& [where, f] : edits[who]) {
                    // Overwritten means that the other program changed the key since this one
                    // loaded it, and to something else than this one asks. If both chose the same
                    // function, nothing is lost and nothing is reported.
                    if (at(model, where) != at(loaded[who], where) && at(model, where) != f) {
                        expectedOverwritten.push_back({where.first, where.second});
                    }
                }
                const ApplyReport report = program.useCases.Apply();
                ASSERT_TRUE(report.Succeeded()) << "step " << step;
                EXPECT_EQ(report.overwritten, expectedOverwritten) << "step " << step;
                overwrites += static_cast<int>(report.overwritten.size());
                ++applies;
                for (const auto& [where, f] : edits[who]) {
                    at(model, where) = f;
                }
                edits[who].clear();
                // Takes the whole model, not just this program's edits, since a successful Apply
                // also brings the other program's changes into the copy.
                loaded[who] = model;
            } else {
                const bool keep = pick(2) == 0;
                ASSERT_EQ(program.useCases.Reload(keep).result, kResultSuccess);
                // Has to come before loaded moves on to the model: an edit counts by its
                // difference from the old load, and only such edits are kept on top.
                realEdits(who);
                if (!keep) {
                    edits[who].clear();
                }
                loaded[who] = model;
            }
            // Checked after edits as well, where the keyboard must not have changed at all.
            const KeyboardAssignments held = Held(keyboard);
            for (int p = 0; p < kProfileCount; ++p) {
                for (const int key : keys_) {
                    ASSERT_EQ(
                        functionOf(
                            held.areas[static_cast<std::size_t>(p)][static_cast<std::size_t>(key)]),
                        at(model, {p, key}))
                        << "step " << step << " profile " << p << " key " << key;
                    // Only an Apply or a Reload refreshes the copy. After a mere edit it may still
                    // lack what the other program wrote, so comparing it with the model would fail
                    // without cause.
                    if (roll >= 6) {
                        const auto mine = edits[who].find({p, key});
                        ASSERT_EQ(functionOf(program.Record(p, key)),
                                  mine != edits[who].end() ? mine->second : at(model, {p, key}))
                            << "copy, step " << step << " profile " << p << " key " << key;
                    }
                }
            }
        }
        // Three rolls in ten apply, so about 450 of the 1500 steps are expected; the limit of 300
        // leaves room for chance.
        EXPECT_GT(applies, kSteps / 5);
        EXPECT_GT(overwrites, 0) << "the sequence never made the two programs meet";
    }
}

} // namespace
} // namespace tesselix
