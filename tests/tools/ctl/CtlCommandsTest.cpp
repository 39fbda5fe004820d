/*
 * Runs tesselixctl commands against an emulated keyboard and checks what they leave behind: the
 * emulator's memory areas, the events a key sends, the files in the user folder and the printed
 * text or JSON. Commands and checks share no objects; they meet in the emulator's state file,
 * which the fixture's helpers open with a new probe for each read. Commands count profiles and
 * macros from 1, while memory offsets, probe calls and file names in the user folder count
 * profiles from 0, so the tests convert between the two throughout. Within a test the order of
 * commands matters, because later ones build on the state that earlier ones wrote.
 */
#include "core/base/FileIo.h"
#include "core/keys/Configuration.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/lighting/UserLightingFile.h"
#include "core/profiles/ChangeMark.h"
#include "core/profiles/ProfileFile.h"
#include "tests/tools/ctl/CtlFixture.h"

#include <gmock/gmock.h>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

// The three profiles' key maps lie one after another, as do their parameter blocks, so one read of
// this length from offset 0 covers all profiles and also shows a stray write to a neighbour.
constexpr int kKeyMapBytes = 3 * static_cast<int>(kKeyMapSize);
constexpr int kParameterBytes = 3 * static_cast<int>(kParamBlockSize);

// Key codes name the physical key to probe and follow the PC scan codes, in which A, S, D and F
// are consecutive. The usages below are what the keyboard sends, in USB HID numbering: key code 33
// and usage 0x09 both mean F.
constexpr KeyCode kKeyA = 30;
constexpr KeyCode kKeyS = 31;
constexpr KeyCode kKeyD = 32;
constexpr KeyCode kKeyF = 33;
constexpr unsigned kUsageB = 0x05;
constexpr unsigned kUsageC = 0x06;
constexpr unsigned kUsageF = 0x09;

// Two macros as `macros export` writes them.
const std::string kTwoMacros = "macro 1 \"Double C\"\n"
                               "  cycles 2\n"
                               "  press C\n"
                               "  wait 50\n"
                               "  release C\n"
                               "  wait 120\n"
                               "end\n"
                               "\n"
                               "macro 2 \"Say \\\"hi\\\" \\\\ é\"\n"
                               "  cycles 1\n"
                               "  press Shift\n"
                               "  press H\n"
                               "  wait 10\n"
                               "  release H\n"
                               "  release Shift\n"
                               "  press I\n"
                               "  release I\n"
                               "  wait 40950\n"
                               "end\n";
// Export puts this heading and its blank line before the macros. The text above is in export's
// exact form, so a round trip can be compared byte for byte; its second name brings in escaped
// quotes, a backslash and a non-ASCII letter.
const std::string kExportHeading =
    "# Tesselix macros; the format is described by: tesselixctl macros --help\n\n";

// An event is kind, pressed (1) or released (0), code, and the delay after it. A tap is a press
// and a release without delay, which is what a plainly assigned key gives.
KeyOutput Tap(unsigned kind, unsigned code) {
    return {{kind, 1, code, 0}, {kind, 0, code, 0}};
}

// Expected events of macro 1 from the text above. Its waits are not events of their own but sit in
// the delay of the event before them, so two plays give four events: press 50, release 120, press
// 50, release 120.
KeyOutput DoubleC(int plays) {
    KeyOutput output;
    for (int i = 0; i < plays; ++i) {
        output.push_back({DEVPIPE_EMU_EVENT_KEY, 1, kUsageC, 50});
        output.push_back({DEVPIPE_EMU_EVENT_KEY, 0, kUsageC, 120});
    }
    return output;
}

