/*
 * Checks how keyboard configuration files are exported, parsed and applied, by running the command
 * line tool against an emulated keyboard whose memory lives in a state file. ConfigFileTest
 * compares three views of a run: the printed text, the memory read back through CEmulatorProbe,
 * and the control frames recorded in a trace file. CRandomConfig draws whole configurations that
 * fit the keyboard described by that state file, so a command must have run before it is built.
 * The ConfigFileReading tests need no keyboard and call ParseConfigFile directly.
 */
#include "core/base/FileIo.h"
#include "core/base/Unicode.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/UserLightingFile.h"
#include "platform/toml/KeyboardConfigFile.h"
#include "tests/tools/ctl/CtlFixture.h"
#include "tools/ctl/Errors.h"

#include <gmock/gmock.h>
#include <random>
#include <set>
#include <sstream>

namespace tesselix::ctl::test {
namespace {

using ::testing::HasSubstr;

// Each size covers the blocks of all three profiles, laid end to end. Profile 2's colours
// therefore start at byte 512 of their area and its parameters at kParamBlockSize.
constexpr int kKeyMapBytes = 3 * static_cast<int>(kKeyMapSize);
constexpr int kParameterBytes = 3 * static_cast<int>(kParamBlockSize);
constexpr int kColourBytes = 3 * 512;
constexpr std::uint8_t kWriteCommands[] = {4, 6, 8, 10, 17}; // settings, params, key map,
                                                             // macro area, key colours

// The commands of the control frames a trace file shows going out.
std::vector<std::uint8_t> CommandsSent(const std::filesystem::path& trace) {
    // A trace that is missing or unreadable counts as empty text and gives an empty list, so a
    // caller that expects no writes should also check that some command was seen.
    std::vector<std::uint8_t> commands;
    std::istringstream lines(ReadWholeFile(trace).value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("control out ");
        if (at == std::string::npos) {
            continue;
        }
        // The 12 skipped characters are "control out " with its trailing space, which leaves the
        // frame's bytes as separate hexadecimal words.
        std::istringstream bytes(line.substr(at + 12));
        std::string byte;
        // The body is empty because the condition does the reading: after four rounds `byte` holds
        // the fourth word, the command. Bytes reading 04 00 00 08 would give command 8. A line
        // with no word after the marker leaves `byte` empty, and std::stoul then throws.
        for (int i = 0; i < 4 && bytes >> byte; ++i) {
        }
        commands.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    }
    return commands;
}

// Keeps the order and the repeats of the write commands. A key map that goes out in several frames
// gives several 8s, so a test that cares about the kinds of write, not the frames, has to collapse
// the runs itself.
std::vector<std::uint8_t> WritesSent(const std::filesystem::path& trace) {
    std::vector<std::uint8_t> writes;
    for (const std::uint8_t command : CommandsSent(trace)) {
        if (std::find(std::begin(kWriteCommands), std::end(kWriteCommands), command) !=
            std::end(kWriteCommands)) {
            writes.push_back(command);
        }
    }
    return writes;
}

// What the emulated keyboard holds in every area that a command can write.
struct Memory {
    Bytes settings, parameters, keyMaps, macros, colours;
    // Compares the five areas byte for byte, so one changed byte anywhere makes two snapshots
    // unequal.
    bool operator==(const Memory&) const = default;
};

class ConfigFileTest : public CtlTest {
protected:
    Memory KeyboardMemory() {
        CEmulatorProbe probe(StateFile());
        // Byte 11 of the settings gives the size of the macro area in units of 128 bytes; a value
        // of 16 would mean 2048 bytes. Reading the size from the keyboard keeps the snapshot
        // covering the whole area whatever size the emulator has.
        const int capacity = probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128;
        return {probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 0, 44),
                probe.Memory(DEVPIPE_EMU_AREA_PARAMETERS, 0, kParameterBytes),
                probe.Memory(DEVPIPE_EMU_AREA_KEY_MAPS, 0, kKeyMapBytes),
                probe.Memory(DEVPIPE_EMU_AREA_MACROS, 0, capacity),
                probe.Memory(DEVPIPE_EMU_AREA_KEY_COLOURS, 0, kColourBytes)};
    }
    // Returns the exported text and also leaves it in export.toml, which tests pass to apply by
    // path. Each call overwrites that file, so a text needed later must be held in a string or
    // saved under another name. The language is fixed to French in every call, which keeps two
    // exports comparable byte for byte.
    std::string Export() {
        RunOk({"--lang", "fr", "export", (dir_ / "export.toml").string()});
        return ReadWholeFile(dir_ / "export.toml").value_or("");
    }
    // A keyboard as it leaves the factory, and a computer that never ran Tesselix.
    void FactoryReset() {
        // Both removals are needed: the user lighting modes are kept in files in the user folder,
        // not just in the keyboard's memory, and would otherwise survive the reset. Neither call
        // fails when its target does not exist.
        std::filesystem::remove(StateFile());
        std::filesystem::remove_all(UserFolder());
    }
    std::filesystem::path Trace() const { return dir_ / "trace.log"; }
};

// --- Seeded random configurations ---------------------------------------------------------

class CRandomConfig {
public:
    // Fills the pools that the drawing methods choose from with what this keyboard reports, so
    // that a drawn configuration is one that apply accepts. None of the pools may end up empty,
    // because the drawing methods take an index from 0 to size - 1.
    CRandomConfig(unsigned seed, const std::filesystem::path& stateFile) : random_(seed) {
        CEmulatorProbe probe(stateFile);
        capacity_ = probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128u;
        // The effect codes are the 32 settings bytes from offset 12 to 43. Codes that the effect
        // table does not know are left out, since apply refuses an effect code it does not
        // recognise.
        for (const std::uint8_t code : probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 12, 32)) {
            if (IsKnownEffect(code)) {
                effects_.push_back(code);
            }
        }
        const Bytes defaultMap = probe.Memory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, kKeyMapSize);
        // Each slot of the default map takes kKeyMapEntrySize bytes, which are turned back into a
        // key code and then a catalogue index. Index 0 means that the slot holds no catalogue key.
        // The set drops a key that sits in several slots and puts the indexes in ascending order,
        // so the pool does not depend on slot order.
        std::set<int> keys;
        for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
            const std::size_t at = slot * kKeyMapEntrySize;
            const int index = KeyIndexOf(
                KeyCodeFromDeviceEntry(defaultMap[at], defaultMap[at + 1], defaultMap[at + 2]));
            if (index != 0) {
                keys.insert(index);
            }
        }
        keysOnKeyboard_.assign(keys.begin(), keys.end());
        // These targets serve both as the key a key is changed to and as the key of a macro
        // action, so a code may enter the pool only if it is valid for both. Apply refuses keys
        // the keyboard cannot send as well as keys it cannot play in a macro.
        for (int index = 1; index < kCatalogueRowCount; ++index) {
            const KeyCode code = KeyCodeOf(index);
            if (IsCatalogueKey(code) && !IsMultimediaKey(code) &&
                DeviceFunctionOfKey(code).kind == kDeviceKindKeyboard) {
                targets_.push_back(code);
            }
        }
        for (const KeyCode mouse : {369, 370, 371, 353, 354}) {
            targets_.push_back(mouse);
        }
    }

    // The macros are drawn before the profiles because Keys needs their number to choose valid
    // macro references. Profiles count from 0 here, while the configuration file counts them from
    // 1 to 3.
    KeyboardConfig Make() {
        KeyboardConfig config;
        config.activeProfile = Int(0, 2);
        config.macros = Macros();
        for (ProfileConfig& profile : config.profiles) {
            profile.keys = Keys(config.macros->size());
            profile.lighting = Lighting();
            profile.userLighting = UserLighting();
        }
        return config;
    }

