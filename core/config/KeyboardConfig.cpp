/*
 * Turns stored lighting into configurations of optional values and back, and merges, numbers and
 * names the parts of a configuration. LightingOfBlock and UserLightingOfFile fill every field they
 * read, so their results can serve as the base on which Overlay lays a sparse configuration;
 * WithLighting then carries lighting values back into block bytes. Keys refer to macros by number,
 * so ResolveMacroReferences has to run before NumberMacrosInOrder changes those numbers. The one
 * state kept between calls is the slot list of KeptColourSlots.
 */
#include "core/config/KeyboardConfig.h"

#include "core/base/Decimal.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyWords.h"
#include "core/lighting/KeySlots.h"

#include <algorithm>
#include <set>

namespace tesselix {

namespace {

// Upper end of the brightness and speed sliders, and also the value that speed is mirrored around,
// so changing it shifts every speed conversion.
constexpr int kHighestPosition = 4;
constexpr int kHighestColourChoice = 3;

std::uint8_t Flag(bool on) {
    return on ? 1 : 0;
}

// Sets `field` to the wanted value when the block reads differently.
template <typename Value, typename Read, typename Write>
void SetWhenDifferent(const std::optional<Value>& wanted, Read read, Write write) {
    // An empty `wanted` ends the test before it is dereferenced, and an equal reading leaves the
    // stored byte untouched.
    if (wanted && read() != *wanted) {
        write(*wanted);
    }
}

// An empty `given` means "not mentioned" and keeps what `into` holds; it cannot be used to clear a
// value.
template <typename Value>
void TakeGiven(std::optional<Value>& into, const std::optional<Value>& given) {
    if (given) {
        into = given;
    }
}

} // namespace

// Written out because a defaulted comparison would take in effectLine. A new lighting field has to
// be added here as well as in LightingOfBlock, WithLighting and Overlay, or a change to it goes
// unnoticed.
bool LightingConfig::operator==(const LightingConfig& other) const {
    return effect == other.effect && brightness == other.brightness && speed == other.speed &&
           firstDirection == other.firstDirection && colour == other.colour &&
           multiColour == other.multiColour && colourChoice == other.colourChoice &&
           reportRate == other.reportRate && trigger == other.trigger &&
           secondColour == other.secondColour && secondMultiColour == other.secondMultiColour &&
           thirdColour == other.thirdColour && thirdMultiColour == other.thirdMultiColour;
}

// The key maps match only when they hold the same slots as well as the same entries, so a mode
// that lists a few keys differs from one that lists every slot.
bool UserModeConfig::operator==(const UserModeConfig& other) const {
    return name == other.name && tool == other.tool && baseColour == other.baseColour &&
           paintColour == other.paintColour && keys == other.keys;
}

bool MacroConfig::operator==(const MacroConfig& other) const {
    return record == other.record;
}

// Sets every optional, which WithLighting relies on when it dereferences them without a test.
// Out-of-range bytes are brought into range here, so different bytes can read as the same value.
LightingConfig LightingOfBlock(const ProfileParamBlock& block) {
    LightingConfig lighting;
    lighting.effect = block.effect;
    lighting.brightness = std::min<int>(block.brightness, kHighestPosition);
    // The block counts speed the other way round: byte 1 reads as position 3, and byte 9 is first
    // cut to 4 and reads as 0. Without the cut the position would be negative.
    lighting.speed = kHighestPosition - std::min<int>(block.speed, kHighestPosition);
    lighting.firstDirection = block.direction == kDirectionFirst;
    lighting.colour = block.singleColour;
    lighting.multiColour = block.multiColour != 0;
    // A choice past the last one falls back to 0 and not to the nearest: byte 7 reads as 0, where
    // a brightness of 7 reads as 4.
    lighting.colourChoice = block.colourChoice > kHighestColourChoice ? 0 : block.colourChoice;
    // Stored from 0, shown from 1: byte 0 reads as 1, byte 3 and anything above it as 4.
    lighting.reportRate = std::min<int>(block.reportRate, 3) + 1;
    lighting.trigger = block.trigger == 1 ? 1 : 0;
    lighting.secondColour = block.secondColour;
    lighting.secondMultiColour = block.secondMultiColour != 0;
    lighting.thirdColour = block.thirdColour;
    lighting.thirdMultiColour = block.thirdMultiColour != 0;
    return lighting;
}

// Compares in the read form and not byte by byte: a brightness byte of 9 reads as 4, so asking for
// 4 leaves the 9 in place and causes no write. `current` is taken once, before any field changes.
// Values are narrowed to a byte as they come, so they must already be within their ranges.
ProfileParamBlock WithLighting(ProfileParamBlock block, const LightingConfig& lighting) {
    const LightingConfig current = LightingOfBlock(block);
    const auto u8 = [](int value) { return static_cast<std::uint8_t>(value); };
    SetWhenDifferent(
        lighting.effect, [&] { return *current.effect; }, [&](int v) { block.effect = u8(v); });
    SetWhenDifferent(
        lighting.brightness, [&] { return *current.brightness; },
        [&](int v) { block.brightness = u8(v); });
    // Mirrors the position back, the inverse of LightingOfBlock: position 3 is stored as 1.
    SetWhenDifferent(
        lighting.speed, [&] { return *current.speed; },
        [&](int v) { block.speed = u8(kHighestPosition - v); });
    SetWhenDifferent(
        lighting.firstDirection, [&] { return *current.firstDirection; },
        [&](bool first) { block.direction = first ? kDirectionFirst : kDirectionSecond; });
    SetWhenDifferent(
        lighting.colour, [&] { return *current.colour; },
        [&](Colour c) { block.singleColour = c; });
    SetWhenDifferent(
        lighting.multiColour, [&] { return *current.multiColour; },
        [&](bool on) { block.multiColour = Flag(on); });
    SetWhenDifferent(
        lighting.colourChoice, [&] { return *current.colourChoice; },
        [&](int v) { block.colourChoice = u8(v); });
    // Takes off the 1 that reading adds: rate 4 is stored as 3.
    SetWhenDifferent(
        lighting.reportRate, [&] { return *current.reportRate; },
        [&](int v) { block.reportRate = u8(v - 1); });
    SetWhenDifferent(
        lighting.trigger, [&] { return *current.trigger; }, [&](int v) { block.trigger = u8(v); });
    SetWhenDifferent(
        lighting.secondColour, [&] { return *current.secondColour; },
        [&](Colour c) { block.secondColour = c; });
    SetWhenDifferent(
        lighting.secondMultiColour, [&] { return *current.secondMultiColour; },
        [&](bool on) { block.secondMultiColour = Flag(on); });
    SetWhenDifferent(
        lighting.thirdColour, [&] { return *current.thirdColour; },
        [&](Colour c) { block.thirdColour = c; });
    SetWhenDifferent(
        lighting.thirdMultiColour, [&] { return *current.thirdMultiColour; },
        [&](bool on) { block.thirdMultiColour = Flag(on); });
    return block;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The set drops slots that several rows share and puts them in order.
const std::vector<int>& KeptColourSlots() {
    static const std::vector<int> slots = [] {
        std::set<int> kept;
        for (const KeySlotRow& row : KeySlotGrid()) {
            if (row.kind != KeyButtonKind::GKey) {
                kept.insert(row.Slot());
            }
        }
        return std::vector<int>(kept.begin(), kept.end());
    }();
    return slots;
}

// Reads all modes, not just the current one, and gives each an entry for every kept slot, so two
// results can be compared slot by slot.
UserLightingConfig UserLightingOfFile(const UserLightingFile& file) {
    UserLightingConfig lighting;
    lighting.mode = file.PresentMode();
    for (int mode = 0; mode < kUserModeCount; ++mode) {
        UserModeConfig& config = lighting.modes[static_cast<std::size_t>(mode)];
        const UserModeSettings settings = file.Mode(mode);
        config.name = file.ModeName(mode);
        config.tool = settings.tool;
        config.baseColour = settings.baseColour;
        config.paintColour = settings.paintColour;
        for (const int slot : KeptColourSlots()) {
            config.keys[slot] = file.Key(mode, slot);
        }
    }
    return lighting;
}

// Works in two passes, first a table from old to new numbers, then one lookup per key. Macros
// numbered 5 and 2 become 1 and 2, and a key that played 5 now plays 1. Without a macro list
// nothing changes, the keys included.
void NumberMacrosInOrder(KeyboardConfig& config) {
    if (!config.macros) {
        return;
    }
    std::map<std::uint32_t, std::uint32_t> renumbered;
    for (std::size_t position = 0; position < config.macros->size(); ++position) {
        MacroRecord& record = (*config.macros)[position].record;
        // Has to come before the record's number is overwritten. When two macros share an old
        // number, emplace keeps the first, and keys with that number follow it.
        renumbered.emplace(record.number, static_cast<std::uint32_t>(position + 1));
        record.number = static_cast<std::uint16_t>(position + 1);
    }
    for (ProfileConfig& profile : config.profiles) {
        if (!profile.keys) {
            continue;
        }
        for (auto& [index, key] : *profile.keys) {
            if (key.kind == kKeyKindMacro) {
                const auto found = renumbered.find(key.value);
                // A key whose macro is not in the list gets 0, which no macro has since numbering
                // starts at 1; keeping the old number could make it play another macro.
                key.value = found != renumbered.end() ? found->second : 0;
            }
        }
    }
}

// The depth of the merge differs by part: the macro list and a profile's key assignments are
// replaced whole, lighting goes field by field, and the colours of a mode's keys slot by slot.
KeyboardConfig Overlay(const KeyboardConfig& base, const KeyboardConfig& configuration) {
    KeyboardConfig result = base;
    TakeGiven(result.activeProfile, configuration.activeProfile);
    TakeGiven(result.macros, configuration.macros);
    for (std::size_t p = 0; p < result.profiles.size(); ++p) {
        ProfileConfig& into = result.profiles[p];
        const ProfileConfig& given = configuration.profiles[p];
        // With keys 3 and 7 assigned in the base and only 7 given, the result holds 7 alone; a
        // given but empty map removes all assignments.
        TakeGiven(into.keys, given.keys);
        if (given.lighting) {
            // A base without lighting gets an empty one to fill. effectLine is not carried over,
            // so the line for an error message has to come from `configuration`.
            LightingConfig& lighting = into.lighting ? *into.lighting : into.lighting.emplace();
            const LightingConfig& g = *given.lighting;
            TakeGiven(lighting.effect, g.effect);
            TakeGiven(lighting.brightness, g.brightness);
            TakeGiven(lighting.speed, g.speed);
            TakeGiven(lighting.firstDirection, g.firstDirection);
            TakeGiven(lighting.colour, g.colour);
            TakeGiven(lighting.multiColour, g.multiColour);
            TakeGiven(lighting.colourChoice, g.colourChoice);
            TakeGiven(lighting.reportRate, g.reportRate);
            TakeGiven(lighting.trigger, g.trigger);
            TakeGiven(lighting.secondColour, g.secondColour);
            TakeGiven(lighting.secondMultiColour, g.secondMultiColour);
            TakeGiven(lighting.thirdColour, g.thirdColour);
            TakeGiven(lighting.thirdMultiColour, g.thirdMultiColour);
        }
        if (given.userLighting) {
            UserLightingConfig& lighting =
                into.userLighting ? *into.userLighting : into.userLighting.emplace();
            TakeGiven(lighting.mode, given.userLighting->mode);
            for (std::size_t m = 0; m < lighting.modes.size(); ++m) {
                UserModeConfig& mode = lighting.modes[m];
                const UserModeConfig& g = given.userLighting->modes[m];
                TakeGiven(mode.name, g.name);
                TakeGiven(mode.tool, g.tool);
                TakeGiven(mode.baseColour, g.baseColour);
                TakeGiven(mode.paintColour, g.paintColour);
                for (const auto& [slot, entry] : g.keys) {
                    mode.keys[slot] = entry;
                }
            }
        }
    }
    return result;
}

// A label is used only when looking it up leads back to this same key. If two keys share a label,
// the one that the lookup does not return is written with its code, so a written label cannot come
// back as another key.
std::string ConfigKeyName(int keyIndex) {
    if (IsGKeyIndex(keyIndex)) {
        return KeyIndexName(keyIndex);
    }
    const KeyCode code = KeyCodeOf(keyIndex);
    // The TOML writer does not quote a key that is a lone apostrophe.
    const std::string_view label = KeyLabel(code) == "'" ? "Quote" : KeyLabel(code);
    if (!label.empty() && FindKeyIndex(label) == keyIndex) {
        return std::string(label);
    }
    return std::string(kConfigKeyCodePrefix) + std::to_string(code);
}

// Text with the prefix is never tried as a label, so a bad code gives nothing. Cut to 16 bits,
// 65540 would become 4, hence the range test ahead of the cast.
std::optional<int> FindConfigKey(std::string_view name) {
    if (name.starts_with(kConfigKeyCodePrefix)) {
        const std::optional<int> code = ParseDecimal(name.substr(kConfigKeyCodePrefix.size()));
        // Checked before it is taken as 16 bits, which would make it another key.
        if (!code || *code < 0 || *code > 0xFFFF || !IsCatalogueKey(static_cast<KeyCode>(*code))) {
            return std::nullopt;
        }
        return KeyIndexOf(static_cast<KeyCode>(*code));
    }
    return FindKeyIndex(name);
}

// Goes on after a fault, so one call reports every key that names an unknown macro, and appends to
// whatever `errors` already holds. The numbers given are those in `macros` at the time of the
// call.
void ResolveMacroReferences(const std::vector<MacroConfig>& macros, KeyboardConfig& config,
                            std::vector<ConfigError>& errors) {
    std::vector<MacroRecord> records;
    for (const MacroConfig& macro : macros) {
        records.push_back(macro.record);
    }
    for (ProfileConfig& profile : config.profiles) {
        if (!profile.keys) {
            continue;
        }
        for (auto& [index, key] : *profile.keys) {
            if (key.kind != kKeyKindMacro || key.macroReference.empty()) {
                continue;
            }
            std::string why;
            if (const MacroRecord* macro = FindMacro(records, key.macroReference, why)) {
                key.value = macro->number;
                // An empty reference marks the key as resolved, so a second call skips it; a key
                // that failed keeps its reference and its old value.
                key.macroReference.clear();
            } else {
                errors.push_back({key.line, "'" + ConfigKeyName(index) + "': " + why});
            }
        }
    }
}

} // namespace tesselix