// Adds readers of the emulated keyboard to the command fixture. Every reader opens its own probe,
// so a value taken before a command is not reused after it; tests that compare before and after
// must call twice.
class CtlCommandsTest : public CtlTest {
protected:
    // Returns the profile counted from 0, ready for offsets and OutputOf; add 1 before passing it
    // to a command.
    int ActiveProfile() {
        CEmulatorProbe probe(StateFile());
        return probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 10, 1)[0];
    }
    // The key map is ordered by slot, not by key code, so the code is translated first. The
    // profile counts from 0 and need not be the active one.
    KeyOutput OutputOf(int profile, KeyCode key) {
        CEmulatorProbe probe(StateFile());
        return probe.OutputOf(profile, probe.SlotOf(key));
    }
    Bytes Memory(int area, int offset, int length) {
        CEmulatorProbe probe(StateFile());
        return probe.Memory(area, offset, length);
    }
    void ImportTwoMacros() {
        RunOk({"macros", "import", WriteFile("two.txt", kTwoMacros).string()});
    }
    // Joins number and name, as in "2 Second", so that one comparison covers numbering, order and
    // names.
    std::vector<std::string> MacroNames() {
        std::vector<std::string> names;
        const JsonValue list = RunJson({"macros", "list"});
        for (const JsonValue& macro : list["macros"].items) {
            names.push_back(std::to_string(macro["number"].Int()) + " " + macro["name"].Utf8());
        }
        return names;
    }
};

TEST_F(CtlCommandsTest, StatusReportsWhatTheKeyboardHolds) {
    const Bytes settings = Memory(DEVPIPE_EMU_AREA_SETTINGS, 0, kSettingsBlockSize);
    const Bytes parameters = Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, kParameterBytes);

    const JsonValue status = RunJson({"status"});
    EXPECT_EQ(status["keyboards"].Int(), 1);
    EXPECT_THAT(status["device"].Utf8(), HasSubstr("emulator:"));
    EXPECT_EQ(status["activeProfile"].Int(), settings[kSettingsActiveProfileAt] + 1);
    // The settings byte counts capacity in steps of 128, so a byte of 8 would be reported as 1024.
    EXPECT_EQ(status["macroCapacity"].Int(), settings[kSettingsMacroCapacityAt] * 128);
    EXPECT_EQ(status["macroCount"].Int(), 0);
    std::vector<long long> offered;
    // From byte 12 to the end of the block, each non-zero byte is the code of an offered effect.
    // Zero bytes are skipped, and the listing must keep the order of the bytes.
    for (std::size_t at = 12; at < kSettingsBlockSize; ++at) {
        if (settings[at] != 0) {
            offered.push_back(settings[at]);
        }
    }
    std::vector<long long> listed;
    for (const JsonValue& effect : status["effects"].items) {
        listed.push_back(effect["code"].Int());
    }
    EXPECT_EQ(listed, offered);
    EXPECT_EQ(status["effects"][0]["name"].Utf8(), "Wave");
    for (std::size_t profile = 0; profile < 3; ++profile) {
        const JsonValue& shown = status["profiles"][profile];
        // The effect code is the first byte of a profile's parameter block.
        EXPECT_EQ(shown["effect"].Int(), parameters[profile * kParamBlockSize]);
        // The stored report rate counts from 0 and is capped at 3 before 1 is added, so 0 shows as
        // 1, and both 3 and 7 show as 4.
        EXPECT_EQ(shown["reportRate"].Int(),
                  std::min<int>(parameters[profile * kParamBlockSize + 15], 3) + 1);
    }

    ImportTwoMacros();
    const std::string text = RunOk({"status"}).out;
    EXPECT_THAT(text, HasSubstr("active profile: " +
                                std::to_string(settings[kSettingsActiveProfileAt] + 1) + "\n"));
    EXPECT_THAT(text, HasSubstr("macros: 2\n"));
}

TEST_F(CtlCommandsTest, ProfileShowsAndSwitchesTheActiveProfile) {
    EXPECT_EQ(RunOk({"profile", "3"}).out, "active profile: 3\n");
    EXPECT_EQ(ActiveProfile(), 2);
    EXPECT_EQ(RunJson({"profile"})["activeProfile"].Int(), 3);
    RunOk({"profile", "1"});
    EXPECT_EQ(ActiveProfile(), 0);
}

// The window reads the keyboard again when another program leaves a new change mark.
TEST_F(CtlCommandsTest, CommandsThatWriteTheKeyboardLeaveAChangeMarkAndOthersDoNot) {
    // Reads the mark from disk on every call, so each check sees what the last command left. The
    // result is empty until a command has written a mark, hence the ASSERT before the first
    // dereference.
    const auto mark = [&] { return ReadChangeMark(ChangeMarkPath(UserFolder())); };
    RunOk({"status"});
    RunOk({"keys", "show"});
    EXPECT_FALSE(mark()) << "reading marks nothing";
    RunOk({"keys", "assign", "A", "B"});
    ASSERT_TRUE(mark());
    EXPECT_EQ(mark()->counter, 1u);
    RunOk({"profile", "2"});
    EXPECT_EQ(mark()->counter, 2u);
    RunOk({"lighting", "set", "--brightness", "2"});
    EXPECT_EQ(mark()->counter, 3u);
    // Without a number, profile just reads, so the counter stays where the lighting change left
    // it.
    RunOk({"profile"});
    EXPECT_EQ(mark()->counter, 3u);
}