private:
    // Every choice comes from the one generator, so adding, removing or moving a draw changes all
    // later values of the same seed. The numbers std::uniform_int_distribution makes from a
    // generator are left to the standard library, so a seed may give another configuration on
    // another platform.
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    bool Coin() { return Int(0, 1) == 1; }
    Colour AnyColour() {
        return {static_cast<std::uint8_t>(Int(0, 255)), static_cast<std::uint8_t>(Int(0, 255)),
                static_cast<std::uint8_t>(Int(0, 255))};
    }
    // The leading "m" keeps a name from being empty or starting with a space; up to 12 more
    // characters follow. The pool is made of strings because the two non-ASCII letters take more
    // than one byte in UTF-8. The quotes, backslash, # and = are characters with a meaning in
    // TOML, so names test the quoting on the way out and back.
    std::string Word() {
        static const std::vector<std::string> letters = {"a",      "b",  "k",  "z", " ", "\u00C4",
                                                         "\u0416", "\"", "\\", "'", "#", "="};
        std::string word = "m";
        for (int i = Int(0, 12); i > 0; --i) {
            word += letters[static_cast<std::size_t>(Int(0, static_cast<int>(letters.size()) - 1))];
        }
        return word;
    }

    // Macros until the keyboard's memory is nearly full, with their names.
    std::vector<MacroConfig> Macros() {
        // The two lists grow together, but a record goes into `records` first, to be measured
        // along with its predecessors. The first one that makes the area too large ends the loop
        // before it reaches `macros`, so the result always fits the keyboard. The result can also
        // be empty, when `wanted` is 0 or the first record is already too large.
        std::vector<MacroConfig> macros;
        std::vector<MacroRecord> records;
        const int wanted = Int(0, 12);
        for (int m = 0; m < wanted && macros.size() < kMaxMacros; ++m) {
            MacroRecord record;
            // Numbers run from 1 without gaps, so a key can refer to any number from 1 to the size
            // of the list.
            record.number = static_cast<std::uint16_t>(m + 1);
            record.cycles = static_cast<std::uint8_t>(Int(0, 255));
            SetMacroName(record, Utf8ToUtf16(Word()));
            const int actions = Int(0, 60);
            for (int a = 0; a < actions; ++a) {
                // Delays are multiples of 10 up to 4095 * 10 = 40950 ms, the range and step that
                // the file format accepts for a wait. The initialisers in braces are evaluated
                // from left to right, so the order of the draws is fixed.
                record.actions[static_cast<std::size_t>(a)] = {
                    static_cast<std::uint32_t>(Int(0, 4095) * 10),
                    targets_[static_cast<std::size_t>(
                        Int(0, static_cast<int>(targets_.size()) - 1))],
                    static_cast<std::uint16_t>(Int(0, 1))};
            }
            record.actionCount = static_cast<std::uint16_t>(actions);
            records.push_back(record);
            if (MacroAreaSize(records, true) > capacity_) {
                break;
            }
            macros.push_back({record, 0});
        }
        return macros;
    }

    std::map<int, KeyAssignment> Keys(std::size_t macroCount) {
        // Up to 40 draws are made, but a key drawn again replaces its earlier assignment, so the
        // map may hold fewer entries. Keys that are not drawn are absent.
        std::map<int, KeyAssignment> keys;
        for (int i = Int(0, 40); i > 0; --i) {
            const int index = keysOnKeyboard_[static_cast<std::size_t>(
                Int(0, static_cast<int>(keysOnKeyboard_.size()) - 1))];
            KeyAssignment key;
            switch (Int(0, 5)) {
            case 0:
                key.kind = kKeyKindDisabled;
                break;
            case 1:
                key.kind = kKeyKindKey;
                key.value = targets_[static_cast<std::size_t>(
                    Int(0, static_cast<int>(targets_.size()) - 1))];
                break;
            case 2:
                // Without macros there is no number to refer to, and apply refuses a reference to
                // a macro that does not exist, so the choice falls back to stopping a macro.
                key.kind = macroCount > 0 ? kKeyKindMacro : kKeyKindStopMacro;
                key.value = macroCount > 0
                                ? static_cast<std::uint32_t>(Int(1, static_cast<int>(macroCount)))
                                : 0;
                break;
            case 3:
                key.kind = kKeyKindStopMacro;
                break;
            case 4:
                key.kind = kKeyKindMultimedia;
                key.value = static_cast<std::uint32_t>(Int(0, kMultimediaChoiceCount - 1));
                break;
            default:
                key.kind = kKeyKindFunction;
                key.value = static_cast<std::uint32_t>(Int(0, kFunctionChoiceCount - 1));
                break;
            }
            keys[index] = key;
        }
        return keys;
    }

    LightingConfig Lighting() {
        LightingConfig lighting;
        // The ranges are those the file format takes: brightness, for example, must be from 0 to
        // 4. Widening one beyond what the parser accepts would make the apply in the round trip
        // fail.
        lighting.effect =
            effects_[static_cast<std::size_t>(Int(0, static_cast<int>(effects_.size()) - 1))];
        lighting.brightness = Int(0, 4);
        lighting.speed = Int(0, 4);
        lighting.firstDirection = Coin();
        lighting.colour = AnyColour();
        lighting.multiColour = Coin();
        lighting.colourChoice = Int(0, 3);
        lighting.reportRate = Int(1, 4);
        lighting.trigger = Int(0, 1);
        lighting.secondColour = AnyColour();
        lighting.secondMultiColour = Coin();
        lighting.thirdColour = AnyColour();
        lighting.thirdMultiColour = Coin();
        return lighting;
    }

    UserLightingConfig UserLighting() {
        UserLightingConfig lighting;
        lighting.mode = Int(0, kUserModeCount - 1);
        // Every mode is filled, not just the chosen one, because a user-lighting part is refused
        // unless it has all ten modes. Only the slots in KeptColourSlots get a colour, since the
        // test compares the whole structure after the round trip.
        for (UserModeConfig& mode : lighting.modes) {
            mode.name = "Mode " + std::to_string(Int(0, 999));
            mode.tool = Int(0, 1);
            mode.baseColour = AnyColour();
            mode.paintColour = AnyColour();
            for (const int slot : KeptColourSlots()) {
                mode.keys[slot] = {AnyColour(), Coin()};
            }
        }
        return lighting;
    }

    std::mt19937 random_;
    std::size_t capacity_ = 0;
    std::vector<int> effects_;
    std::vector<int> keysOnKeyboard_;
    std::vector<KeyCode> targets_;
};

