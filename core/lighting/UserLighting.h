#pragma once

#include "core/device/DeviceCommands.h"
#include "core/lighting/KeyColorTable.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/LightingState.h"
#include "core/lighting/UserLightingFile.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The current mode's key colours, in the order of KeySlotGrid(), with its base colour: what
// a paint stroke or a base colour change alters.
struct UserLightingKeys {
    int mode = 0;
    Colour baseColour;
    std::vector<KeyColourEntry> keys;

    friend bool operator==(const UserLightingKeys&, const UserLightingKeys&) = default;
};

// A user mode's name as the list shows it: the shipped template's English names (the
// person has not renamed the mode) in the chosen language, any other name as it is.
std::string ShownUserModeName(int mode, std::string_view storedName);

// The user lighting of effect 20: per-key colours painted on the key buttons, kept in
// ten modes per profile in the profile's user lighting file and sent to the keyboard's
// key colour memory. Everything works on the current profile of the lighting state. Files
// and the keyboard change whatever the keyboard answers; results are not examined.
class CUserLighting {
public:
    CUserLighting(CDeviceCommands& device, const LightingState& state, KeyTints& tints,
                  UserLightingPaths paths);

    // Reads the current mode, its tool and colours and the colour of every grid key and Fn
    // from the file (the G keys' slot keeps its colour), then sends all keys.
    void Load();
    // Reads the ten mode names, then loads.
    void FillModeList();
    // Makes `mode` (0–9) current and stores it, loads, and shows the key colours.
    void SelectMode(int mode);
    // The current mode's name becomes `name`, in the list and in the file.
    void RenameMode(std::string_view name);

    // Paints a grid key or Fn with the tool's colour, shows it, sends it, stores it.
    void PaintKey(int controlId);
    void SetPaintColour(Colour colour);
    // Every key following the base colour takes the new one; nothing when unchanged.
    void SetBaseColour(Colour colour);
    void SelectTool(int tool);

    void ShowKeyColours();
    void ClearKeyColours();

    // After the keyboard reported another profile: a key follows the base colour exactly
    // when its slot's colour equals the base colour in bytes 9–11 of that profile's block.
    void RecomputeBaseFlags();

    UserLightingKeys Keys() const;
    // Puts the key colours back: their mode becomes the current one (loaded and sent), then
    // the base colour and every key that differs are stored and sent. The key buttons'
    // colours are left to the caller.
    void PutKeys(const UserLightingKeys& wanted);

    void SendOneKey(int slot, Colour colour);
    void SendAllKeys();

    int Mode() const { return mode_; }
    const UserModeSettings& Settings() const { return settings_; }
    const std::array<std::string, kUserModeCount>& ModeNames() const { return modeNames_; }
    bool ModeListFilled() const { return modeListFilled_; }
    const KeyColorTable& Table() const { return table_; }
    // Whether a key button follows the base colour in a profile.
    bool FollowsBase(int profile, int controlId) const;

    const UserLightingPaths& Paths() const { return paths_; }

private:
    std::filesystem::path CurrentFile() const;
    int Profile() const { return state_.currentProfile; }
    void WriteModeSettings();

    CDeviceCommands& device_;
    const LightingState& state_;
    KeyTints& tints_;
    UserLightingPaths paths_;

    KeyColorTable table_;
    std::array<std::array<bool, kKeySlotButtonCount>, kProfileCount> followsBase_{};
    int mode_ = 0;
    UserModeSettings settings_;
    std::array<std::string, kUserModeCount> modeNames_{};
    bool modeListFilled_ = false;
};

} // namespace tesselix