TEST_F(CtlCommandsTest, LightingChangesReachTheProfilesParameterBlockAndNothingElse) {
    const Bytes before = Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, kParameterBytes);
    const JsonValue shown = RunJson({"lighting", "set", "--profile", "2", "--effect", "Breathing",
                                     "--color", "123456", "--brightness", "1", "--speed", "3",
                                     "--direction", "first", "--report-rate", "2"});
    // Starts from all three profiles' blocks and alters just the bytes of profile 2, so the single
    // comparison also fails if the command touches another field or another profile.
    Bytes expected = before;
    const std::size_t block = kParamBlockSize;
    expected[block + paramfield::kEffect] = 5;
    expected[block + paramfield::kBrightness] = 1;
    expected[block + paramfield::kSpeed] = 1; // the slider shows 4 − speed
    expected[block + paramfield::kDirection] = kDirectionFirst;
    expected[block + paramfield::kMultiColour] = 0; // choosing a colour turns it off
    expected[block + paramfield::kSingleColour] = 0x12;
    expected[block + paramfield::kSingleColour + 1] = 0x34;
    expected[block + paramfield::kSingleColour + 2] = 0x56;
    // Report rate 2 is stored as 1, since the stored value counts from 0.
    expected[block + paramfield::kReportRate] = 1;
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, kParameterBytes), expected);

    EXPECT_EQ(shown["profile"].Int(), 2);
    EXPECT_EQ(shown["effect"].Int(), 5);
    EXPECT_EQ(shown["brightness"].Int(), 1);
    EXPECT_EQ(shown["speed"].Int(), 3);
    EXPECT_EQ(shown["direction"].Utf8(), "first");
    EXPECT_EQ(shown["color"].Utf8(), "123456");
    EXPECT_FALSE(shown["multicolor"].boolean);
    EXPECT_EQ(shown["reportRate"].Int(), 2);

    // The effect is given by its code this time, and multicolour goes back on after the colour
    // above had turned it off.
    RunOk({"lighting", "set", "--profile", "2", "--effect", "17", "--multicolor", "on",
           "--colour-choice", "green", "--direction", "second"});
    // Offset and length are the same number here: profile 2 starts one block in, and one block is
    // read.
    const Bytes after = Memory(DEVPIPE_EMU_AREA_PARAMETERS, block, block);
    EXPECT_EQ(after[paramfield::kEffect], 17);
    EXPECT_EQ(after[paramfield::kMultiColour], 1);
    EXPECT_EQ(after[paramfield::kColourChoice], 2);
    EXPECT_EQ(after[paramfield::kDirection], kDirectionSecond);
    EXPECT_THAT(RunOk({"lighting", "show", "--profile", "2"}).out,
                HasSubstr("effect: 17 Preset Color\n"));
}

TEST_F(CtlCommandsTest, LightingResetWritesTheDefaultRecordOverTheBlock) {
    // Moves two fields first, so the block is not left at whatever the emulator started with when
    // the reset runs.
    RunOk({"lighting", "set", "--profile", "3", "--brightness", "1", "--report-rate", "3"});
    const Bytes before = Memory(DEVPIPE_EMU_AREA_PARAMETERS, 2 * kParamBlockSize, kParamBlockSize);
    RunOk({"lighting", "reset", "--profile", "3"});
    const Bytes after = Memory(DEVPIPE_EMU_AREA_PARAMETERS, 2 * kParamBlockSize, kParamBlockSize);
    // The default record covers the first 35 bytes of the block. The bytes after it are not part
    // of the record and must keep the values they had just before the reset.
    EXPECT_EQ(Bytes(after.begin(), after.begin() + 35),
              Bytes(kDefaultParamRecord.begin(), kDefaultParamRecord.end()));
    EXPECT_EQ(Bytes(after.begin() + 35, after.end()), Bytes(before.begin() + 35, before.end()));
    // Reset also brings the profile's per-key lighting file back to the one in the program folder.
    // Both names mean profile 3: the user folder counts from 0, the Skins folder from 1.
    EXPECT_EQ(ReadWholeFile(UserFolder() / "UserDengColor_2.userd"),
              ReadWholeFile(environment_.programFolder / "Skins" / "UserDengColor_3.userd"));
}