// Makes two passes. The first shows that the exported file describes what was asked for; the
// second applies that export to a fresh keyboard and user folder and expects the same text again,
// which would reveal anything the export leaves out or changes.
TEST_F(ConfigFileTest, RandomConfigurationsRoundTripByteForByte) {
    for (const unsigned seed : {1u, 2u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        FactoryReset();
        // FactoryReset has just deleted the state file, so a command runs on the emulated keyboard
        // before CRandomConfig reads that file.
        RunOk({"status"});
        const KeyboardConfig wanted = CRandomConfig(seed, StateFile()).Make();
        const std::string file =
            WriteFile("random.toml", FormatConfigFile(wanted, "a test")).string();
        RunOk({"apply", file});
        const std::string first = Export();

        // What was asked for is what the keyboard holds.
        const ConfigParseResult read = ParseConfigFile(first);
        ASSERT_TRUE(read.errors.empty()) << read.errors.front().message;
        EXPECT_EQ(read.config.activeProfile, wanted.activeProfile);
        ASSERT_EQ(read.config.macros->size(), wanted.macros->size());
        // For macros the name, cycles and action count are compared, not the individual actions.
        // Below, the lighting parts are compared whole, while for keys it is the number of
        // assignments.
        for (std::size_t m = 0; m < wanted.macros->size(); ++m) {
            const MacroRecord& a = (*read.config.macros)[m].record;
            const MacroRecord& b = (*wanted.macros)[m].record;
            EXPECT_EQ(MacroName(a), MacroName(b));
            EXPECT_EQ(a.cycles, b.cycles);
            EXPECT_EQ(a.actionCount, b.actionCount);
        }
        for (std::size_t p = 0; p < wanted.profiles.size(); ++p) {
            EXPECT_EQ(read.config.profiles[p].lighting, wanted.profiles[p].lighting);
            EXPECT_EQ(read.config.profiles[p].userLighting, wanted.profiles[p].userLighting);
            EXPECT_EQ(read.config.profiles[p].keys->size(), wanted.profiles[p].keys->size());
        }

        FactoryReset();
        // Apply reads export.toml before the next Export overwrites it; the text to compare with
        // is already held in `first`.
        RunOk({"apply", (dir_ / "export.toml").string()});
        EXPECT_EQ(Export(), first);
    }
}

TEST_F(ConfigFileTest, ApplyingWhatTheKeyboardHoldsSendsNoWriteFrame) {
    // These commands put something other than the factory state into the key maps, macros,
    // lighting and key colours, so that the comparison inside apply is tried on each kind of part.
    RunOk({"keys", "assign", "Caps Lock", "lctrl"});
    RunOk({"keys", "assign", "F1", "media:mute", "--profile", "2"});
    RunOk({"macros", "import", "-"}, "macro \"Hi\"\n press A\n wait 30\n release A\nend\n");
    RunOk({"keys", "assign", "G2B", "macro:1", "--profile", "3"});
    RunOk({"lighting", "set", "--profile", "3", "--effect", "20"});
    RunOk({"colours", "paint", "W", "00FF00", "--profile", "3"});
    const std::string file = (dir_ / "export.toml").string();
    Export();
    const Memory before = KeyboardMemory();

    const RunResult applied = RunOk({"--trace", Trace().string(), "apply", file});
    EXPECT_EQ(applied.out, "the keyboard already holds this configuration; nothing to write\n");
    // Shows that the trace was recorded and that apply did talk to the keyboard. Without this
    // check, a missing trace file would let the next expectation pass for the wrong reason.
    EXPECT_FALSE(CommandsSent(Trace()).empty());
    EXPECT_THAT(WritesSent(Trace()), ::testing::IsEmpty());
    EXPECT_TRUE(KeyboardMemory() == before);
}

TEST_F(ConfigFileTest, ApplyWritesOnlyThePartsThatDifferAndDryRunWritesNothing) {
    Export();
    const Memory factory = KeyboardMemory();
    // Names one field of profile 2 and one key of profile 1. Everything else is left out, and so
    // has to stay as it is.
    const std::string file = WriteFile("part.toml", "[profile.2.lighting]\n"
                                                    "brightness = 1\n"
                                                    "[profile.1.keys]\n"
                                                    "Esc = \"disable\"\n")
                                 .string();

    const auto filesBefore = Files();
    const RunResult dry = RunOk({"--trace", Trace().string(), "apply", file, "--dry-run"});
    EXPECT_THAT(dry.out, HasSubstr("profile 1: Esc: default -> disabled\n"));
    EXPECT_THAT(dry.out, HasSubstr("profile 2 lighting: brightness 4 -> 1\n"));
    EXPECT_THAT(dry.out, HasSubstr("dry run: nothing was written"));
    EXPECT_THAT(WritesSent(Trace()), ::testing::IsEmpty());
    EXPECT_TRUE(KeyboardMemory() == factory);

    const RunResult applied = RunOk({"--trace", Trace().string(), "apply", file});
    EXPECT_THAT(applied.out, HasSubstr("written and verified"));
    // One key map (in several frames) and one parameter byte, each in its own access.
    std::vector<std::uint8_t> commands;
    // Collapses runs of the same command, so that 1 8 8 8 2 becomes 1 8 2 and the expectation does
    // not depend on how many frames a key map takes.
    for (const std::uint8_t command : CommandsSent(Trace())) {
        if (commands.empty() || commands.back() != command) {
            commands.push_back(command);
        }
    }
    // Commands 1 and 2 enclose each write: first the key map (8), then the parameter (6). The
    // search wants these six next to each other but allows other commands before and after, such
    // as those that read the keyboard.
    const std::vector<std::uint8_t> writes{1, 8, 2, 1, 6, 2};
    EXPECT_NE(std::search(commands.begin(), commands.end(), writes.begin(), writes.end()),
              commands.end());
    // Here the reads are filtered out before the runs are collapsed, so any further kind of write,
    // or a return to the key map after the parameters, would add an element and fail.
    std::vector<std::uint8_t> distinctWrites = WritesSent(Trace());
    distinctWrites.erase(std::unique(distinctWrites.begin(), distinctWrites.end()),
                         distinctWrites.end());
    EXPECT_THAT(distinctWrites, ::testing::ElementsAre(8, 6));

    const Memory after = KeyboardMemory();
    EXPECT_EQ(after.macros, factory.macros);
    EXPECT_EQ(after.colours, factory.colours);
    // The expected parameters are the factory ones with a single byte changed: byte 1 of the
    // second block, the brightness of profile 2, which goes from 4 to 1. Comparing the whole area
    // also shows that nothing around that byte was touched.
    Bytes parameters = factory.parameters;
    parameters[kParamBlockSize + 1] = 1;
    EXPECT_EQ(after.parameters, parameters);
    EXPECT_NE(after.keyMaps, factory.keyMaps);
    // Leaves out the first kKeyMapSize bytes, profile 1's map, where Esc changed. The maps of
    // profiles 2 and 3 must be equal to the factory ones.
    EXPECT_EQ(Bytes(after.keyMaps.begin() + kKeyMapSize, after.keyMaps.end()),
              Bytes(factory.keyMaps.begin() + kKeyMapSize, factory.keyMaps.end()));
}

TEST_F(ConfigFileTest, BrokenFilesAreRefusedWithTheirLineAndNothingIsWritten) {
    const std::string exported = Export();
    std::size_t capacity = 0;
    {
        CEmulatorProbe probe(StateFile());
        capacity = probe.Memory(DEVPIPE_EMU_AREA_SETTINGS, 11, 1)[0] * 128u;
    }
    std::string longMacro =
        "[profile.1.keys]\nG1 = \"macro:1\"\n\n[[macros]]\nname = \"Long\"\nactions = [\n";
    for (std::size_t i = 0; i < capacity / 8 + 1; ++i) {
        longMacro += "  \"press A\", \"release A\",\n";
    }
    longMacro += "]\n";
    // Cuts the exported file right after the opening quote of its first name, the 8 characters of
    // the searched text, which leaves a string without an end. The expected line is the number of
    // line breaks before the cut, plus one.
    const std::size_t cut = exported.find("name = \"") + 8;
    const std::size_t cutLine =
        static_cast<std::size_t>(std::count(
            exported.begin(), exported.begin() + static_cast<std::ptrdiff_t>(cut), '\n')) +
        1;

    // Three spellings of a name with 50000 parts: a plain key, a table header whose closing
    // bracket is added in the case itself, and quoted parts that alternate between both kinds of
    // quotes, half of them with spaces around the dot.
    std::string dottedKey = "a";
    std::string tableHeader = "[a";
    std::string quotedKey = "\"a\"";
    for (int level = 1; level < 50000; ++level) {
        dottedKey += ".a";
        tableHeader += ".a";
        quotedKey += level % 2 == 0 ? ".\"a\"" : " . 'a'";
    }
    struct Case {
        std::string text;
        std::vector<std::string> errors; // "LINE: message part"
    };
    const Case cases[] = {
        // The user lighting mode: 0 to 9.
        {"[profile.1.user-lighting]\nmode = 10\n", {"2: mode must be a number from 0 to 9"}},
        {"[profile.2.user-lighting]\n\nmode = -1\n", {"3: mode must be a number from 0 to 9"}},
        // Nesting that would take the parser's stack is measured before parsing.
        {"active-profile = 1\n" + dottedKey + " = 1\n",
         {"2: a key or table name of more than 16 dotted parts"}},
        {tableHeader + "]\nx = 1\n", {"1: a key or table name of more than 16 dotted parts"}},
        {"x = { " + dottedKey + " = 1 }\n", {"1: a key or table name of more than 16"}},
        {"active-profile = 1\n" + quotedKey + " = 1\n",
         {"2: a key or table name of more than 16 dotted parts"}},
        {"[" + quotedKey + "]\n", {"1: a key or table name of more than 16 dotted parts"}},
        {"x = " + std::string(10000, '[') + "\n", {"1: arrays or inline tables nested more"}},
        {"x = \"" + dottedKey + "\"\ny = " + std::string(20000, '{') + "\n",
         {"2: arrays or inline tables nested more than 16 deep"}},
        // Codes past 16 bits are refused, not cut to another key.
        {"[profile.1.keys]\n\"code:65601\" = \"A\"\n", {"2: unknown key 'code:65601'"}},
        {"[profile.1.keys]\nA = \"code:65584\"\n", {"2: 'A': the keyboard cannot send"}},
        {"[[macros]]\nname = \"x\"\nactions = [\"press code:65601\"]\n",
         {"3: unknown key 'code:65601'"}},
        {"[[macros]]\nname = \"x\"\nactions = [\n\"press A\",\n\"press code:65535\"]\n",
         {"5: the keyboard cannot play 'code:65535' in a macro"}},
        {"[profile.1.keys]\nNoSuchKey = \"A\"\n", {"2: unknown key 'NoSuchKey'"}},
        {longMacro, {"4: the macros up to this one need"}},
        {"[profile.1.lighting]\nspeed = 1\nbrightness = 9\n",
         {"3: brightness must be a number from 0 to 4"}},
        {"[profile.3.lighting]\ncolour = \"#GG0000\"\n",
         {"2: colour must be a colour \"#RRGGBB\" in hexadecimal, not \"#GG0000\""}},
        {"[profile.1.lighting]\nbrightness = 1\n\n[profile.1.lighting]\nspeed = 1\n",
         {"4: cannot redefine existing table"}},
        {exported.substr(0, cut), {std::to_string(cutLine) + ": "}},
        // Every fault, in line order.
        {"active-profile = 4\nmacros = []\n[profile.2.keys]\nA = \"macro:7\"\nB = \"nothing\"\n"
         "[profile.2.user-lighting]\nmodes = []\n",
         {"1: active-profile must be a number from 1 to 3", "4: 'A': there is no macro 7",
          "5: 'B': unknown key or action 'nothing'", "7: user-lighting needs all ten modes"}},
        {"[profile.1.user-lighting.modes]\n", {"1: user-lighting needs all ten modes"}},
        {"[[macros]]\nname = \"x\"\nactions = [\"press A\", \"wait 5\"]\n",
         {"3: wait takes milliseconds from 0 to 40950 in steps of 10"}},
        {"[profile.1.lighting]\neffect = 19\nbrightnes = 1\n",
         {"2: effect must be an effect's code", "3: unknown field 'brightnes' in lighting"}},
    };
    // The state every refused file must leave behind. Both are taken before the first broken.toml
    // is written, which is why the loop deletes that file before it compares the list of files.
    const Memory memory = KeyboardMemory();
    const auto files = Files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 200));
        const std::string file = WriteFile("broken.toml", c.text).string();
        const RunResult result = Run({"apply", file});
        EXPECT_EQ(result.exitCode, kExitFailure);
        std::vector<std::string> lines;
        std::istringstream err(result.err);
        for (std::string line; std::getline(err, line);) {
            lines.push_back(line);
        }
        // At least one fault and the closing summary, which is the last line.
        ASSERT_GE(lines.size(), 2u) << result.err;
        EXPECT_THAT(lines.back(), HasSubstr("in " + file + "; nothing was written"));
        // Each expected fault on a line "tesselixctl: FILE:LINE: ...", in this order.
        std::size_t at = 0;
        for (const std::string& error : c.errors) {
            const std::size_t colon = error.find(": ");
            const std::string prefix = "tesselixctl: " + file + ":" + error.substr(0, colon + 2);
            const std::string text = error.substr(colon + 2);
            bool found = false;
            // `at` carries on from one expected error to the next, which enforces their order; it
            // also moves past a matching line, so one line cannot serve two expectations. The
            // bound leaves out the summary. Additional faults in between are allowed, and an
            // expectation with no text after its line number, as for the cut file, accepts any
            // message on that line.
            for (; at + 1 < lines.size() && !found; ++at) {
                found = lines[at].starts_with(prefix) &&
                        lines[at].find(text, prefix.size()) != std::string::npos;
            }
            EXPECT_TRUE(found) << error << "\n" << result.err;
        }
        EXPECT_EQ(result.out, "");
        std::filesystem::remove(file);
        EXPECT_TRUE(KeyboardMemory() == memory);
        EXPECT_TRUE(Files() == files);
    }
}

