#include "core/base/FileIo.h"
#include "core/base/Unicode.h"
#include "core/base/Version.h"
#include "core/edit/PendingWrite.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/UserLighting.h"
#include "core/profiles/ProfileFolder.h"
#include "core/profiles/WriteRecord.h"
#include "platform/toml/KeyboardConfigFile.h"
#include "tools/ctl/Assignment.h"
#include "tools/ctl/Commands.h"
#include "tools/ctl/Errors.h"
#include "tools/ctl/Json.h"
#include "tools/ctl/Names.h"
#include "tools/ctl/Output.h"
#include "tools/ctl/Session.h"
#include "tools/ctl/UnfinishedWrite.h"

#include <algorithm>
#include <sstream>

namespace tesselix::ctl {

namespace {

constexpr OptionSpec kApplyOptions[] = {{"dry-run", false}};

// What the keyboard holds, with the bytes that a write starts from.
struct KeyboardState {
    KeyboardConfig config;
    std::array<ProfileParamBlock, kProfileCount> blocks{};
    std::vector<int> keysOnKeyboard;
};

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

KeyboardState ReadKeyboardState(CKeyboardSession& session, CtlContext& context) {
    KeyboardState state;
    KeyboardConfig& config = state.config;
    const int active = session.ActiveProfile();
    config.activeProfile = active;
    state.keysOnKeyboard = session.KeysOnKeyboard();

    const auto assignments = ReadKeyboardAssignments(session);
    config.macros.emplace();
    for (const MacroRecord& macro : assignments->macros) {
        config.macros->push_back({macro, 0});
    }

    CLightingSession lighting(session, context, active);
    if (!EnsureProfileFolder(context.Places())) {
        Fail("cannot create the folder " + context.UserFolder().string());
    }
    for (int p = 0; p < kProfileCount; ++p) {
        const auto index = static_cast<std::size_t>(p);
        ProfileConfig& profile = config.profiles[index];
        profile.keys = KeysOfArea(assignments->areas[index], state.keysOnKeyboard);
        state.blocks[index] = lighting.Controller().State().Block(p);
        profile.lighting = LightingOfBlock(state.blocks[index]);
        profile.userLighting =
            UserLightingOfFile(UserLightingFile::Load(context.LightingPaths().ProfileFile(p)));
    }
    return state;
}

std::vector<MacroRecord> Records(const std::vector<MacroConfig>& macros) {
    std::vector<MacroRecord> records;
    records.reserve(macros.size());
    for (const MacroConfig& macro : macros) {
        records.push_back(macro.record);
    }
    return records;
}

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
    return number == 0 ? 0 : static_cast<int>(number - 1);
}

KeyMapBytes EncodeKeys(const CKeyboardLayout& layout, const std::map<int, KeyAssignment>& keys) {
    return EncodeKeyMap(layout.DefaultKeyMap(), AreaOf(keys), MacroPosition);
}

// The target as the keyboard will read it back: the macros and key maps through the
// keyboard's own codings, and the macro names left out when they do not fit.
void ReadAsTheKeyboardWill(KeyboardConfig& target, const KeyboardState& current,
                           const CKeyboardLayout& layout, bool withNames) {
    const auto area = EncodeMacroArea(Records(*target.macros), withNames);
    if (!area) {
        Fail("the macros are too large for any keyboard");
    }
    std::vector<MacroConfig> macros;
    for (const MacroRecord& record : DecodeMacroArea(*area)) {
        macros.push_back({record, 0});
    }
    target.macros = std::move(macros);
    for (ProfileConfig& profile : target.profiles) {
        KeyArea decoded{};
        DecodeKeyMap(EncodeKeys(layout, *profile.keys), layout.DefaultKeyMap(), decoded);
        profile.keys = KeysOfArea(decoded, current.keysOnKeyboard);
    }
}

// --- The checks that need the keyboard --------------------------------------------------

void CheckAgainstKeyboard(const KeyboardConfig& file, const KeyboardState& current,
                          CKeyboardSession& session, const CLightingController& lighting,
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
            !lighting.Effects().Offers(*profile.lighting->effect)) {
            errors.push_back(
                {profile.lighting->effectLine, "this keyboard does not offer effect " +
                                                   std::to_string(*profile.lighting->effect)});
        }
    }
    if (file.macros) {
        const std::size_t capacity = session.Layout().MacroCapacity();
        std::vector<MacroRecord> records;
        for (const MacroConfig& macro : *file.macros) {
            records.push_back(macro.record);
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

// --- The differences ---------------------------------------------------------------------

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

struct Changes {
    std::vector<std::string> lines;
    bool macros = false;
    std::array<bool, kProfileCount> keys{};
    std::array<bool, kProfileCount> lighting{};
    std::array<bool, kProfileCount> userLighting{};
    std::array<bool, kProfileCount> sendKeyColours{};
    bool activeProfile = false;

    bool Any() const { return !lines.empty(); }
};

// The key maps and the macros, told as the window tells what its Apply would write.
void KeyAndMacroChanges(const KeyboardConfig& current, const KeyboardConfig& target,
                        Changes& changes) {
    PendingWrite pending;
    for (std::size_t p = 0; p < current.profiles.size(); ++p) {
        const auto& before = *current.profiles[p].keys;
        const auto& after = *target.profiles[p].keys;
        std::set<int> keys;
        for (const auto& [index, key] : before) {
            keys.insert(index);
        }
        for (const auto& [index, key] : after) {
            keys.insert(index);
        }
        const auto recordOf = [](const std::map<int, KeyAssignment>& assignments, int index) {
            const auto found = assignments.find(index);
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
            if (KeyFunctionDiffers(change.before, change.after, {}, {})) {
                pending.keys.push_back(std::move(change));
                changes.keys[p] = true;
            }
        }
    }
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
    changes.macros = *current.macros != *target.macros;
}

std::string ColourText(const std::optional<Colour>& colour) {
    return colour ? "#" + FormatRgb(colour->red, colour->green, colour->blue) : "?";
}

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

std::string Joined(const std::string& head, const std::vector<std::string>& parts) {
    std::string line = head;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        line += (i == 0 ? " " : ", ") + parts[i];
    }
    return line;
}

void ProfileChanges(std::size_t p, const ProfileConfig& before, const ProfileConfig& after,
                    Changes& changes) {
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
        changes.lines.insert(changes.lines.end() - static_cast<std::ptrdiff_t>(modeLines),
                             Joined(head + "colours:", what));
    }
    changes.userLighting[p] = ua != ub;
    changes.sendKeyColours[p] =
        *lb.effect == kEffectUserLighting && (currentModeChanged || la.effect != lb.effect);
}

