/*
 * Turns a KeyboardConfig into TOML text and reads such text back, collecting faults with their
 * lines as it goes. Writing builds a tree of toml++ tables from the bottom up and prints it in one
 * go; it dereferences the optional parts of the configuration, so they must be set. Reading walks
 * the parsed tree with a CConfigReader, whose methods fill one shared result: a faulty value is
 * recorded, left out, and the walk goes on. References from keys to macros are resolved after the
 * walk, since they need the macros with their final numbers. The two directions share word lists
 * and naming rules, so a change to one usually needs the matching change in the other.
 */
#include "platform/toml/KeyboardConfigFile.h"

#include "core/base/Decimal.h"
#include "core/base/Unicode.h"
#include "core/base/ValueWords.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyWords.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/KeySlots.h"
#include "core/macros/MacroText.h"
#include "core/text/Text.h"
#include "platform/toml/TomlFaults.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace tesselix {

namespace {

constexpr int kEnglishIndex = 0;
// Upper limit of brightness and speed alike; both start at 0, so there are five positions.
constexpr int kHighestPosition = 4;
constexpr int kHighestCycles = 255;
constexpr std::string_view kCodePrefix = kConfigKeyCodePrefix;
constexpr std::string_view kFnName = "Fn";
constexpr std::string_view kBaseWord = "base";
// The order of the words in these lists is part of the format's meaning. Word() returns the index
// of the word it finds and the reader stores that index, while the writer indexes the lists with
// the stored value, so swapping two entries would change what existing files mean. "green", for
// example, is stored as 2 and written back from 2.
constexpr std::array<std::string_view, 4> kColourChoices{"red", "yellow", "green", "blue"};
// The reader stores the index as the tool, while the writer compares the tool with kBasePenTool,
// so "base-pen" has to stand at the index equal to that constant for a file to survive the round
// trip.
constexpr std::array<std::string_view, 2> kTools{"colour-pen", "base-pen"};
constexpr std::array<std::string_view, 2> kTriggers{"single-key", "grid"};
// Index 0 corresponds to firstDirection being true, both in LightingTable and in Lighting.
constexpr std::array<std::string_view, 2> kDirections{"first", "second"};

std::string Hex(Colour colour) {
    return "#" + FormatRgb(colour.red, colour.green, colour.blue);
}

// Gives an empty string when the language data has no name for the code, so that the missing-text
// marker does not get into a file. The reader checks that effect-name is a string and then ignores
// it, so an empty one does no harm.
std::string EnglishEffectName(int code) {
    const std::string name = ModeText(std::to_string(code), kEnglishIndex);
    return name == kMissingText ? std::string() : name;
}

// --- Writing ----------------------------------------------------------------------------

std::string FormatAction(const KeyAssignment& key) {
    // Produces the text form of a key's action, which ParseAction has to be able to read back.
    // Kinds without a case of their own are written as "default".
    switch (key.kind) {
    case kKeyKindDisabled:
        return "disable";
    case kKeyKindKey: {
        const auto code = static_cast<KeyCode>(key.value);
        // Mouse choices are stored with the same kind as ordinary keys, so they have to be picked
        // out by code before the general key name is used.
        if (const std::optional<int> mouse = MouseChoiceOfKey(code)) {
            return "mouse:" + std::string(kMouseChoiceNames[static_cast<std::size_t>(*mouse)]);
        }
        return MacroKeyName(code);
    }
    case kKeyKindMacro:
        return "macro:" + std::to_string(key.value);
    case kKeyKindStopMacro:
        return "stop-macro";
    case kKeyKindMultimedia:
        return "media:" +
               std::string(KeyLabel(MultimediaChoiceKeyCode(static_cast<int>(key.value))));
    // Functions are stored counting from 0 but written counting from 1: value 0 becomes
    // "function:1".
    case kKeyKindFunction:
        return "function:" + std::to_string(key.value + 1);
    default:
        return "default";
    }
}

// The key button whose name a colour slot goes by: the grid key in it.
std::string SlotName(int slot) {
    // Goes from slot to grid row, from the row's control to its button, and from the button's code
    // to the key name. This is the reverse of ColourSlotOf. If no grid key is found the slot is
    // named "Fn", which ColourSlotOf turns back into kFnSlot.
    for (const KeySlotRow& row : KeySlotGrid()) {
        if (row.kind != KeyButtonKind::Grid || row.Slot() != slot) {
            continue;
        }
        for (const KeyButtonRow& button : KeyButtonTable()) {
            if (button.controlId == row.controlId) {
                return ConfigKeyName(KeyIndexOf(button.code));
            }
        }
    }
    return std::string(kFnName);
}

// The reader splits this text after seven characters, so the colour must come first and be
// followed by nothing, or by exactly one space and the word "base".
std::string FormatKeyColour(const KeyColourEntry& entry) {
    return Hex(entry.colour) + (entry.followsBase ? " " + std::string(kBaseWord) : "");
}

// Every optional is dereferenced without a test, so the lighting must be complete, and the values
// used as indexes must lie within their word lists: 0 to 3 for the colour choice, 0 or 1 for the
// trigger.
toml::table LightingTable(const LightingConfig& lighting) {
    toml::table table;
    table.insert("effect", *lighting.effect);
    table.insert("effect-name", EnglishEffectName(*lighting.effect));
    table.insert("brightness", *lighting.brightness);
    table.insert("speed", *lighting.speed);
    table.insert("direction", std::string(kDirections[*lighting.firstDirection ? 0 : 1]));
    table.insert("colour", Hex(*lighting.colour));
    table.insert("multicolour", *lighting.multiColour);
    table.insert("colour-choice",
                 std::string(kColourChoices[static_cast<std::size_t>(*lighting.colourChoice)]));
    table.insert("report-rate", *lighting.reportRate);
    table.insert("trigger", std::string(kTriggers[static_cast<std::size_t>(*lighting.trigger)]));
    table.insert("second-colour", Hex(*lighting.secondColour));
    table.insert("second-multicolour", *lighting.secondMultiColour);
    table.insert("third-colour", Hex(*lighting.thirdColour));
    table.insert("third-multicolour", *lighting.thirdMultiColour);
    return table;
}

toml::table UserLightingTable(const UserLightingConfig& lighting) {
    toml::table table;
    table.insert("mode", *lighting.mode);
    // A mode's number is not written; its place in this array is its number. The modes therefore
    // have to be written in order and without gaps, and the reader insists on the full count.
    toml::array modes;
    for (const UserModeConfig& mode : lighting.modes) {
        toml::table entry;
        entry.insert("name", *mode.name);
        // Any tool other than kBasePenTool is written as "colour-pen".
        entry.insert("tool", std::string(kTools[*mode.tool == kBasePenTool ? 1 : 0]));
        entry.insert("base-colour", Hex(*mode.baseColour));
        entry.insert("paint-colour", Hex(*mode.paintColour));
        toml::table keys;
        for (const auto& [slot, colour] : mode.keys) {
            keys.insert(SlotName(slot), FormatKeyColour(colour));
        }
        entry.insert("keys", std::move(keys));
        modes.push_back(std::move(entry));
    }
    table.insert("modes", std::move(modes));
    return table;
}

// Writes the macros in the form that Macro() reads. The number is always written, so the "macro:N"
// actions of keys still point to the same macro when the file is read back.
toml::array MacroArray(const std::vector<MacroConfig>& macros) {
    toml::array array;
    for (const MacroConfig& macro : macros) {
        toml::table entry;
        entry.insert("number", macro.record.number);
        entry.insert("name", Utf16ToUtf8(MacroName(macro.record)));
        entry.insert("cycles", macro.record.cycles);
        toml::array actions;
        for (const MacroAction& action : ValidActions(macro.record)) {
            actions.push_back(
                std::string(action.kind == kMacroKeyReleased ? "release " : "press ") +
                MacroKeyName(action.keyCode));
            // The delay belongs to the action just written and so follows it as a line of its own:
            // a press with a delay of 50 gives "press KEY" and then "wait 50". A delay of 0 gives
            // no line.
            if (action.delay != 0) {
                actions.push_back("wait " + std::to_string(action.delay));
            }
        }
        entry.insert("actions", std::move(actions));
        array.push_back(std::move(entry));
    }
    return array;
}

// --- Reading ----------------------------------------------------------------------------

// The faults of a file, each with the line it was found on.
class CConfigReader final : private CTomlFaults {
public:
    // The fault helpers of the base class get the errors list of result_, the same list that
    // ResolveMacroReferences adds to, so faults from both stages end up together.
    CConfigReader() : CTomlFaults(result_.errors) {}