// The nesting limits at their edge: the deepest nesting allowed reaches the parser (which
// then finds other faults), one level more is refused before it.
TEST(ConfigFileReading, NestingLimitsHoldAtTheirEdge) {
    // Joins `count` copies of `part` with `between` in the gaps: "a", 3 and "." give "a.a.a".
    const auto repeated = [](std::string_view part, int count, std::string_view between) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += (i == 0 ? "" : std::string(between)) + std::string(part);
        }
        return text;
    };
    const std::string dotted = "dotted parts";
    const std::string nested = "nested more than 16 deep";
    struct Case {
        std::string text;
        std::string refusal; // the nesting error, or empty when the nesting is allowed
    };
    // Each form comes as a pair, 16 levels and then 17, so a limit that is off by one in either
    // direction fails one of the two.
    const Case cases[] = {
        {repeated("a", 16, ".") + " = 1\n", ""},
        {repeated("a", 17, ".") + " = 1\n", dotted},
        {"[" + repeated("\"a\"", 16, " . ") + "]\n", ""},
        {"[" + repeated("\"a\"", 17, " . ") + "]\n", dotted},
        {"x = " + std::string(16, '[') + "1" + std::string(16, ']') + "\n", ""},
        {"x = " + std::string(17, '[') + "1" + std::string(17, ']') + "\n", nested},
        {"x = " + repeated("{ a = ", 16, "") + "1" + std::string(16, '}') + "\n", ""},
        {"x = " + repeated("{ a = ", 17, "") + "1" + std::string(17, '}') + "\n", nested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ConfigParseResult parsed = ParseConfigFile(c.text);
        // Allowed texts also give errors, because their names are not fields of a configuration.
        // Having errors therefore does not tell the two outcomes apart; the text of the first
        // message does.
        ASSERT_FALSE(parsed.errors.empty()) << "no such field";
        const std::string& first = parsed.errors.front().message;
        if (c.refusal.empty()) {
            EXPECT_EQ(first.find(dotted), std::string::npos) << first;
            EXPECT_EQ(first.find(nested), std::string::npos) << first;
        } else {
            EXPECT_NE(first.find(c.refusal), std::string::npos) << first;
            EXPECT_EQ(parsed.errors.size(), 1u) << "refused before the parser ran";
        }
    }
}