TEST_F(CtlCommandsTest, AssignedKeysSendWhatTheyWereGiven) {
    // The key is named as a user would type it, while the code finds the same key in the emulator
    // without relying on the command's own name lookup.
    struct Case {
        const char* key;
        KeyCode code;
        const char* action;
        KeyOutput sent;
    };
    // Covers the different event kinds. Modifiers and mouse buttons are sent as bits, so left Ctrl
    // is 0x01 and the middle button 0x04. A wheel step has no release and is one event, with
    // 0xFFFF being -1 in 16 bits. The last two rows expect no events at all.
    const Case cases[] = {
        {"a", kKeyA, "b", Tap(DEVPIPE_EMU_EVENT_KEY, kUsageB)},
        {"Caps Lock", 58, "lctrl", Tap(DEVPIPE_EMU_EVENT_MODIFIER, 0x01)},
        {"F1", 59, "media:V+", Tap(DEVPIPE_EMU_EVENT_CONSUMER, 0xE9)},
        {"F2", 60, "mouse:middle", Tap(DEVPIPE_EMU_EVENT_MOUSE_BUTTON, 0x04)},
        {"F3", 61, "mouse:wheel-down", {{DEVPIPE_EMU_EVENT_WHEEL, 1, 0xFFFF, 0}}},
        {"F4", 62, "disable", {}},
        {"F5", 63, "function:4", {}},
    };
    const int profile = ActiveProfile();
    for (const Case& c : cases) {
        RunOk({"keys", "assign", c.key, c.action});
        EXPECT_EQ(OutputOf(profile, c.code), c.sent) << c.key << " " << c.action;
    }
    {
        // A key with a function sends nothing, just like a disabled one, so its output cannot tell
        // the two apart. The three bytes of its slot in the key map can.
        CEmulatorProbe probe(StateFile());
        const int slot = probe.SlotOf(63);
        EXPECT_EQ(probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, profile * kKeyMapSize + slot * 3, 3),
                  (Bytes{0x05, 0x05, 0x03}));
    }

    // Looking up a key that was not listed gives an empty string, which fails the comparisons
    // below. That also covers A, whose checks inside the loop would not run if it were missing.
    std::map<std::string, std::string> shown;
    const JsonValue keys = RunJson({"keys", "show"});
    for (const JsonValue& key : keys["keys"].items) {
        shown[key["key"].Utf8()] = key["assignment"].Utf8();
        if (key["key"].Utf8() == "A") {
            EXPECT_EQ(key["kind"].Utf8(), "key");
            EXPECT_EQ(key.members.count("description"), 0u) << "the words say everything";
        }
    }
    // The listing uses its own spelling, not the typed one: "b" comes back as "B" and "lctrl" as
    // "Ctrl".
    EXPECT_EQ(shown["A"], "B");
    EXPECT_EQ(shown["Caps Lock"], "Ctrl");
    EXPECT_EQ(shown["F1"], "media:V+");
    EXPECT_EQ(shown["F3"], "mouse:wheel-down");
    EXPECT_EQ(shown["F4"], "disable");
    EXPECT_EQ(shown["F5"], "function:4");
    EXPECT_EQ(shown["S"], "default");
    EXPECT_EQ(shown["G9B"], "default");

    // The cache file of the active profile holds what was written, as after the window's Apply.
    Configuration cached;
    ASSERT_TRUE(LoadProfileFile(cached, UserFolder() / ("$Profile" + std::to_string(profile))));
    // The cached record stores the key code of B, 48, where the keyboard sends the usage 0x05.
    EXPECT_EQ(cached.image->areas[static_cast<std::size_t>(profile)][kKeyA],
              (KeyRecord{kKeyKindKey, 0, 48, 0, 0}));

    RunOk({"keys", "assign", "A", "default"});
    EXPECT_EQ(OutputOf(profile, kKeyA), Tap(DEVPIPE_EMU_EVENT_KEY, 0x04));
}

