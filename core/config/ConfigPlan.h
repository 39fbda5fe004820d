#pragma once

#include "core/config/KeyboardConfig.h"
#include "core/keys/AssignmentWriter.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/UserLightingFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tesselix {

// Applying a whole-keyboard configuration, for every front end (tesselixctl, the window,
// the session bus): what the keyboard holds, what a configuration would change (the lines
// a dry run prints), the checks that need the keyboard, and the writes in their order.
// Each front end does the writes through its own paths (CConfigurationWriter).

// What the keyboard holds, with the bytes that a lighting write starts from.
struct KeyboardHolding {
    KeyboardConfig config; // every part present
    std::array<ProfileParamBlock, kProfileCount> blocks{};
    std::vector<int> keysOnKeyboard; // key indexes, ascending
};

// The keys of the layout's default key map: the keys this keyboard has, each once, ascending.
std::vector<int> KeysOfLayout(const CKeyboardLayout& layout);

// The records of a configuration's macros, in order.
std::vector<MacroRecord> MacroRecordsOf(const std::vector<MacroConfig>& macros);
// The key map bytes of a profile whose keys are `keys` (the others keep their functions);
// macros by their numbers as NumberMacrosInOrder gives them.
KeyMapBytes KeyMapOfConfig(const CKeyboardLayout& layout, const std::map<int, KeyAssignment>& keys);

// The holding of a keyboard whose key maps and macros are `assignments`, whose lighting
// `lighting` has read (its three parameter blocks) and whose user lighting files are at
// `paths`.
KeyboardHolding HoldingOf(int activeProfile, const KeyboardAssignments& assignments,
                          const CKeyboardLayout& layout, const CLightingController& lighting,
                          const UserLightingPaths& paths);

// What a configuration changes: the lines for people (the window's words for keys and
// macros, "profile N lighting: effect 1 -> 3" for the rest) and which parts to write.
struct ConfigChanges {
    std::vector<std::string> lines;
    bool macros = false;
    std::array<bool, kProfileCount> keys{};
    std::array<bool, kProfileCount> lighting{};
    std::array<bool, kProfileCount> userLighting{};
    // The profile shows its user lighting after the write: its colours go to the keyboard.
    std::array<bool, kProfileCount> sendKeyColours{};
    bool activeProfile = false;

    bool Any() const { return !lines.empty(); }
};

// From `current` to `target`, both with every part present.
ConfigChanges DifferencesOf(const KeyboardConfig& current, const KeyboardConfig& target);

// A configuration laid over what the keyboard holds, checked against the keyboard and
// read as the keyboard will read it back.
struct ConfigPlan {
    KeyboardConfig target;
    ConfigChanges changes;
    bool withNames = true; // the macro names fit the keyboard's memory
    // The configuration's faults that need the keyboard to be seen, by line; nothing is
    // planned when there are any.
    std::vector<ConfigError> errors;
    // A fault of the whole that has no line (the macros fit no keyboard at all).
    std::string failure;

    bool Refused() const { return !errors.empty() || !failure.empty(); }
};
ConfigPlan PlanConfiguration(const KeyboardHolding& current, const KeyboardConfig& file,
                             const CKeyboardLayout& layout, const EffectTable& effects);

// The bytes of a parameter block that the lighting changes: from `offset` in the block;
// nothing when it changes no byte.
struct ParamBlockChange {
    int offset = 0;
    std::vector<std::uint8_t> bytes;
};
std::optional<ParamBlockChange> ChangeOfParamBlock(const ProfileParamBlock& before,
                                                   const LightingConfig& target);

// Writes into the user lighting file at `path` what differs from `before` to `after`.
// False at the first write that fails.
bool WriteUserLightingChanges(const std::filesystem::path& path, const UserLightingConfig& before,
                              const UserLightingConfig& after);

// The writes of a configuration through a front end. Each returns false when it failed and
// the front end has told why; a front end that ends on a failure may throw instead.
class CConfigurationWriter {
public:
    virtual ~CConfigurationWriter() = default;
    // The macro list when `macros` (with their names when `withNames`) and the key maps of
    // the profiles marked in `profiles`, as `target` holds them, in one write.
    virtual bool WriteKeysAndMacros(const KeyboardConfig& target, bool macros,
                                    const std::array<bool, kProfileCount>& profiles,
                                    bool withNames) = 0;
    virtual bool WriteParamBlock(int profile, const ParamBlockChange& change) = 0;
    virtual bool WriteUserLighting(int profile, const UserLightingConfig& before,
                                   const UserLightingConfig& after) = 0;
    // The colours of the profile's current user lighting mode to the keyboard.
    virtual bool SendKeyColours(int profile) = 0;
    virtual bool SetActiveProfile(int profile) = 0;
};

// Writes what the plan changes over `current`: keys and macros first, then profile by
// profile its lighting, user lighting and key colours, the active profile last (so that
// the keyboard switches to a profile that is complete). Stops at the first failure: false.
bool WriteConfiguration(const ConfigPlan& plan, const KeyboardHolding& current,
                        CConfigurationWriter& writer);

} // namespace tesselix