// Macros without a number take the lowest numbers nobody uses, in file order, however many
// of the numbers in a row are taken.
TEST(ConfigFileReading, UnnumberedMacrosTakeTheLowestFreeNumbers) {
    struct Case {
        std::vector<int> numbers; // 0: none given
        std::vector<int> expected;
    };
    // In {0, 0, 2} the first macro takes 1, and the second has to skip 2 although the macro that
    // claims it comes later in the file, so it gets 3. Numbers that are given must therefore all
    // be known before any is handed out.
    const Case cases[] = {
        {{1, 2, 0}, {1, 2, 3}},
        {{0, 1}, {2, 1}},
        {{1, 2, 3, 0, 0}, {1, 2, 3, 4, 5}},
        {{0, 0, 2}, {1, 3, 2}},
        {{3, 1, 2, 5, 0, 0}, {3, 1, 2, 5, 4, 6}},
        {{0, 0, 0}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const int number : c.numbers) {
            text += "[[macros]]\nname = \"m\"\nactions = [\"press A\"]\n";
            // The number follows the other fields and still belongs to the macro just opened,
            // since a TOML table lasts until the next header.
            if (number != 0) {
                text += "number = " + std::to_string(number) + "\n";
            }
        }
        const ConfigParseResult parsed = ParseConfigFile(text);
        ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front().message;
        ASSERT_TRUE(parsed.config.macros.has_value());
        std::vector<int> numbers;
        for (const MacroConfig& macro : *parsed.config.macros) {
            numbers.push_back(macro.record.number);
        }
        EXPECT_EQ(numbers, c.expected) << text;
    }
}

