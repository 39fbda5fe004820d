/*
 * Works out what a configuration file would change on a keyboard and then carries it out.
 * HoldingOf describes what the keyboard has now; PlanConfiguration lays the file over it, checks
 * the result, passes it through the keyboard's own codings and lets DifferencesOf list and flag
 * what differs. WriteConfiguration follows those flags and calls the writer only for the parts
 * that changed. Planning writes nothing, so a plan can be shown first. The plan and the holding it
 * was made from belong together, because writing compares against the holding again.
 */
#include "core/config/ConfigPlan.h"

#include "core/base/ValueWords.h"
#include "core/edit/PendingWrite.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

namespace tesselix {

namespace {

// Keeps only keys that this keyboard has and whose record is not the default kind, so a key
// missing from the map means a default key. Each index in keysOnKeyboard must lie inside the area.
std::map<int, KeyAssignment> KeysOfArea(const KeyArea& area, std::span<const int> keysOnKeyboard) {
    std::map<int, KeyAssignment> keys;
    for (const int index : keysOnKeyboard) {
        const KeyRecord& record = area[static_cast<std::size_t>(index)];
        if (record.kind != kKeyKindDefault) {
            keys[index] = {record.kind, record.value, {}, 0};
        }
    }
    return keys;
}

// The way back from KeysOfArea. Records without an assignment still get their aux value, because
// the loop over the whole area runs before the assignments are laid on top.
KeyArea AreaOf(const std::map<int, KeyAssignment>& keys) {
    KeyArea area{};
    for (int index = 0; index < static_cast<int>(area.size()); ++index) {
        area[static_cast<std::size_t>(index)].aux = GCodeOf(index);
    }
    for (const auto& [index, key] : keys) {
        KeyRecord& record = area[static_cast<std::size_t>(index)];
        record.kind = key.kind;
        record.value = key.value;
    }
    return area;
}

// Macro numbers are their positions plus one once they are numbered in order.
int MacroPosition(std::uint32_t number) {
    // Number 3 gives position 2. Number 0 gives 0, as the unsigned subtraction would otherwise
    // wrap to 4294967295.
    return number == 0 ? 0 : static_cast<int>(number - 1);
}

} // namespace

std::vector<MacroRecord> MacroRecordsOf(const std::vector<MacroConfig>& macros) {
    std::vector<MacroRecord> records;
    records.reserve(macros.size());
    for (const MacroConfig& macro : macros) {
        records.push_back(macro.record);
    }
    return records;
}

// The macro numbers in keys must already be in list order, as NumberMacrosInOrder leaves them;
// MacroPosition turns a number into a position without looking at the macros themselves.
KeyMapBytes KeyMapOfConfig(const CKeyboardLayout& layout,
                           const std::map<int, KeyAssignment>& keys) {
    return EncodeKeyMap(layout.DefaultKeyMap(), AreaOf(keys), MacroPosition);
}

namespace {

// The target as the keyboard will read it back: the macros and key maps through the
// keyboard's own codings, and the macro names left out when they do not fit.
bool ReadAsTheKeyboardWill(KeyboardConfig& target, const KeyboardHolding& current,
                           const CKeyboardLayout& layout, bool withNames) {
    // Encoding comes before anything is replaced, so a false result leaves the target as it was.
    const auto area = EncodeMacroArea(MacroRecordsOf(*target.macros), withNames);
    if (!area) {
        return false;
    }
    std::vector<MacroConfig> macros;
    for (const MacroRecord& record : DecodeMacroArea(*area)) {
        // The records now come from the encoded area rather than from the file, so they carry 0 in
        // place of a line, just as HoldingOf fills them.
        macros.push_back({record, 0});
    }
    target.macros = std::move(macros);
    for (ProfileConfig& profile : target.profiles) {
        KeyArea decoded{};
        // Encoding and decoding use the same default key map. The comparison that follows then
        // sees keys in the form in which they come back, not differences that the coding would
        // drop.
        DecodeKeyMap(KeyMapOfConfig(layout, *profile.keys), layout.DefaultKeyMap(), decoded);
        profile.keys = KeysOfArea(decoded, current.keysOnKeyboard);
    }
    return true;
}

// Looks at the file alone rather than the merged target, so that each error can name a line of the
// file. It collects errors instead of stopping at the first, which lets the user see them
// together.
void CheckAgainstKeyboard(const KeyboardConfig& file, const KeyboardHolding& current,
                          const CKeyboardLayout& layout, const EffectTable& effects,
                          std::vector<ConfigError>& errors) {
    for (std::size_t p = 0; p < file.profiles.size(); ++p) {
        const ProfileConfig& profile = file.profiles[p];
        if (profile.keys) {
            for (const auto& [index, key] : *profile.keys) {
                if (std::find(current.keysOnKeyboard.begin(), current.keysOnKeyboard.end(),
                              index) == current.keysOnKeyboard.end()) {
                    errors.push_back(
                        {key.line, "this keyboard has no key '" + ConfigKeyName(index) + "'"});
                }
            }
        }
        if (profile.lighting && profile.lighting->effect &&
            !effects.Offers(*profile.lighting->effect)) {
            errors.push_back(
                {profile.lighting->effectLine, "this keyboard does not offer effect " +
                                                   std::to_string(*profile.lighting->effect)});
        }
    }
    if (file.macros) {
        const std::size_t capacity = layout.MacroCapacity();
        std::vector<MacroRecord> records;
        for (const MacroConfig& macro : *file.macros) {
            records.push_back(macro.record);
            // The size is taken again after each added macro, without names, because names can be
            // left out later. If one, two and three macros need 60, 90 and 110 bytes and the
            // capacity is 100, the third macro's line is reported with 110. The loop then ends,
            // since each further macro would only repeat the complaint.
            if (MacroAreaSize(records, false) > capacity) {
                errors.push_back({macro.line, "the macros up to this one need " +
                                                  std::to_string(MacroAreaSize(records, false)) +
                                                  " bytes even without their names; the keyboard "
                                                  "holds " +
                                                  std::to_string(capacity)});
                break;
            }
        }
    }
}

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// The key maps and the macros, told as the window tells what its Apply would write.
void KeyAndMacroChanges(const KeyboardConfig& current, const KeyboardConfig& target,
                        ConfigChanges& changes) {
    PendingWrite pending;
    for (std::size_t p = 0; p < current.profiles.size(); ++p) {
        const auto& before = *current.profiles[p].keys;
        const auto& after = *target.profiles[p].keys;
        // The union of both sides, so that a key which loses its assignment is visited as well as
        // one that gains it. The set also keeps the described changes in index order.
        std::set<int> keys;
        for (const auto& [index, key] : before) {
            keys.insert(index);
        }
        for (const auto& [index, key] : after) {
            keys.insert(index);
        }
        const auto recordOf = [](const std::map<int, KeyAssignment>& assignments, int index) {
            const auto found = assignments.find(index);
            // A key absent from the map is compared as a freshly constructed record.
            KeyRecord record;
            if (found != assignments.end()) {
                record.kind = found->second.kind;
                record.value = found->second.value;
            }
            return record;
        };
        for (const int index : keys) {
            KeyChange change{.profile = static_cast<int>(p),
                             .keyIndex = index,
                             .before = recordOf(before, index),
                             .after = recordOf(after, index)};
            // Only a difference in function counts, so a profile whose keys all still do the same
            // is not flagged for writing.
            if (KeyFunctionDiffers(change.before, change.after, {}, {})) {
                pending.keys.push_back(std::move(change));
                changes.keys[p] = true;
            }
        }
    }
    // The pointers refer into the two configurations, so neither macro list may be changed while
    // they are in use.
    const auto pointers = [](const std::vector<MacroConfig>& macros) {
        std::vector<const MacroRecord*> records;
        for (const MacroConfig& macro : macros) {
            records.push_back(&macro.record);
        }
        return records;
    };
    CompareMacroLists(pointers(*current.macros), pointers(*target.macros), pending);
    for (std::string& line : DescribePendingWrite(pending, -1)) {
        changes.lines.push_back(std::move(line));
    }
    // The flag comes from comparing the full lists, not from whether a line of text was produced.
    // Both lists carry 0 as line, so a macro's place in the file does not count as a change.
    changes.macros = *current.macros != *target.macros;
}

std::string ColourText(const std::optional<Colour>& colour) {
    return colour ? "#" + FormatRgb(colour->red, colour->green, colour->blue) : "?";
}

// Adds one part when the values differ and nothing when they are equal: 2 against 4 under the name
// brightness gives "brightness 2 -> 4". A value that is absent shows as "?".
template <typename Value>
void Field(std::vector<std::string>& what, std::string_view name, const std::optional<Value>& a,
           const std::optional<Value>& b) {
    if (a == b) {
        return;
    }
    const auto text = [](const std::optional<Value>& v) -> std::string {
        if (!v) {
            return "?";
        }
        // The branch is picked at compile time, because std::to_string has no overload for a
        // string. A bool would be accepted there, but would print as 1 or 0.
        if constexpr (std::is_same_v<Value, Colour>) {
            return ColourText(v);
        } else if constexpr (std::is_same_v<Value, bool>) {
            return *v ? "on" : "off";
        } else if constexpr (std::is_same_v<Value, std::string>) {
            return Quote(*v);
        } else {
            return std::to_string(*v);
        }
    };
    what.push_back(std::string(name) + " " + text(a) + " -> " + text(b));
}

// The head "profile 1 lighting:" with two parts gives "profile 1 lighting: effect 1 -> 2, speed 0
// -> 3". Without parts the head stands alone.
std::string Joined(const std::string& head, const std::vector<std::string>& parts) {
    std::string line = head;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i == 0 ? " " : ", ") + parts[i];
    }
    return line;
}

