#pragma once

#include "core/base/LineError.h"
#include "core/device/DeviceCommands.h"
#include "core/keys/KeyRecord.h"
#include "core/lighting/Colour.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/lighting/UserLightingFile.h"
#include "core/macros/MacroRecord.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// Everything tesselixctl can set on a keyboard, as the configuration file of `export` and
// `apply` holds it. Read from a keyboard every part is present; read from a file a part
// that is missing is left as the keyboard holds it. Line numbers point into the file for
// the checks that need the keyboard; they are 0 for a configuration read from a keyboard
// and take no part in comparisons.

// The lighting fields of a profile's parameter block, as `lighting set` names them.
struct LightingConfig {
    std::optional<int> effect;     // code
    std::optional<int> brightness; // 0–4
    std::optional<int> speed;      // slider position 0–4 (the block holds 4 − position)
    std::optional<bool> firstDirection;
    std::optional<Colour> colour;
    std::optional<bool> multiColour;
    std::optional<int> colourChoice; // 0 red, 1 yellow, 2 green, 3 blue
    std::optional<int> reportRate;   // 1–4
    std::optional<int> trigger;      // 0 single key, 1 grid
    std::optional<Colour> secondColour;
    std::optional<bool> secondMultiColour;
    std::optional<Colour> thirdColour;
    std::optional<bool> thirdMultiColour;
    std::size_t effectLine = 0;

    bool operator==(const LightingConfig& other) const;
};

// One user lighting mode; key colours by slot.
struct UserModeConfig {
    std::optional<std::string> name;
    std::optional<int> tool;
    std::optional<Colour> baseColour;
    std::optional<Colour> paintColour;
    std::map<int, KeyColourEntry> keys;

    bool operator==(const UserModeConfig& other) const;
};

struct UserLightingConfig {
    std::optional<int> mode; // the current mode, 0–9
    std::array<UserModeConfig, kUserModeCount> modes{};

    bool operator==(const UserLightingConfig& other) const = default;
};

// A key's assignment: kind and value of its record; a macro's value is its number.
struct KeyAssignment {
    std::uint16_t kind = kKeyKindDefault;
    std::uint32_t value = 0;
    std::string macroReference; // a macro named in a file, until it is resolved
    std::size_t line = 0;

    bool operator==(const KeyAssignment& other) const {
        return kind == other.kind && value == other.value;
    }
};

struct ProfileConfig {
    // Every key that does not keep its own function, by key index.
    std::optional<std::map<int, KeyAssignment>> keys;
    std::optional<LightingConfig> lighting;
    std::optional<UserLightingConfig> userLighting;

    bool operator==(const ProfileConfig& other) const = default;
};

struct MacroConfig {
    MacroRecord record; // number, name, cycles, actions
    std::size_t line = 0;

    bool operator==(const MacroConfig& other) const;
};

// A fault of a configuration: at its line in the file, or 0 for the keyboard as a whole.
using ConfigError = LineError;

struct KeyboardConfig {
    std::optional<int> activeProfile; // 0–2
    std::optional<std::vector<MacroConfig>> macros;
    std::array<ProfileConfig, kProfileCount> profiles{};

    bool operator==(const KeyboardConfig& other) const = default;
};

// The lighting fields of a parameter block; values the controls cannot show are read the
// way `lighting show` reads them.
LightingConfig LightingOfBlock(const ProfileParamBlock& block);
// The block with every field that the configuration gives and that reads differently in
// the block set; the bytes of the other fields stay as they are.
ProfileParamBlock WithLighting(ProfileParamBlock block, const LightingConfig& lighting);

// The configuration's user lighting as the user lighting file holds it: the current mode,
// and per mode its name, tool, colours and the colours of the keys that have a light.
UserLightingConfig UserLightingOfFile(const UserLightingFile& file);

// The slots whose colours a user lighting file keeps: every grid key and Fn (the G keys'
// shared light is not kept). Each once, ascending.
const std::vector<int>& KeptColourSlots();

// Numbers the macros 1, 2, 3 ... in list order, as the keyboard does, and makes the keys
// that play them follow.
void NumberMacrosInOrder(KeyboardConfig& config);

// `configuration` laid over `base`: every part the configuration gives replaces that of
// the base; a mode's keys are replaced one by one.
KeyboardConfig Overlay(const KeyboardConfig& base, const KeyboardConfig& configuration);

// A configuration read from a file, and the file's faults in the order found (empty when
// the file is good).
struct ConfigParseResult {
    KeyboardConfig config;
    std::vector<ConfigError> errors;
};

// The largest configuration file that is read: an export of a keyboard whose macro memory
// is full takes well under half of it.
inline constexpr std::size_t kMaxConfigFileBytes = 1024 * 1024;

// A key that has no name of its own in a file: "code:" and its key code.
inline constexpr std::string_view kConfigKeyCodePrefix = "code:";

// Gives each key that names a macro (by number or name) the number of that macro in
// `macros`; an error at the key's line for a macro that is not there.
void ResolveMacroReferences(const std::vector<MacroConfig>& macros, KeyboardConfig& config,
                            std::vector<ConfigError>& errors);

// The name the file gives a key of the profile image, and the key index of a name
// (also "code:N"; the file takes "Fn" for key colours as well).
std::string ConfigKeyName(int keyIndex);
std::optional<int> FindConfigKey(std::string_view name);

} // namespace tesselix