// Through apply: the unnumbered third macro is macro 3, and a key can play it by that number.
TEST_F(ConfigFileTest, AnUnnumberedMacroAfterMacrosOneAndTwoIsMacroThree) {
    Export();
    const std::string file = WriteFile("three.toml", "[[macros]]\nnumber = 1\nname = \"one\"\n"
                                                     "actions = [\"press A\", \"release A\"]\n"
                                                     "[[macros]]\nnumber = 2\nname = \"two\"\n"
                                                     "actions = [\"press B\", \"release B\"]\n"
                                                     "[[macros]]\nname = \"three\"\n"
                                                     "actions = [\"press C\", \"release C\"]\n"
                                                     "[profile.1.keys]\nG1 = \"macro:3\"\n")
                                 .string();
    RunOk({"apply", file});
    const JsonValue macros = RunJson({"macros", "list"});
    ASSERT_EQ(macros["macros"].items.size(), 3u);
    EXPECT_EQ(macros["macros"][2]["number"].Int(), 3);
    EXPECT_EQ(macros["macros"][2]["name"].Utf8(), "three");
}

// Switching a profile to per-key lighting (effect 20) with its mode unchanged sends that
// mode's key colours: the keyboard shows the mode's keys, not what it held before.
TEST_F(ConfigFileTest, SwitchingToPerKeyLightingSendsTheModesColours) {
    Export();
    // Moves profile 2 away from effect 20 first, so that the later apply is a real switch.
    RunOk({"apply", WriteFile("effect1.toml", "[profile.2.lighting]\neffect = 1\n").string()});
    {
        CEmulatorProbe probe(StateFile());
        // Clears the 3 * 125 = 375 colour bytes at the start of profile 2's block at 512. Any
        // other value found there afterwards must have been sent by the apply.
        probe.SetMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 512, Bytes(3 * 125, 0));
    }
    const std::string file =
        WriteFile("effect20.toml", "[profile.2.lighting]\neffect = 20\n").string();
    const RunResult applied = RunOk({"--trace", Trace().string(), "apply", file});
    EXPECT_THAT(applied.out, HasSubstr("profile 2 lighting: effect 1 -> 20"));
    EXPECT_THAT(applied.out, HasSubstr("written and verified"));
    EXPECT_THAT(WritesSent(Trace()), ::testing::Contains(17)) << "the key colours";
    const auto coloursOfProfile2 = [this] {
        CEmulatorProbe probe(StateFile());
        return probe.Memory(DEVPIPE_EMU_AREA_KEY_COLOURS, 512, 3 * 125);
    };
    const Bytes sent = coloursOfProfile2();
    EXPECT_NE(sent, Bytes(3 * 125, 0)) << "the mode's colours reached the keyboard";

    // What choosing the same mode sends (every key of it) is what the switch sent.
    const int mode = UserLightingFile::Load(UserFolder() / "UserDengColor_1.userd").PresentMode();
    {
        // Clears the colours again, so that the final comparison measures what the mode command
        // sends and not what the switch left behind. The mode number comes from
        // UserDengColor_1.userd, whose number counts profiles from 0.
        CEmulatorProbe probe(StateFile());
        probe.SetMemory(DEVPIPE_EMU_AREA_KEY_COLOURS, 512, Bytes(3 * 125, 0));
    }
    RunOk({"colours", "mode", std::to_string(mode), "--profile", "2"});
    EXPECT_EQ(sent, coloursOfProfile2());
}