// Both profiles must have lighting and userLighting filled in, as they are dereferenced without a
// check. Profiles are counted from 1 in the text although p starts at 0; modes are shown by their
// index.
void ProfileChanges(std::size_t p, const ProfileConfig& before, const ProfileConfig& after,
                    ConfigChanges& changes) {
    const std::string head = "profile " + std::to_string(p + 1) + " ";
    const LightingConfig& la = *before.lighting;
    const LightingConfig& lb = *after.lighting;
    std::vector<std::string> what;
    Field(what, "effect", la.effect, lb.effect);
    Field(what, "brightness", la.brightness, lb.brightness);
    Field(what, "speed", la.speed, lb.speed);
    Field(what, "first-direction", la.firstDirection, lb.firstDirection);
    Field(what, "colour", la.colour, lb.colour);
    Field(what, "multicolour", la.multiColour, lb.multiColour);
    Field(what, "colour-choice", la.colourChoice, lb.colourChoice);
    Field(what, "report-rate", la.reportRate, lb.reportRate);
    Field(what, "trigger", la.trigger, lb.trigger);
    Field(what, "second-colour", la.secondColour, lb.secondColour);
    Field(what, "second-multicolour", la.secondMultiColour, lb.secondMultiColour);
    Field(what, "third-colour", la.thirdColour, lb.thirdColour);
    Field(what, "third-multicolour", la.thirdMultiColour, lb.thirdMultiColour);
    if (!what.empty()) {
        changes.lines.push_back(Joined(head + "lighting:", what));
        changes.lighting[p] = true;
    }

    const UserLightingConfig& ua = *before.userLighting;
    const UserLightingConfig& ub = *after.userLighting;
    what.clear();
    Field(what, "mode", ua.mode, ub.mode);
    // Tracks whether the mode that will be showing looks different: either another mode is chosen,
    // or, in the loop below, the chosen mode itself has changed.
    bool currentModeChanged = ua.mode != ub.mode;
    std::size_t modeLines = 0;
    for (std::size_t m = 0; m < ua.modes.size(); ++m) {
        const UserModeConfig& ma = ua.modes[m];
        const UserModeConfig& mb = ub.modes[m];
        if (ma == mb) {
            continue;
        }
        std::vector<std::string> modeWhat;
        Field(modeWhat, "name", ma.name, mb.name);
        Field(modeWhat, "tool", ma.tool, mb.tool);
        Field(modeWhat, "base-colour", ma.baseColour, mb.baseColour);
        Field(modeWhat, "paint-colour", ma.paintColour, mb.paintColour);
        int keys = 0;
        for (const auto& [slot, entry] : mb.keys) {
            const auto found = ma.keys.find(slot);
            // An entry counts when it is new in the target or differs from the one held now.
            keys += found == ma.keys.end() || !(found->second == entry) ? 1 : 0;
        }
        if (keys > 0) {
            modeWhat.push_back(std::to_string(keys) + (keys == 1 ? " key" : " keys"));
        }
        changes.lines.push_back(
            Joined(head + "colours: mode " + std::to_string(m) + ":", modeWhat));
        ++modeLines;
        currentModeChanged = currentModeChanged || static_cast<int>(m) == *ub.mode;
    }
    if (!what.empty()) {
        // The line about the profile's colours as a whole belongs above its mode lines, which are
        // already in the list. With 5 lines of which the last 2 are mode lines, it goes in at
        // position 3.
        changes.lines.insert(changes.lines.end() - static_cast<std::ptrdiff_t>(modeLines),
                             Joined(head + "colours:", what));
    }
    changes.userLighting[p] = ua != ub;
    // Key colours need sending only if the target effect shows them, and then only if the visible
    // mode changed or the effect was just switched on. Editing mode 2 while mode 0 is showing
    // changes the stored colours but sends nothing.
    changes.sendKeyColours[p] =
        *lb.effect == kEffectUserLighting && (currentModeChanged || la.effect != lb.effect);
}

} // namespace