    // Good for one call per reader, because the result is moved out on return. If the text cannot
    // be parsed, the result carries the faults and an untouched configuration.
    ConfigParseResult Read(std::string_view text) {
        const std::optional<toml::table> root = Parse(text, kMaxConfigFileBytes, "configuration");
        if (!root) {
            return std::move(result_);
        }
        for (const auto& [key, node] : *root) {
            const std::string_view name = key.str();
            if (name == "active-profile") {
                if (const auto value = Integer(node, 1, kProfileCount, "active-profile")) {
                    // Profiles count from 1 in the file and from 0 in the configuration:
                    // "active-profile = 2" is stored as 1. FormatConfigFile adds the 1 back.
                    config().activeProfile = *value - 1;
                }
            } else if (name == "macros") {
                Macros(node);
            } else if (name == "profile") {
                Profiles(node);
            } else {
                Unknown(node, name, "at the top of the file");
            }
        }
        // Has to wait until the loop is done, because by then both the keys' references and the
        // macros' final numbers are known. An empty list still counts as given, so references are
        // checked against it; if the field is absent or was refused as a whole, they stay
        // unresolved.
        if (config().macros) {
            ResolveMacroReferences(*config().macros, config(), result_.errors);
        }
        // toml++ keeps a table sorted by key, so the walk meets the fields in alphabetical order
        // and not in file order. Sorting puts the faults into the order in which a reader of the
        // file meets them.
        SortByLine();
        return std::move(result_);
    }

private:
    KeyboardConfig& config() { return result_.config; }