TEST_F(ConfigFileTest, ApplyUnderFaultsEitherVerifiesOrReportsTheFailure) {
    const EmulatorControls emulator = LookUpEmulatorControls();
    ASSERT_NE(emulator.injectFault, nullptr);
    RunOk({"keys", "assign", "Caps Lock", "lctrl"});
    RunOk({"macros", "import", "-"}, "macro \"Hi\"\n press A\n wait 30\n release A\nend\n");
    RunOk({"lighting", "set", "--profile", "2", "--brightness", "1", "--effect", "20"});
    RunOk({"colours", "paint", "Q", "123456", "--profile", "2"});
    const std::string wanted = Export();
    const std::string file = (dir_ / "wanted.toml").string();
    // A copy under its own name is needed because Export, called again inside the loop, overwrites
    // export.toml.
    ASSERT_TRUE(WriteFileAtomically(file, std::string_view(wanted)));

    struct Fault {
        int kind;
        int count;
    };
    const Fault faults[] = {{DEVPIPE_EMU_FAULT_STATUS_255, 1},
                            {DEVPIPE_EMU_FAULT_CORRUPT, 3},
                            {DEVPIPE_EMU_FAULT_DROP, 1},
                            {DEVPIPE_EMU_FAULT_STATUS_254, 1}};
    int verified = 0;
    int failed = 0;
    for (const Fault& fault : faults) {
        // Moves the fault through the exchange in steps of 11, from 0 to 110. That makes 11
        // positions for each of the four faults, 44 runs in all, each starting from a reset
        // keyboard.
        for (int skip = 0; skip < 120; skip += 11) {
            SCOPED_TRACE("fault " + std::to_string(fault.kind) + " after " + std::to_string(skip));
            FactoryReset();
            RunOk({"status"});
            // The fault is set from this hook during the apply run, not before it, so the status
            // command above runs without it. The function refers to the loop's variables, so it
            // must not outlive this round.
            environment_.onKeyboardReady = [&] {
                emulator.injectFault(fault.kind, skip, fault.count, 0);
            };
            const RunResult result = Run({"apply", file});
            // Has to be cleared before the Export below, which would otherwise run with a new
            // fault of its own.
            environment_.onKeyboardReady = nullptr;
            if (result.exitCode == 0) {
                ++verified;
                EXPECT_THAT(result.out, HasSubstr("written and verified"));
                EXPECT_EQ(Export(), wanted);
            } else {
                ++failed;
                EXPECT_THAT(result.err, HasSubstr("tesselixctl: ")) << result.out;
                EXPECT_THAT(result.out, ::testing::Not(HasSubstr("verified")));
            }
        }
    }
    // Both outcomes have to occur. If every run succeeded or every run failed, one of the branches
    // above would never have been tested.
    EXPECT_GT(verified, 0);
    EXPECT_GT(failed, 0);
}