// Both configurations must be complete, with the active profile, macros, keys and both kinds of
// lighting present. HoldingOf fills them all for the current side, and the target inherits them
// through Overlay.
ConfigChanges DifferencesOf(const KeyboardConfig& current, const KeyboardConfig& target) {
    ConfigChanges changes;
    if (current.activeProfile != target.activeProfile) {
        changes.lines.push_back("active profile: " + std::to_string(*current.activeProfile + 1) +
                                " -> " + std::to_string(*target.activeProfile + 1));
        changes.activeProfile = true;
    }
    KeyAndMacroChanges(current, target, changes);
    for (std::size_t p = 0; p < current.profiles.size(); ++p) {
        ProfileChanges(p, current.profiles[p], target.profiles[p], changes);
    }
    return changes;
}

// Goes through the slots of the default key map. The set merges slots that lead to the same key
// and returns the indexes in ascending order; slots that lead to index 0 are left out.
std::vector<int> KeysOfLayout(const CKeyboardLayout& layout) {
    const KeyMapBytes defaultKeyMap = layout.DefaultKeyMap();
    std::set<int> keys;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        const int index = KeyIndexOf(KeyCodeFromDeviceEntry(KeyMapEntryAt(defaultKeyMap, slot)));
        if (index != 0) {
            keys.insert(index);
        }
    }
    return {keys.begin(), keys.end()};
}