    // A field nobody knows is a fault and is not skipped silently, so a misspelt name cannot pass
    // for a setting that was applied.
    void Unknown(const toml::node& node, std::string_view name, std::string_view where) {
        Error(LineOf(node), "unknown field '" + std::string(name) + "' " + std::string(where));
    }

    // No conversion is tried: a number or a boolean where a string belongs is a fault. An empty
    // result means that the fault has already been recorded, so callers add none of their own.
    std::optional<std::string> String(const toml::node& node, std::string_view what) {
        const auto* value = node.as_string();
        if (value == nullptr) {
            Error(LineOf(node), std::string(what) + " must be a string in double quotes");
            return std::nullopt;
        }
        return value->get();
    }

    // Returns the position of the word in the list, which the callers store as the value itself or
    // translate. The comparison is exact, so unlike key names these words are not folded. On a
    // miss the fault lists the choices in the order of the array.
    template <std::size_t N>
    std::optional<int> Word(const toml::node& node, const std::array<std::string_view, N>& words,
                            std::string_view what) {
        const std::optional<std::string> text = String(node, what);
        if (!text) {
            return std::nullopt;
        }
        const auto found = std::find(words.begin(), words.end(), *text);
        if (found == words.end()) {
            std::string choices;
            for (const std::string_view word : words) {
                choices += (choices.empty() ? "" : ", ") + std::string(word);
            }
            Error(LineOf(node),
                  std::string(what) + " must be one of " + choices + ", not \"" + *text + "\"");
            return std::nullopt;
        }
        return static_cast<int>(found - words.begin());
    }

    std::optional<Colour> ColourValue(const toml::node& node, std::string_view what) {
        const std::optional<std::string> text = String(node, what);
        if (!text) {
            return std::nullopt;
        }
        const std::optional<Colour> colour = ParseHexColour(*text);
        if (!colour) {
            Error(LineOf(node), std::string(what) +
                                    " must be a colour \"#RRGGBB\" in hexadecimal, not \"" + *text +
                                    "\"");
        }
        return colour;
    }

    // Insists on '#' and seven characters in all before handing the text to ParseRgbWord, so other
    // forms which that function might take do not become part of the file format. Its explanation
    // is dropped because both callers word their own message, quoting the whole value.
    static std::optional<Colour> ParseHexColour(std::string_view text) {
        if (text.size() != 7 || text[0] != '#') {
            return std::nullopt;
        }
        std::string why;
        const std::optional<Rgb> rgb = ParseRgbWord(text, "", why);
        if (!rgb) {
            return std::nullopt;
        }
        return Colour{rgb->red, rgb->green, rgb->blue};
    }

    // Null means that the fault has been recorded; callers simply skip the part and carry on with
    // its neighbours.
    const toml::table* Table(const toml::node& node, std::string_view what) {
        const toml::table* table = node.as_table();
        if (table == nullptr) {
            Error(LineOf(node), std::string(what) + " must be a table");
        }
        return table;
    }