TEST_F(ConfigFileTest, PartsLeftOutStayAndNamesAreReadInEveryForm) {
    // Gives profile 2 an assignment that the file does not mention; it must still be there at the
    // end.
    RunOk({"keys", "assign", "F2", "disable", "--profile", "2"});
    const std::string file =
        WriteFile("keys.toml", "[[macros]]\nname = \"Two\"\nnumber = 9\nactions = [\"press B\"]\n\n"
                               "[[macros]]\nname = \"One\"\nactions = [\"press mouse:left\"]\n\n"
                               "[profile.1.keys]\n"
                               "capslock = \"Escape\"\n"
                               "\"code:59\" = \"macro:One\"\n"
                               "G3B = \"macro:9\"\n"
                               "kp7 = \"stop-macro\"\n"
                               "\"Right Ctrl\" = \"media:volume-up\"\n"
                               "A = \"A\"\n")
            .string();
    RunOk({"apply", file});
    const ConfigParseResult read = ParseConfigFile(Export());
    ASSERT_TRUE(read.errors.empty());
    const auto& macros = *read.config.macros;
    ASSERT_EQ(macros.size(), 2u);
    EXPECT_EQ(MacroName(macros[0].record), u"Two");
    EXPECT_EQ(MacroName(macros[1].record), u"One");
    const auto& keys = *read.config.profiles[0].keys;
    // Looks a key up by its name in the exported configuration. A key without an assignment makes
    // `at` throw, which fails the test.
    const auto at = [&](const char* name) { return keys.at(*FindConfigKey(name)); };
    EXPECT_EQ(keys.size(), 5u); // A given itself keeps its own function
    EXPECT_EQ(at("Caps Lock").value, 1u);
    EXPECT_EQ(at("F1").kind, kKeyKindMacro);
    EXPECT_EQ(at("F1").value, 2u); // "One", now second in the keyboard's list
    // The file calls this macro 9, but after the export it is 1, its place in the keyboard's list.
    // References follow the macro, not the number written in the file.
    EXPECT_EQ(at("G3B").value, 1u);
    EXPECT_EQ(at("Num 7").kind, kKeyKindStopMacro);
    EXPECT_EQ(at("Right Ctrl").kind, kKeyKindMultimedia);
    // Profile 2 was not in the file.
    EXPECT_EQ(read.config.profiles[1].keys->size(), 1u);
}

// Whatever names a lighting file holds, written by another program or by hand, export writes
// a file that apply takes back.
TEST_F(ConfigFileTest, ExportWritesModeNamesThatApplyAccepts) {
    Export();
    const std::filesystem::path lighting = UserFolder() / "UserDengColor_0.userd";
    // Covers a tab, a lone control character, quotes with spaces, bytes that are not valid UTF-8
    // and an escape sequence. A \x escape takes in every hexadecimal digit that follows it, so a
    // letter from a to f placed directly after one would change the byte.
    ASSERT_TRUE(WriteFileAtomically(lighting, "[MODENAME]\n0=Game\tnight\n1=\x01\n2=\"  x  \"\n"
                                              "3=\xFF\xFE\n4=\x1B[31mred\n"));
    const std::string exported = Export();
    const ConfigParseResult read = ParseConfigFile(exported);
    EXPECT_TRUE(read.errors.empty()) << exported;
    const auto& modes = read.config.profiles[0].userLighting->modes;
    // The tab becomes a space, the name with nothing printable is replaced by "0", and the quotes
    // and outer spaces are dropped. For modes 3 and 4 it is enough that the exported file parses
    // and can be applied.
    EXPECT_EQ(modes[0].name, "Game night");
    EXPECT_EQ(modes[1].name, "0");
    EXPECT_EQ(modes[2].name, "x");
    RunOk({"apply", (dir_ / "export.toml").string()});
}

TEST_F(ConfigFileTest, TheDocumentedExampleAppliesAndThenHasNothingMoreToWrite) {
    // Reads the example from the source tree, so an edit to that document can fail this test. It
    // has to keep changing Caps Lock to Ctrl in profile 1, and every value in it must read back
    // from the keyboard as written, or the second apply would find something to write.
    const std::filesystem::path example =
        std::filesystem::path(TESSELIX_SOURCE_DIR) / "docs" / "keyboard-config.toml";
    ASSERT_TRUE(std::filesystem::exists(example));
    const RunResult first = RunOk({"apply", example.string()});
    EXPECT_THAT(first.out, HasSubstr("profile 1: Caps Lock: default -> Ctrl"));
    EXPECT_THAT(first.out, HasSubstr("written and verified"));
    const RunResult second = RunOk({"--trace", Trace().string(), "apply", example.string()});
    EXPECT_EQ(second.out, "the keyboard already holds this configuration; nothing to write\n");
    EXPECT_THAT(WritesSent(Trace()), ::testing::IsEmpty());
}

} // namespace
} // namespace tesselix::ctl::test