TEST_F(CtlCommandsTest, AKeyOfAnotherProfileIsWrittenThereWithoutSwitching) {
    const int active = ActiveProfile();
    // Adding 2 modulo 3 gives a profile other than the active one whichever that is: 0 gives 2, 1
    // gives 0, 2 gives 1.
    const int other = (active + 2) % 3;
    const KeyCode g1b = KeyCodeOf(265);
    // Taken before the assignment, so the last check can show that the active profile's G1B still
    // sends the same.
    const KeyOutput ownG1b = OutputOf(active, g1b);
    RunOk({"keys", "assign", "G1B", "f", "--profile", std::to_string(other + 1)});
    EXPECT_EQ(ActiveProfile(), active);
    EXPECT_EQ(OutputOf(other, g1b), Tap(DEVPIPE_EMU_EVENT_KEY, kUsageF));
    EXPECT_EQ(OutputOf(active, g1b), ownG1b);
}

TEST_F(CtlCommandsTest, AMacroKeyPlaysTheMacroAsOftenAsItsCyclesSay) {
    ImportTwoMacros();
    const int profile = ActiveProfile();
    // A macro can be chosen by name or by number. Without --cycles the key plays it with the two
    // cycles from the text.
    RunOk({"keys", "assign", "S", "macro:Double C"});
    EXPECT_EQ(OutputOf(profile, kKeyS), DoubleC(2));
    RunOk({"keys", "assign", "S", "macro:1", "--cycles", "3"});
    EXPECT_EQ(OutputOf(profile, kKeyS), DoubleC(3));
    // The count given with --cycles ends up in the macro itself, so the listing shows 3 instead of
    // the imported 2.
    EXPECT_EQ(RunJson({"macros", "list"})["macros"][0]["cycles"].Int(), 3);
}

TEST_F(CtlCommandsTest, ClearWritesTheDefaultKeyMapBack) {
    const int profile = ActiveProfile();
    RunOk({"keys", "assign", "A", "b"});
    RunOk({"keys", "assign", "G1", "disable"});
    RunOk({"keys", "clear"});
    // The whole map is compared with the keyboard's own default map, so the test needs no table of
    // default assignments. No profile was named, so the active one is cleared.
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, profile * kKeyMapSize, kKeyMapSize),
              Memory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize));
}

TEST_F(CtlCommandsTest, MacroTextRoundTripsThroughTheKeyboard) {
    ImportTwoMacros();
    EXPECT_EQ(RunOk({"macros", "export", "-"}).out, kExportHeading + kTwoMacros);
    const std::filesystem::path exported = dir_ / "exported.txt";
    RunOk({"macros", "export", exported.string()});
    EXPECT_EQ(ReadWholeFile(exported), kExportHeading + kTwoMacros);
    // Cuts the text at the blank line between the macros; the + 1 keeps the newline that ends
    // "end".
    EXPECT_EQ(RunOk({"macros", "show", "1"}).out,
              kTwoMacros.substr(0, kTwoMacros.find("\n\n") + 1));

    const JsonValue second = RunJson({"macros", "show", "2"});
    EXPECT_EQ(second["name"].Utf8(), "Say \"hi\" \\ é");
    // Six presses and releases; the waits do not count as actions. The closing "wait 40950" is
    // therefore the delay of the last one, the release of I.
    ASSERT_EQ(second["actions"].items.size(), 6u);
    EXPECT_EQ(second["actions"][5]["delay"].Int(), 40950);

    // Importing its own export changes nothing.
    const Bytes area = Memory(DEVPIPE_EMU_AREA_MACROS, 0, 256);
    RunOk({"macros", "import", exported.string()});
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_MACROS, 0, 256), area);
}

TEST_F(CtlCommandsTest, ImportReplacesMacrosByNumberAndAddsTheRest) {
    ImportTwoMacros();
    // The first macro has no number, so it is added after the existing ones as 3. The second names
    // number 2 and replaces that macro, and a macro without any actions is accepted.
    RunOk({"macros", "import", "-"}, "macro \"New\"\n press A\nend\nmacro 2 \"Second\"\nend\n");
    EXPECT_EQ(MacroNames(), (std::vector<std::string>{"1 Double C", "2 Second", "3 New"}));

    // Binds a key to the macro that the next import removes. With --replace none of the old macros
    // remain, so D must fall back to its own usage, 0x07.
    RunOk({"keys", "assign", "D", "macro:3"});
    RunOk({"macros", "import", "--replace", "-"}, "macro \"Only\"\n press F\nend\n");
    EXPECT_EQ(MacroNames(), (std::vector<std::string>{"1 Only"}));
    EXPECT_EQ(OutputOf(ActiveProfile(), kKeyD), Tap(DEVPIPE_EMU_EVENT_KEY, 0x07))
        << "the key of a macro that is gone plays its own key again";
}