    // The names under "profile" are numbers written as TOML keys, so they arrive as text and are
    // parsed here. "2" fills profiles[1]. A wrong number costs that one profile; the others are
    // still read.
    void Profiles(const toml::node& node) {
        const toml::table* profiles = Table(node, "profile");
        if (profiles == nullptr) {
            return;
        }
        for (const auto& [key, profileNode] : *profiles) {
            const std::string_view name = key.str();
            const std::optional<int> number = ParseDecimal(name);
            if (!number || *number < 1 || *number > kProfileCount) {
                Error(LineOf(profileNode),
                      "there is no profile '" + std::string(name) + "': profiles are 1, 2 and 3");
                continue;
            }
            const toml::table* profile = Table(profileNode, "profile." + std::string(name));
            if (profile != nullptr) {
                Profile(*profile, config().profiles[static_cast<std::size_t>(*number - 1)]);
            }
        }
    }

    // A part that the file does not name stays unset, which is different from an empty one: an
    // empty keys table sets an empty map.
    void Profile(const toml::table& table, ProfileConfig& profile) {
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "keys") {
                if (const toml::table* keys = Table(node, "keys")) {
                    profile.keys = Keys(*keys);
                }
            } else if (name == "lighting") {
                if (const toml::table* lighting = Table(node, "lighting")) {
                    profile.lighting = Lighting(*lighting);
                }
            } else if (name == "user-lighting") {
                if (const toml::table* lighting = Table(node, "user-lighting")) {
                    profile.userLighting = UserLighting(*lighting);
                }
            } else {
                Unknown(node, name, "in a profile (keys, lighting, user-lighting)");
            }
        }
    }

    // Builds the map from key index to action. Faulty entries are reported and left out, so the
    // map may be smaller than the table.
    std::map<int, KeyAssignment> Keys(const toml::table& table) {
        std::map<int, KeyAssignment> keys;
        // Kept apart from the map because entries with a bad action, and keys set to their
        // default, do not reach the map and a repetition of them would go unnoticed.
        std::set<int> seen;
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            const std::optional<int> index = FindConfigKey(name);
            if (!index || *index == 0) {
                Error(LineOf(node), "unknown key '" + name + "'");
                continue;
            }
            // TOML itself refuses the same name twice, but one key can go by several names, such
            // as an alias and its English label. Comparing indexes catches those. The index is
            // noted before the action is looked at, so a second mention is a fault even if the
            // first one was bad.
            if (!seen.insert(*index).second) {
                Error(LineOf(node), "key '" + name + "' is given twice");
                continue;
            }
            const std::optional<std::string> text = String(node, "the action of '" + name + "'");
            if (!text) {
                continue;
            }
            std::string why;
            std::optional<KeyAssignment> assignment = ParseAction(*index, *text, why);
            if (!assignment) {
                Error(LineOf(node), "'" + name + "': " + why);
                continue;
            }
            // ResolveMacroReferences gets no TOML nodes, so the line has to travel with the
            // assignment for later faults to be placed.
            assignment->line = LineOf(node);
            // A key set to its default is left out, and so cannot be told from a key that the file
            // does not mention.
            if (assignment->kind != kKeyKindDefault) {
                keys[*index] = std::move(*assignment);
            }
        }
        return keys;
    }

    // A key's action as `keys assign` takes it, and "stop-macro" and "code:N".
    static std::optional<KeyAssignment> ParseAction(int keyIndex, const std::string& text,
                                                    std::string& why) {
        // "stop-macro" and the code form are handled here; anything else goes to ParseKeyAction.
        // When nothing is returned, `why` holds the reason, which Keys puts behind the key's name.
        KeyAssignment assignment;
        if (FoldName(text) == "stop-macro") {
            assignment.kind = kKeyKindStopMacro;
            return assignment;
        }
        KeyAction action;
        if (text.starts_with(kCodePrefix)) {
            // Cut to 16 bits, 65540 would turn into 4 and pass for that key. A code within range
            // must still be in the catalogue and be sent as a keyboard key; one with another kind
            // of device function is refused too.
            const std::optional<int> code = ParseDecimal(text.substr(kCodePrefix.size()));
            // Checked before it is taken as 16 bits, which would make it another key.
            if (!code || *code < 0 || *code > 0xFFFF ||
                !IsCatalogueKey(static_cast<KeyCode>(*code)) ||
                DeviceFunctionOfKey(static_cast<KeyCode>(*code)).kind != kDeviceKindKeyboard) {
                why = "the keyboard cannot send '" + text + "'";
                return std::nullopt;
            }
            action = {kKeyKindKey, static_cast<std::uint32_t>(*code), {}};
        } else if (std::optional<KeyAction> parsed = ParseKeyAction(text, why)) {
            action = std::move(*parsed);
        } else {
            return std::nullopt;
        }
        // A macro is kept as a reference, because the macros may not have been read yet and those
        // without a number do not have theirs. The value stays unset until ResolveMacroReferences
        // runs, so there is no record to compose here.
        if (action.kind == kKeyKindMacro) {
            assignment.kind = kKeyKindMacro;
            assignment.macroReference = action.macroReference;
            return assignment;
        }
        // Kind and value are taken from the composed record and not straight from the action,
        // since the record depends on the key as well. It is this kind that Keys tests to decide
        // whether the key is stored.
        const KeyRecord record =
            ComposeKeyRecord(keyIndex, {.kind = action.kind, .value = action.value, .cycles = 0});
        assignment.kind = record.kind;
        assignment.value = record.value;
        return assignment;
    }

    // Fields that are missing or faulty leave their optional empty; no defaults are filled in
    // here.
    LightingConfig Lighting(const toml::table& table) {
        LightingConfig lighting;
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "effect") {
                lighting.effect = Effect(node);
                // Set even when the effect was refused, as the line is known either way.
                lighting.effectLine = LineOf(node);
            } else if (name == "effect-name") {
                String(node, name); // for people; the code decides
            } else if (name == "brightness") {
                lighting.brightness = Integer(node, 0, kHighestPosition, name);
            } else if (name == "speed") {
                lighting.speed = Integer(node, 0, kHighestPosition, name);
            } else if (name == "direction") {
                // The index cannot be stored directly because "first" is index 0 but means true. A
                // faulty word leaves the direction unset instead of turning it into false.
                if (const auto word = Word(node, kDirections, name)) {
                    lighting.firstDirection = *word == 0;
                }
            } else if (name == "colour") {
                lighting.colour = ColourValue(node, name);
            } else if (name == "multicolour") {
                lighting.multiColour = Boolean(node, name);
            } else if (name == "colour-choice") {
                lighting.colourChoice = Word(node, kColourChoices, name);
            } else if (name == "report-rate") {
                lighting.reportRate = Integer(node, 1, 4, name);
            } else if (name == "trigger") {
                lighting.trigger = Word(node, kTriggers, name);
            } else if (name == "second-colour") {
                lighting.secondColour = ColourValue(node, name);
            } else if (name == "second-multicolour") {
                lighting.secondMultiColour = Boolean(node, name);
            } else if (name == "third-colour") {
                lighting.thirdColour = ColourValue(node, name);
            } else if (name == "third-multicolour") {
                lighting.thirdMultiColour = Boolean(node, name);
            } else {
                Unknown(node, name, "in lighting");
            }
        }
        return lighting;
    }

    // Takes a code or a name. Both ways end in the same IsKnownEffect test, and a node of any
    // other type falls through to the same fault.
    std::optional<int> Effect(const toml::node& node) {
        std::optional<int> code;
        if (const auto* number = node.as_integer()) {
            // TOML integers have 64 bits. Narrowed directly, 4294967297 would become 1 and be
            // accepted as an effect; clamped, it becomes 256, which is no effect's code, and is
            // refused. Values below -1 become -1 in the same way.
            code = static_cast<int>(std::clamp<std::int64_t>(number->get(), -1, 256));
        } else if (const auto* name = node.as_string()) {
            code = FindEffect(name->get());
        }
        if (!code || !IsKnownEffect(*code)) {
            Error(LineOf(node), "effect must be an effect's code (1 to 18 or 20) or its name");
            return std::nullopt;
        }
        return code;
    }

    UserLightingConfig UserLighting(const toml::table& table) {
        UserLightingConfig lighting;
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "mode") {
                // Counts from 0 in the file as well as in the configuration, unlike
                // active-profile, and is written back unchanged.
                lighting.mode = Integer(node, 0, kUserModeCount - 1, name);
            } else if (name == "modes") {
                Modes(node, lighting);
            } else {
                Unknown(node, name, "in user-lighting (mode, modes)");
            }
        }
        return lighting;
    }

    // The count is checked before any mode is read. A mode is known by its position alone, so with
    // a shorter list nobody could tell which modes were meant, and nothing is taken from it. Once
    // the count is right, a faulty mode does not keep the others from being read.
    void Modes(const toml::node& node, UserLightingConfig& lighting) {
        const toml::array* modes = node.as_array();
        if (modes == nullptr || modes->size() != static_cast<std::size_t>(kUserModeCount)) {
            Error(LineOf(node), "user-lighting needs all ten modes, as [[...modes]] tables");
            return;
        }
        for (std::size_t m = 0; m < modes->size(); ++m) {
            if (const toml::table* mode = Table(*modes->get(m), "a mode")) {
                Mode(*mode, lighting.modes[m]);
            }
        }
    }

    void Mode(const toml::table& table, UserModeConfig& mode) {
        for (const auto& [key, node] : table) {
            const std::string_view name = key.str();
            if (name == "name") {
                mode.name = ModeName(node);
            } else if (name == "tool") {
                mode.tool = Word(node, kTools, name);
            } else if (name == "base-colour") {
                mode.baseColour = ColourValue(node, name);
            } else if (name == "paint-colour") {
                mode.paintColour = ColourValue(node, name);
            } else if (name == "keys") {
                if (const toml::table* keys = Table(node, name)) {
                    KeyColours(*keys, mode);
                }
            } else {
                Unknown(node, name, "in a mode (name, tool, base-colour, paint-colour, keys)");
            }
        }
    }

    // The lighting file keeps a name as one line of an INI file.
    std::optional<std::string> ModeName(const toml::node& node) {
        std::optional<std::string> name = String(node, "a mode's name");
        if (!name) {
            return std::nullopt;
        }
        // Bytes of UTF-8 characters from 0x80 up are negative where char is signed and would count
        // as control characters without the cast. The first byte of "é", 0xC3, would be -61 and
        // the name would be refused. Tabs and line breaks are below 0x20 and are caught here.
        const bool control = std::any_of(name->begin(), name->end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        });
        // The test for an empty name has to come before front() and back(), which must not be
        // called on an empty string.
        if (control || name->empty() || name->front() == ' ' || name->back() == ' ') {
            Error(LineOf(node),
                  "a mode's name must be one line, not empty, without spaces at its ends");
            return std::nullopt;
        }
        return name;
    }

    // Fills the mode's map from colour slot to colour. A bad entry is reported and skipped, and
    // the remaining keys are still read.
    void KeyColours(const toml::table& table, UserModeConfig& mode) {
        for (const auto& [key, node] : table) {
            const std::string name(key.str());
            const int slot = ColourSlotOf(name);
            if (slot < 0) {
                Error(LineOf(node),
                      "unknown key '" + name + "', or a key without a light of its own");
                continue;
            }
            // Compares slots, not names, so two names for the same key are caught. Only accepted
            // entries are in the map, so a second name after a faulty first one is still taken;
            // Keys is stricter here.
            if (mode.keys.contains(slot)) {
                Error(LineOf(node), "the light of '" + name + "' is given twice");
                continue;
            }
            const std::optional<std::string> text = String(node, "the colour of '" + name + "'");
            if (!text) {
                continue;
            }
            // "#ff8000 base" is split into "#ff8000" and " base". For a text shorter than seven
            // characters substr() gives what there is, the rest is empty, and ParseHexColour
            // refuses the colour by its length.
            const std::string_view colourText = std::string_view(*text).substr(0, 7);
            const std::string_view rest = std::string_view(*text).substr(colourText.size());
            const std::optional<Colour> colour = ParseHexColour(colourText);
            // Exactly one space and the lower-case word are accepted; anything else after the
            // colour is a fault, trailing spaces included.
            const bool base = rest == " " + std::string(kBaseWord);
            if (!colour || (!rest.empty() && !base)) {
                Error(LineOf(node), "the colour of '" + name +
                                        "' must be \"#RRGGBB\" or \"#RRGGBB base\", not \"" +
                                        *text + "\"");
                continue;
            }
            mode.keys[slot] = {*colour, base};
        }
    }

    // The reverse of SlotName. "Fn" is settled first, since its slot is not looked up in the grid.
    // The result -1 covers both an unknown name and a key without a grid button, which is why the
    // fault in KeyColours names both cases.
    static int ColourSlotOf(const std::string& name) {
        if (FoldName(name) == FoldName(kFnName)) {
            return kFnSlot;
        }
        const std::optional<int> index = FindConfigKey(name);
        if (!index) {
            return -1;
        }
        for (const KeySlotRow& row : KeySlotGrid()) {
            if (row.kind != KeyButtonKind::Grid) {
                continue;
            }
            for (const KeyButtonRow& button : KeyButtonTable()) {
                if (button.controlId == row.controlId && KeyIndexOf(button.code) == *index) {
                    return row.Slot();
                }
            }
        }
        return -1;
    }

    // Reads the list in two passes: first the macros and the numbers they ask for, then numbers
    // for the rest. An empty list sets an empty vector, which is not the same as leaving the field
    // out. A list that is too long is refused whole.
    void Macros(const toml::node& node) {
        const toml::array* array = node.as_array();
        if (array == nullptr) {
            Error(LineOf(node), "macros must be [[macros]] tables, or [] for none");
            return;
        }
        if (array->size() > kMaxMacros) {
            Error(LineOf(node), "more than " + std::to_string(kMaxMacros) + " macros");
            return;
        }
        std::vector<MacroConfig> macros;
        std::set<int> numbers;
        for (const toml::node& element : *array) {
            const toml::table* table = Table(element, "a macro");
            if (table == nullptr) {
                continue;
            }
            std::optional<MacroConfig> macro = Macro(*table);
            if (!macro) {
                continue;
            }
            const int number = macro->record.number;
            // Number 0 means that the file gave none, and any count of macros may have it. It
            // cannot come from the file, because Macro() accepts numbers from 1 up.
            if (number != 0 && !numbers.insert(number).second) {
                Error(macro->line, "macro " + std::to_string(number) + " is given twice");
                continue;
            }
            macros.push_back(std::move(*macro));
        }
        // Macros without a number take the lowest free ones, in file order.
        int next = 1;
        // Runs after all given numbers are known, so a macro cannot take a number that a later one
        // asks for. Four macros with the numbers none, 1, none, 3 end up as 2, 1, 4, 3. As the
        // list holds at most kMaxMacros entries, the lowest free number does not go beyond that
        // limit either.
        for (MacroConfig& macro : macros) {
            if (macro.record.number != 0) {
                continue;
            }
            while (numbers.contains(next)) {
                ++next;
            }
            macro.record.number = static_cast<std::uint16_t>(next);
            numbers.insert(next);
        }
        config().macros = std::move(macros);
    }

    // A macro through the macro text parser: its first line, its cycles line, then one line
    // per element of its actions, so that a fault found on line k goes back to its node.
    std::optional<MacroConfig> Macro(const toml::table& table) {
        const std::size_t line = LineOf(table);
        std::optional<int> number;
        std::optional<std::string> name;
        // A macro without a cycles field runs with 1; 0 is also accepted as a given value.
        int cycles = 1;
        std::vector<std::pair<std::string, std::size_t>> lines;
        std::size_t nameLine = line;
        std::size_t cyclesLine = line;
        // Turns false on the first fault, yet the loop goes on, so that the other fields' faults
        // are reported in the same run.
        bool good = true;
        for (const auto& [key, node] : table) {
            const std::string_view field = key.str();
            if (field == "number") {
                number = Integer(node, 1, static_cast<int>(kMaxMacros), "a macro's number");
                good = good && number.has_value();
            } else if (field == "name") {
                name = String(node, "a macro's name");
                nameLine = LineOf(node);
                good = good && name.has_value();
            } else if (field == "cycles") {
                const auto value = Integer(node, 0, kHighestCycles, "cycles");
                cycles = value.value_or(1);
                cyclesLine = LineOf(node);
                good = good && value.has_value();
            } else if (field == "actions") {
                // Actions() stands on the left so that it is called even after an earlier fault;
                // the other way round, && would skip it and its faults would stay hidden.
                good = Actions(node, lines) && good;
            } else {
                Unknown(node, field, "in a macro (number, name, cycles, actions)");
                good = false;
            }
        }
        // A name of the wrong type also ends up here, but it has been reported already and has
        // cleared `good`. The missing name is therefore mentioned only if nothing else was wrong.
        if (!name) {
            if (good) {
                Error(line, "the macro has no name");
            }
            return std::nullopt;
        }
        if (!good) {
            return std::nullopt;
        }
        bool valid = true;
        const std::u16string name16 = Utf8ToUtf16(*name, &valid);
        std::string text =
            "macro " + QuoteMacroName(name16) + "\ncycles " + std::to_string(cycles) + "\n";
        for (const auto& [action, actionLine] : lines) {
            text += action + "\n";
        }
        text += "end\n";
        MacroTextResult parsed = ParseMacroText(text);
        if (!parsed.error.empty()) {
            MacroTextError(parsed.error, nameLine, cyclesLine, lines);
            return std::nullopt;
        }
        MacroConfig macro{parsed.macros.front().record, line};
        // The text carries no number, so the one from the file is put in afterwards, with 0
        // telling Macros() to choose one.
        macro.record.number = static_cast<std::uint16_t>(number.value_or(0));
        return macro;
    }

    // Appends the usable actions together with their lines and returns false if any element was
    // faulty. The caller then drops the macro, so a list with gaps does not reach the parser.
    bool Actions(const toml::node& node, std::vector<std::pair<std::string, std::size_t>>& lines) {
        const toml::array* actions = node.as_array();
        if (actions == nullptr) {
            Error(LineOf(node), "actions must be a list of strings");
            return false;
        }
        bool good = true;
        for (const toml::node& element : *actions) {
            const std::optional<std::string> action = String(element, "an action");
            if (!action) {
                good = false;
                continue;
            }
            // Without a space find() gives npos and the whole text is the keyword. A bare "wait"
            // therefore passes here, and judging what should follow the keyword is left to the
            // macro text parser.
            const std::string keyword = FoldName(action->substr(0, action->find(' ')));
            // A line break inside an element would add a line to the text and shift the line
            // numbers of later faults. Limiting the keywords keeps words of the surrounding text,
            // such as "end" or "cycles", from being slipped in as actions.
            if (action->find('\n') != std::string::npos ||
                (keyword != "press" && keyword != "release" && keyword != "wait")) {
                Error(LineOf(element),
                      "an action is \"press KEY\", \"release KEY\" or \"wait MS\", not \"" +
                          *action + "\"");
                good = false;
                continue;
            }
            lines.emplace_back(*action, LineOf(element));
        }
        return good;
    }

    void MacroTextError(const std::string& error, std::size_t nameLine, std::size_t cyclesLine,
                        const std::vector<std::pair<std::string, std::size_t>>& lines) {
        // "line K: message"
        const auto colon = error.find(": ");
        const std::optional<int> k = ParseDecimal(std::string_view(error).substr(5, colon - 5));
        const std::string message = colon == std::string::npos ? error : error.substr(colon + 2);
        std::size_t line = nameLine;
        if (k && *k == 2) {
            line = cyclesLine;
        } else if (k && *k >= 3 && static_cast<std::size_t>(*k - 3) < lines.size()) {
            line = lines[static_cast<std::size_t>(*k - 3)].second;
        }
        Error(line, message);
    }

    ConfigParseResult result_;
};

} // namespace

