/*
 * Keeps one profile's per-key colours in step between the profile's file, an in-memory colour
 * table, the keyboard and the on-screen tints. Loading goes from file to table to keyboard; edits
 * change the table and write the file and keyboard themselves. Tints are separate: Load and
 * PutKeys leave them alone, and ShowKeyColours copies the table into them. Colours are held per
 * profile and slot, but the flags that tell whether a key follows the base colour are held per
 * profile and grid position, so several keys on one slot share a colour and still have their own
 * flags. Load has to run before edits, since it sets the mode, settings, colours and flags they
 * build on.
 */
#include "core/lighting/UserLighting.h"

#include "core/lighting/EffectTable.h"
#include "core/text/Text.h"

#include <optional>
#include <vector>

namespace tesselix {

namespace {

// The names in the template file that every profile's user lighting file starts from.
constexpr std::array<std::string_view, kUserModeCount> kTemplateModeNames{
    "Rainbow", "Ocean", "Sunset", "WASD", "Function Keys",
    "Forest",  "Ember", "Aurora", "Ice",  "Night",
};

} // namespace

// A stored name is translated only while it still equals the template name of the same mode, so a
// name the user typed is shown as typed. For example, "Ocean" in mode 1 is looked up as
// "UserMode1", while "Ocean" in mode 3 comes back unchanged. Without a translation the stored name
// is returned.
std::string ShownUserModeName(int mode, std::string_view storedName) {
    if (mode >= 0 && mode < kUserModeCount &&
        storedName == kTemplateModeNames[static_cast<std::size_t>(mode)]) {
        const std::string translated = LightText("UserMode" + std::to_string(mode));
        if (translated != kMissingText) {
            return translated;
        }
    }
    return std::string(storedName);
}

namespace {

// The whole-profile transfer covers 144 slots in 8 chunks of 18 (54 bytes each).
constexpr int kChunkCount = 8;
// Chunk 7 starts at slot 7 × 18 = 126 and ends at slot 143, the last one.
constexpr int kSlotsPerChunk = 18;

} // namespace

CUserLighting::CUserLighting(CDeviceCommands& device, const LightingState& state, KeyTints& tints,
                             UserLightingPaths paths)
    : device_(device), state_(state), tints_(tints), paths_(std::move(paths)) {}

std::filesystem::path CUserLighting::CurrentFile() const {
    return paths_.ProfileFile(Profile());
}

// Replaces whatever the table and flags held for the current profile, then sends the whole
// profile. The mode comes from the file, so a caller that wants another mode must write it there
// first.
void CUserLighting::Load() {
    const UserLightingFile file = UserLightingFile::Load(CurrentFile());
    mode_ = file.PresentMode();
    settings_ = file.Mode(mode_);
    const auto grid = KeySlotGrid();
    // The nine G keys share one slot, read like every other so that they show its colour.
    for (std::size_t i = 0; i < grid.size(); ++i) {
        const KeyColourEntry entry = file.Key(mode_, grid[i].Slot());
        table_.Set(Profile(), grid[i].Slot(), entry.colour);
        followsBase_[static_cast<std::size_t>(Profile())][i] = entry.followsBase;
    }
    SendAllKeys();
}

void CUserLighting::FillModeList() {
    const UserLightingFile file = UserLightingFile::Load(CurrentFile());
    for (int mode = 0; mode < kUserModeCount; ++mode) {
        modeNames_[static_cast<std::size_t>(mode)] = file.ModeName(mode);
    }
    modeListFilled_ = true;
    Load();
}

// The present mode is written before Load because Load takes the mode back from the file; in the
// other order the old mode would return.
void CUserLighting::SelectMode(int mode) {
    if (mode < 0 || mode >= kUserModeCount) {
        return;
    }
    mode_ = mode;
    UserLightingFile::WritePresentMode(CurrentFile(), mode_);
    Load();
    ShowKeyColours();
}

// The mode is used as an index unchecked here; SelectMode and PutKeys check the range before they
// assign it.
void CUserLighting::RenameMode(std::string_view name) {
    modeNames_[static_cast<std::size_t>(mode_)] = std::string(name);
    UserLightingFile::WriteModeName(CurrentFile(), mode_, name);
}

void CUserLighting::PaintKey(int controlId) {
    if (state_.effect != kEffectUserLighting || !IsPaintableKeyButton(controlId)) {
        return;
    }
    const int slot = KeySlotOf(controlId);
    // The tool decides both the colour and the flag: a key painted with the base pen changes again
    // with later base colours, one painted with the colour pen keeps its colour.
    const bool followsBase = settings_.tool == kBasePenTool;
    const Colour colour = followsBase ? settings_.baseColour : settings_.paintColour;
    tints_.Set(controlId, colour);
    SendOneKey(slot, colour);
    table_.Set(Profile(), slot, colour);
    followsBase_[static_cast<std::size_t>(Profile())]
                [static_cast<std::size_t>(KeyTints::IndexOf(controlId))] = followsBase;
    UserLightingFile::WriteKey(CurrentFile(), mode_, slot, {colour, followsBase});
}

void CUserLighting::WriteModeSettings() {
    UserLightingFile::WriteMode(CurrentFile(), mode_, settings_);
}

void CUserLighting::SetPaintColour(Colour colour) {
    settings_.paintColour = colour;
    WriteModeSettings();
}

// Recolours every key flagged as following, collecting them so that the settings and keys go to
// the file in one call and to the keyboard in one transfer. An unchanged colour returns early,
// with no writing or sending.
void CUserLighting::SetBaseColour(Colour colour) {
    if (colour == settings_.baseColour) {
        return;
    }
    settings_.baseColour = colour;
    const auto grid = KeySlotGrid();
    const auto& follows = followsBase_[static_cast<std::size_t>(Profile())];
    std::vector<UserLightingFile::SlotEntry> keys;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        if (!follows[i]) {
            continue;
        }
        table_.Set(Profile(), grid[i].Slot(), colour);
        tints_.SetAt(i, colour);
        keys.push_back({grid[i].Slot(), {colour, true}});
    }
    UserLightingFile::WriteModeAndKeys(CurrentFile(), mode_, settings_, keys);
    SendAllKeys();
}