Changes Differences(const KeyboardConfig& current, const KeyboardConfig& target) {
    Changes changes;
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

// --- Writing -----------------------------------------------------------------------------

// The macros and the changed key maps in one write, in the order that a cut leaves valid,
// with its record kept until the keyboard holds it all.
void WriteKeysAndMacros(CKeyboardSession& session, CtlContext& context,
                        const KeyboardConfig& target, const Changes& changes, bool withNames) {
    KeyboardWrite write;
    if (changes.macros) {
        write.macroArea = EncodeMacroArea(Records(*target.macros), withNames);
    }
    for (int p = 0; p < kProfileCount; ++p) {
        if (changes.keys[static_cast<std::size_t>(p)]) {
            write.keyMaps.push_back(
                {p,
                 EncodeKeys(session.Layout(), *target.profiles[static_cast<std::size_t>(p)].keys)});
        }
    }
    if (!write.macroArea && write.keyMaps.empty()) {
        return;
    }
    CWriteRecord record(context.Places());
    WriteProgress progress;
    WriteInSafeOrder(session.Device(), write, &progress, &record);
    CheckWrite(session, progress, record);
}

void WriteLighting(CKeyboardSession& session, int profile, const ProfileParamBlock& before,
                   const LightingConfig& target) {
    const auto old = before.Encode();
    const auto wanted = WithLighting(before, target).Encode();
    std::size_t first = 0;
    while (first < wanted.size() && wanted[first] == old[first]) {
        ++first;
    }
    std::size_t end = wanted.size();
    while (end > first && wanted[end - 1] == old[end - 1]) {
        --end;
    }
    if (first == end) {
        return;
    }
    CDeviceCommands& device = session.Device();
    device.BeginAccess();
    device.WriteProfileParams(std::span(wanted).subspan(first, end - first),
                              ParamBlockOffset(profile) + static_cast<int>(first));
    device.EndAccess();
    session.CheckDevice();
}

void WriteUserLightingFile(const std::filesystem::path& path, const UserLightingConfig& before,
                           const UserLightingConfig& after) {
    const auto check = [&](bool written) {
        if (!written) {
            Fail(CannotWrite(path));
        }
    };
    if (before.mode != after.mode) {
        check(UserLightingFile::WritePresentMode(path, *after.mode));
    }
    for (int m = 0; m < kUserModeCount; ++m) {
        const UserModeConfig& a = before.modes[static_cast<std::size_t>(m)];
        const UserModeConfig& b = after.modes[static_cast<std::size_t>(m)];
        if (a.name != b.name) {
            check(UserLightingFile::WriteModeName(path, m, *b.name));
        }
        if (a.tool != b.tool || a.baseColour != b.baseColour || a.paintColour != b.paintColour) {
            check(UserLightingFile::WriteMode(path, m, {*b.tool, *b.baseColour, *b.paintColour}));
        }
        for (const auto& [slot, entry] : b.keys) {
            const auto found = a.keys.find(slot);
            if (found == a.keys.end() || !(found->second == entry)) {
                check(UserLightingFile::WriteKey(path, m, slot, entry));
            }
        }
    }
}

// The current mode's colours to the keyboard, as the window sends them when it shows the
// profile.
void SendKeyColours(CKeyboardSession& session, CtlContext& context, int profile) {
    LightingState state;
    state.currentProfile = profile;
    KeyTints tints;
    CUserLighting userLighting(session.Device(), state, tints, context.LightingPaths());
    userLighting.Load();
    session.CheckDevice();
}

void Write(CKeyboardSession& session, CtlContext& context, const KeyboardState& current,
           const KeyboardConfig& target, const Changes& changes, bool withNames) {
    WriteKeysAndMacros(session, context, target, changes, withNames);
    for (int p = 0; p < kProfileCount; ++p) {
        const auto index = static_cast<std::size_t>(p);
        const ProfileConfig& profile = target.profiles[index];
        if (changes.lighting[index]) {
            WriteLighting(session, p, current.blocks[index], *profile.lighting);
        }
        if (changes.userLighting[index]) {
            WriteUserLightingFile(context.LightingPaths().ProfileFile(p),
                                  *current.config.profiles[index].userLighting,
                                  *profile.userLighting);
        }
        if (changes.sendKeyColours[index]) {
            SendKeyColours(session, context, p);
        }
    }
    if (changes.activeProfile) {
        session.Device().SetActiveProfile(*target.activeProfile);
        session.CheckDevice();
    }
}

// --- The commands ------------------------------------------------------------------------

// A file full of faults is told about by its first ones and a count.
constexpr std::size_t kMaxErrorsShown = 20;

[[noreturn]] void RefuseFile(CtlContext& context, const std::string& file,
                             const std::vector<ConfigError>& errors) {
    const std::string name = file == kStandardStream ? "<stdin>" : file;
    const std::size_t shown = std::min(errors.size(), kMaxErrorsShown);
    for (std::size_t e = 0; e < shown; ++e) {
        PrintErrorLine(context.err,
                       name + ":" + std::to_string(errors[e].line) + ": " + errors[e].message);
    }
    if (errors.size() > shown) {
        PrintErrorLine(context.err, "... and " + std::to_string(errors.size() - shown) +
                                        " more errors, not shown");
    }
    Fail(std::to_string(errors.size()) + (errors.size() == 1 ? " error" : " errors") + " in " +
         name + "; nothing was written");
}

std::string Writer() {
    return std::string(kProgramName) + " " + std::string(kTesselixVersion);
}

void Export(CtlContext& context, const CArguments& arguments) {
    const std::string& file = arguments.Words()[0];
    CKeyboardSession session(context);
    session.RefreshLayout();
    const KeyboardState state = ReadKeyboardState(session, context);
    const std::string text = FormatConfigFile(state.config, Writer());
    if (file == kStandardStream) {
        context.out << text;
        return;
    }
    if (!WriteFileAtomically(file, text)) {
        Fail(CannotWrite(file));
    }
    if (context.options.json) {
        CJsonWriter(context.out).BeginObject().Member("exported", file).EndObject();
    } else {
        context.out << "exported the keyboard to " << file << '\n';
    }
}

void PrintChanges(CtlContext& context, const Changes& changes, bool dryRun, bool written) {
    if (context.options.json) {
        CJsonWriter json(context.out);
        json.BeginObject().Key("changes").BeginArray();
        for (const std::string& line : changes.lines) {
            json.String(line);
        }
        json.EndArray().Member("dryRun", dryRun).Member("written", written).EndObject();
        return;
    }
    if (!changes.Any()) {
        context.out << "the keyboard already holds this configuration; nothing to write\n";
        return;
    }
    for (const std::string& line : changes.lines) {
        context.out << line << '\n';
    }
    if (dryRun) {
        context.out << "dry run: nothing was written\n";
    } else {
        context.out << "written and verified\n";
    }
}

void Apply(CtlContext& context, const CArguments& arguments) {
    const std::string& file = arguments.Words()[0];
    const bool dryRun = arguments.Has("dry-run");
    ConfigParseResult parsed = ParseConfigFile(ReadTextArgument(context, file));
    if (!parsed.errors.empty()) {
        RefuseFile(context, file, parsed.errors);
    }

    CKeyboardSession session(context);
    session.RefreshLayout();
    const KeyboardState current = ReadKeyboardState(session, context);
    CLightingSession lighting(session, context, *current.config.activeProfile);

    KeyboardConfig target = Overlay(current.config, parsed.config);
    std::vector<ConfigError> errors;
    if (!parsed.config.macros) {
        ResolveMacroReferences(*target.macros, target, errors);
    }
    CheckAgainstKeyboard(parsed.config, current, session, lighting.Controller(), errors);
    if (!errors.empty()) {
        std::stable_sort(
            errors.begin(), errors.end(),
            [](const ConfigError& a, const ConfigError& b) { return a.line < b.line; });
        RefuseFile(context, file, errors);
    }
    NumberMacrosInOrder(target);
    const bool withNames =
        FitMacroArea(Records(*target.macros), session.Layout().MacroCapacity()).fit ==
        MacroAreaFit::WithNames;
    ReadAsTheKeyboardWill(target, current, session.Layout(), withNames);

    const Changes changes = Differences(current.config, target);
    if (!withNames && changes.macros && !context.options.json) {
        context.out << "the macro names do not fit the keyboard's memory; they are left out\n";
    }
    if (dryRun || !changes.Any()) {
        PrintChanges(context, changes, dryRun, false);
        return;
    }
    Write(session, context, current, target, changes, withNames);

    const KeyboardState after = ReadKeyboardState(session, context);
    const Changes left = Differences(after.config, target);
    if (left.Any()) {
        for (const std::string& line : left.lines) {
            PrintErrorLine(context.err, "after the write: " + line);
        }
        Fail("the keyboard does not hold what was written");
    }
    PrintChanges(context, changes, false, true);
}

} // namespace

void RunExport(CtlContext& context, CommandWords words) {
    Export(context, CArguments::Parse(words, {}, 1, 1));
}

void RunApply(CtlContext& context, CommandWords words) {
    Apply(context, CArguments::Parse(words, kApplyOptions, 1, 1));
}

} // namespace tesselix::ctl