// Expects a complete configuration. The order of the insert calls does not show in the file,
// because toml++ sorts a table by its keys; arrays keep their order.
std::string FormatConfigFile(const KeyboardConfig& config, std::string_view writer) {
    toml::table root;
    root.insert("active-profile", *config.activeProfile + 1);
    // An empty list is written as [] and not left out, because the reader takes a missing field as
    // not given and [] as a statement that there are no macros.
    if (config.macros->empty()) {
        root.insert("macros", toml::array{});
    } else {
        root.insert("macros", MacroArray(*config.macros));
    }
    toml::table profiles;
    for (std::size_t p = 0; p < config.profiles.size(); ++p) {
        const ProfileConfig& profile = config.profiles[p];
        toml::table table;
        toml::table keys;
        // Keys that are not in the map get no line in the file.
        for (const auto& [index, key] : *profile.keys) {
            keys.insert(ConfigKeyName(index), FormatAction(key));
        }
        table.insert("keys", std::move(keys));
        table.insert("lighting", LightingTable(*profile.lighting));
        table.insert("user-lighting", UserLightingTable(*profile.userLighting));
        profiles.insert(std::to_string(p + 1), std::move(table));
    }
    root.insert("profile", std::move(profiles));

    std::ostringstream out;
    // The writer's name lands in a comment line, so it must not contain a line break: what follows
    // one would be read as TOML.
    out << "# The whole keyboard, written by " << writer << ".\n"
        << "# Apply it with: tesselixctl apply FILE.toml [--dry-run]\n"
        << "# The format: tesselixctl export --help\n\n";
    // Replaces the formatter's default flags. Characters beyond ASCII in names are written as they
    // are and not as escapes, and since literal strings are not allowed here, strings come out in
    // double quotes.
    constexpr auto kFlags =
        toml::format_flags::allow_unicode_strings | toml::format_flags::indent_array_elements;
    out << toml::toml_formatter(root, kFlags) << '\n';
    return out.str();
}

ConfigParseResult ParseConfigFile(std::string_view text) {
    // Has to be a named variable, as a temporary would be gone before Read starts looking up
    // names.
    const CTextSnapshot snapshot; // one look at the language file for all names in the text
    // A fresh reader for every text, because Read gives its result away.
    return CConfigReader().Read(text);
}

} // namespace tesselix