TEST_F(CtlCommandsTest, MacrosThatFitOnlyWithoutTheirNamesAreWrittenWithTheWritersWarning) {
    std::string text;
    for (int i = 0; i < 20; ++i) {
        // Twenty distinct names of 249 letters come to 4980 characters, while each macro is a
        // single press, so it is the names that do not fit.
        text += "macro \"" + std::string(249, static_cast<char>('a' + i)) + "\"\n press A\nend\n";
    }
    // Dropping the names is a warning and not a failure: the exit code stays 0 and the message
    // goes to the error output, so both are checked here.
    const RunResult result = Run({"macros", "import", "-"}, text);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "tesselixctl: The keyboard's macro memory is almost full, so the macro "
                          "names were not stored on the keyboard. The macros themselves were "
                          "written and work as usual.\n");
    const std::vector<std::string> names = MacroNames();
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[19], "20 Macro20") << "read back without names, they are numbered";
}

TEST_F(CtlCommandsTest, DeletingAMacroRewritesEveryProfilesMacroKeys) {
    ImportTwoMacros();
    const int active = ActiveProfile();
    const int other = (active + 1) % 3;
    RunOk({"keys", "assign", "F", "macro:1"});
    RunOk({"keys", "assign", "D", "macro:2", "--profile", std::to_string(other + 1)});

    // The count covers keys that lost their macro, here F alone. D keeps playing its macro, which
    // merely moves from number 2 to 1, and is not counted.
    EXPECT_THAT(RunOk({"macros", "delete", "Double C"}).out, HasSubstr("1 keys got their own"));
    EXPECT_EQ(MacroNames(), (std::vector<std::string>{"1 Say \"hi\" \\ é"}));
    EXPECT_EQ(OutputOf(active, kKeyF), Tap(DEVPIPE_EMU_EVENT_KEY, kUsageF));
    // The other profile's key now finds its macro at the first position.
    const KeyOutput played = OutputOf(other, kKeyD);
    // The number of events tells the macros apart: the deleted one would give four, this one gives
    // six. Its second event is the press of H, usage 0x0B, followed by the wait of 10.
    ASSERT_EQ(played.size(), 6u);
    EXPECT_EQ(played[1], (std::array<unsigned, 4>{DEVPIPE_EMU_EVENT_KEY, 1, 0x0B, 10}));
}