KeyboardHolding HoldingOf(int activeProfile, const KeyboardAssignments& assignments,
                          const CKeyboardLayout& layout, const CLightingController& lighting,
                          const UserLightingPaths& paths) {
    KeyboardHolding holding;
    KeyboardConfig& config = holding.config;
    config.activeProfile = activeProfile;
    // Needed before the profile loop, where KeysOfArea filters by this list.
    holding.keysOnKeyboard = KeysOfLayout(layout);
    config.macros.emplace();
    for (const MacroRecord& macro : assignments.macros) {
        config.macros->push_back({macro, 0});
    }
    for (int p = 0; p < kProfileCount; ++p) {
        const auto index = static_cast<std::size_t>(p);
        ProfileConfig& profile = config.profiles[index];
        profile.keys = KeysOfArea(assignments.areas[index], holding.keysOnKeyboard);
        // The whole block is kept beside the lighting read from it, because ChangeOfParamBlock
        // later needs the original bytes to compare with.
        holding.blocks[index] = lighting.State().Block(p);
        profile.lighting = LightingOfBlock(holding.blocks[index]);
        profile.userLighting = UserLightingOfFile(UserLightingFile::Load(paths.ProfileFile(p)));
    }
    return holding;
}

// The plan ends in one of three ways: with errors tied to lines of the file, with a failure text,
// or with changes. In the first two cases changes is left as constructed, so errors and failure
// have to be looked at before the plan is carried out.
ConfigPlan PlanConfiguration(const KeyboardHolding& current, const KeyboardConfig& file,
                             const CKeyboardLayout& layout, const EffectTable& effects) {
    ConfigPlan plan;
    plan.target = Overlay(current.config, file);
    // A file without macros of its own can still refer to macros, so its references are resolved
    // against those the target took over from the keyboard.
    if (!file.macros) {
        ResolveMacroReferences(*plan.target.macros, plan.target, plan.errors);
    }
    CheckAgainstKeyboard(file, current, layout, effects, plan.errors);
    if (!plan.errors.empty()) {
        // Errors arrive grouped by check, so they are put in line order for reading. The stable
        // sort keeps errors on the same line in the order they were found.
        std::stable_sort(
            plan.errors.begin(), plan.errors.end(),
            [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
        return plan;
    }
    // Has to come before the key maps are encoded, since MacroPosition takes a macro's number less
    // one as its place in the list.
    NumberMacrosInOrder(plan.target);
    // Names are kept only when the macros fit together with them. Otherwise they are dropped
    // without an error, and the target read back below shows them missing.
    plan.withNames =
        FitMacroArea(MacroRecordsOf(*plan.target.macros), layout.MacroCapacity()).fit ==
        MacroAreaFit::WithNames;
    if (!ReadAsTheKeyboardWill(plan.target, current, layout, plan.withNames)) {
        plan.failure = "the macros are too large for any keyboard";
        return plan;
    }
    // Compared only now that the target is in its read-back form, so the listed changes match what
    // the keyboard will hold.
    plan.changes = DifferencesOf(current.config, plan.target);
    return plan;
}

// Finds the single range that covers every changed byte. With 1 2 3 4 5 before and 1 9 3 8 5
// wanted, first stops at 1 and end at 4, so 9 3 8 is written from offset 1; the equal byte in the
// middle goes along.
std::optional<ParamBlockChange> ChangeOfParamBlock(const ProfileParamBlock& before,
                                                   const LightingConfig& target) {
    const auto old = before.Encode();
    // The new lighting is laid over the existing block rather than a blank one, so what the
    // lighting does not describe keeps its value.
    const auto wanted = WithLighting(before, target).Encode();
    std::size_t first = 0;
    while (first < wanted.size() && wanted[first] == old[first]) {
        ++first;
    }
    std::size_t end = wanted.size();
    while (end > first && wanted[end - 1] == old[end - 1]) {
        --end;
    }
    // Equal blocks let first run to the size, where end already stands, and there is nothing to
    // write.
    if (first == end) {
        return std::nullopt;
    }
    return ParamBlockChange{static_cast<int>(first),
                            {wanted.begin() + static_cast<std::ptrdiff_t>(first),
                             wanted.begin() + static_cast<std::ptrdiff_t>(end)}};
}

// Writes only what differs and stops at the first failure. Earlier writes then stay in the file,
// so a false result can mean a partly updated file.
bool WriteUserLightingChanges(const std::filesystem::path& path, const UserLightingConfig& before,
                              const UserLightingConfig& after) {
    if (before.mode != after.mode && !UserLightingFile::WritePresentMode(path, *after.mode)) {
        return false;
    }
    for (int m = 0; m < kUserModeCount; ++m) {
        const UserModeConfig& a = before.modes[static_cast<std::size_t>(m)];
        const UserModeConfig& b = after.modes[static_cast<std::size_t>(m)];
        if (a.name != b.name && !UserLightingFile::WriteModeName(path, m, *b.name)) {
            return false;
        }
        // Tool and both colours are written in one call, so a change in one of them needs all
        // three to be present in the target.
        if ((a.tool != b.tool || a.baseColour != b.baseColour || a.paintColour != b.paintColour) &&
            !UserLightingFile::WriteMode(path, m, {*b.tool, *b.baseColour, *b.paintColour})) {
            return false;
        }
        for (const auto& [slot, entry] : b.keys) {
            const auto found = a.keys.find(slot);
            if ((found == a.keys.end() || !(found->second == entry)) &&
                !UserLightingFile::WriteKey(path, m, slot, entry)) {
                return false;
            }
        }
    }
    return true;
}

// Each step runs only if its flag is set, and the first one that fails ends the work; nothing
// already written is taken back here. The holding must be the one the plan was made from, as the
// parameter bytes and the user lighting are compared with it.
bool WriteConfiguration(const ConfigPlan& plan, const KeyboardHolding& current,
                        CConfigurationWriter& writer) {
    const ConfigChanges& changes = plan.changes;
    const bool anyKeys =
        std::find(changes.keys.begin(), changes.keys.end(), true) != changes.keys.end();
    // Keys and macros go in one call, because key assignments refer to macros by number and the
    // two have to agree.
    if ((changes.macros || anyKeys) &&
        !writer.WriteKeysAndMacros(plan.target, changes.macros, changes.keys, plan.withNames)) {
        return false;
    }
    for (int p = 0; p < kProfileCount; ++p) {
        const auto index = static_cast<std::size_t>(p);
        const ProfileConfig& profile = plan.target.profiles[index];
        if (changes.lighting[index]) {
            const auto change = ChangeOfParamBlock(current.blocks[index], *profile.lighting);
            // The flag can be set while the encoded bytes are equal, in which case there is no
            // change to write.
            if (change && !writer.WriteParamBlock(p, *change)) {
                return false;
            }
        }
        if (changes.userLighting[index] &&
            !writer.WriteUserLighting(p, *current.config.profiles[index].userLighting,
                                      *profile.userLighting)) {
            return false;
        }
        // SendKeyColours is given only the profile number, so the new user lighting is written
        // before it.
        if (changes.sendKeyColours[index] && !writer.SendKeyColours(p)) {
            return false;
        }
    }
    // The switch comes last, so the profile is made active only after its contents were written.
    return !changes.activeProfile || writer.SetActiveProfile(*plan.target.activeProfile);
}

} // namespace tesselix