void CUserLighting::SelectTool(int tool) {
    // Any value other than the base pen selects the colour pen.
    settings_.tool = tool == kBasePenTool ? kBasePenTool : kColourPenTool;
    WriteModeSettings();
}

void CUserLighting::ShowKeyColours() {
    const auto grid = KeySlotGrid();
    for (std::size_t i = 0; i < grid.size(); ++i) {
        tints_.SetAt(i, table_.Get(Profile(), grid[i].Slot()));
    }
}

void CUserLighting::ClearKeyColours() {
    tints_.ClearAll();
}

// Flags are derived purely by comparing colours, so a key painted individually in exactly the base
// colour counts as following afterwards. The result stays in memory; the next Load replaces the
// current profile's flags with those of its file.
void CUserLighting::RecomputeBaseFlags() {
    const auto grid = KeySlotGrid();
    for (int profile = 0; profile < kProfileCount; ++profile) {
        const Colour base = state_.Block(profile).userBaseColour;
        auto& follows = followsBase_[static_cast<std::size_t>(profile)];
        for (std::size_t i = 0; i < grid.size(); ++i) {
            follows[i] = table_.Get(profile, grid[i].Slot()) == base;
        }
    }
}

bool CUserLighting::FollowsBase(int profile, int controlId) const {
    const int index = KeyTints::IndexOf(controlId);
    if (profile < 0 || profile >= kProfileCount || index < 0) {
        return false;
    }
    return followsBase_[static_cast<std::size_t>(profile)][static_cast<std::size_t>(index)];
}

// Entries are in grid order, one per key, and PutKeys matches them back by that index.
UserLightingKeys CUserLighting::Keys() const {
    UserLightingKeys keys{.mode = mode_, .baseColour = settings_.baseColour, .keys = {}};
    const auto grid = KeySlotGrid();
    const auto& follows = followsBase_[static_cast<std::size_t>(Profile())];
    for (std::size_t i = 0; i < grid.size(); ++i) {
        keys.keys.push_back({table_.Get(Profile(), grid[i].Slot()), follows[i]});
    }
    return keys;
}

// Switches mode first, so that the comparison below runs against the colours just loaded for the
// wanted mode and only real differences are written.
void CUserLighting::PutKeys(const UserLightingKeys& wanted) {
    if (wanted.mode != mode_ && wanted.mode >= 0 && wanted.mode < kUserModeCount) {
        mode_ = wanted.mode;
        UserLightingFile::WritePresentMode(CurrentFile(), mode_);
        Load();
    }
    std::optional<UserModeSettings> changedSettings;
    if (wanted.baseColour != settings_.baseColour) {
        settings_.baseColour = wanted.baseColour;
        changedSettings = settings_;
    }
    const auto grid = KeySlotGrid();
    auto& follows = followsBase_[static_cast<std::size_t>(Profile())];
    std::vector<std::size_t> changed;
    std::vector<UserLightingFile::SlotEntry> keys;
    for (std::size_t i = 0; i < grid.size() && i < wanted.keys.size(); ++i) {
        const KeyColourEntry& entry = wanted.keys[i];
        const int slot = grid[i].Slot();
        // A differing flag alone counts as a change, since it must reach the file even when the
        // colour is the same.
        if (table_.Get(Profile(), slot) == entry.colour && follows[i] == entry.followsBase) {
            continue;
        }
        table_.Set(Profile(), slot, entry.colour);
        follows[i] = entry.followsBase;
        keys.push_back({slot, entry});
        changed.push_back(i);
    }
    if (changedSettings || !keys.empty()) {
        UserLightingFile::WriteModeAndKeys(CurrentFile(), mode_, changedSettings, keys);
    }
    // One changed key is sent by itself, several as the whole profile; a change of base colour
    // alone sends nothing.
    if (changed.size() == 1) {
        SendOneKey(grid[changed.front()].Slot(), wanted.keys[changed.front()].colour);
    } else if (changed.size() > 1) {
        SendAllKeys();
    }
}

void CUserLighting::SendOneKey(int slot, Colour colour) {
    const std::uint8_t bytes[] = {colour.red, colour.green, colour.blue};
    // The named local lives until the function returns, so the conversation spans the access from
    // BeginAccess to past EndAccess.
    const DeviceConversation conversation = device_.Converse();
    device_.BeginAccess();
    device_.WriteKeyColours(bytes, slot, Profile());
    device_.EndAccess();
}

void CUserLighting::SendAllKeys() {
    const DeviceConversation conversation = device_.Converse();
    device_.BeginAccess();
    for (int chunk = 0; chunk < kChunkCount; ++chunk) {
        const int firstSlot = chunk * kSlotsPerChunk;
        device_.WriteKeyColours(table_.SlotBytes(Profile(), firstSlot, kSlotsPerChunk), firstSlot,
                                Profile());
    }
    device_.EndAccess();
}

} // namespace tesselix