TEST_F(CtlCommandsTest, PaintingAKeySendsItsColourAndKeepsItInTheModeFile) {
    // The emulator's third profile runs the per-key lighting.
    RunOk({"colours", "paint", "W", "00FF80", "--profile", "3", "--mode", "2"});
    constexpr int kSlotW = 2 * 21 + 2;
    // Each profile has 512 bytes of key colours, three per slot in the order red, green, blue.
    // Profile 3 and slot 44 give 2 * 512 + 3 * 44 = 1156.
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_COLOURS, 2 * 512 + 3 * kSlotW, 3),
              (Bytes{0x00, 0xFF, 0x80}));
    const UserLightingFile file = UserLightingFile::Load(UserFolder() / "UserDengColor_2.userd");
    EXPECT_EQ(file.PresentMode(), 2);
    EXPECT_EQ(file.Key(2, kSlotW), (KeyColourEntry{{0x00, 0xFF, 0x80}, false}));

    const JsonValue shown = RunJson({"colours", "show", "--profile", "3"});
    EXPECT_EQ(shown["mode"].Int(), 2);
    // The checks for W sit inside the loop and would be skipped without a failure if W were not
    // listed; the flag turns that into one.
    bool found = false;
    for (const JsonValue& key : shown["keys"].items) {
        if (key["key"].Utf8() == "W") {
            found = true;
            EXPECT_EQ(key["color"].Utf8(), "00FF80");
            EXPECT_FALSE(key["followsBase"].boolean);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CtlCommandsTest, ChoosingAModeSendsEveryKeyOfIt) {
    RunOk({"colours", "mode", "3", "--profile", "3"});
    const UserLightingFile file = UserLightingFile::Load(UserFolder() / "UserDengColor_2.userd");
    EXPECT_EQ(file.PresentMode(), 3);
    const Bytes colours = Memory(DEVPIPE_EMU_AREA_KEY_COLOURS, 2 * 512, 3 * 125);
    // The expected colours come from the mode's own file, so no colour values are fixed here. Four
    // slots spread over the keyboard stand for the rest; the highest, 116, ends at byte 351 of the
    // 375 read.
    for (const int slot : {0, 44, 60, 116}) {
        const Colour expected = file.Key(3, slot).colour;
        EXPECT_EQ(Bytes(colours.begin() + 3 * slot, colours.begin() + 3 * slot + 3),
                  (Bytes{expected.red, expected.green, expected.blue}))
            << "slot " << slot;
    }
}

TEST_F(CtlCommandsTest, EveryCommandPrintsOneJsonValue) {
    const std::string macros = WriteFile("two.txt", kTwoMacros).string();
    const std::string backup = (dir_ / "backup.tpx").string();
    // The order counts: macro 2 can be deleted because the import ran before, and restore reads
    // the file that backup has just written.
    const std::vector<std::vector<std::string>> commands{
        {"profile", "2"},
        {"lighting", "reset"},
        {"keys", "assign", "A", "mouse:left"},
        {"keys", "clear", "--profile", "3"},
        {"macros", "import", macros},
        {"macros", "export", (dir_ / "exported.txt").string()},
        {"macros", "delete", "2"},
        {"colours", "mode", "1", "--profile", "3"},
        {"colours", "paint", "fn", "102030", "--profile", "3"},
        {"backup", backup},
        {"restore", backup},
    };
    for (const auto& command : commands) {
        // Names the command in a failure message. It uses the first two words, so every entry in
        // the list needs at least two.
        SCOPED_TRACE(command.front() + " " + command[1]);
        const JsonValue value = RunJson(command);
        EXPECT_EQ(value.kind, JsonValue::Kind::Object);
    }
}

TEST_F(CtlCommandsTest, BackupAndRestoreBringTheAssignmentsBack) {
    ImportTwoMacros();
    RunOk({"keys", "assign", "A", "b"});
    RunOk({"keys", "assign", "S", "macro:2", "--profile", "2"});
    // Taken after all the assignments and covering the three profiles, because the macro key was
    // set in profile 2. These bytes are what restore has to reproduce.
    const Bytes keyMaps = Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes);
    const Bytes macros = Memory(DEVPIPE_EMU_AREA_MACROS, 0, 256);
    const std::string backup = (dir_ / "backup.tpx").string();
    EXPECT_THAT(RunOk({"backup", backup}).out, HasSubstr(backup));

    EXPECT_TRUE(RunJson({"validate", backup})["valid"].boolean);
    const JsonValue dump = RunJson({"dump", backup});
    EXPECT_EQ(dump["macroCount"].Int(), 2);
    EXPECT_EQ(dump["macros"][1]["name"].Utf8(), "Say \"hi\" \\ é");
    // The dump lists assigned keys and leaves out untouched ones, so S is the first entry of
    // profile 2, and profile 3 is reported as having no assignments.
    EXPECT_EQ(dump["profiles"][1]["keys"][0]["key"].Utf8(), "S");
    EXPECT_EQ(dump["profiles"][1]["keys"][0]["assignment"].Utf8(), "macro:2");
    EXPECT_EQ(dump["profiles"][1]["keys"][0]["kind"].Utf8(), "macro");
    EXPECT_EQ(dump["profiles"][1]["keys"][0]["description"].Utf8(),
              dump["macros"][1]["name"].Utf8())
        << "a macro key names its macro";
    EXPECT_THAT(RunOk({"dump", backup}).out, HasSubstr("profile 3: no assignments\n"));

    RunOk({"keys", "clear"});
    RunOk({"macros", "delete", "1"});
    // Makes sure that the clear and the delete really changed the key maps; otherwise the
    // comparisons after restore would pass even if restore did nothing.
    ASSERT_NE(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes), keyMaps);
    RunOk({"restore", backup});
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes), keyMaps);
    EXPECT_EQ(Memory(DEVPIPE_EMU_AREA_MACROS, 0, 256), macros);
}

} // namespace
} // namespace tesselix::ctl::test
