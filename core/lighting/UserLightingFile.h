#pragma once

#include "core/lighting/Colour.h"
#include "core/text/IniFile.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// Each profile keeps ten user lighting modes (the per-key colours of effect 20) in a file
// of its own in the per-user folder.
inline constexpr int kUserModeCount = 10;

inline constexpr int kColourPenTool = 0; // paints the paint colour; the key gets its own colour
inline constexpr int kBasePenTool = 1;   // paints the base colour; the key follows it

struct UserModeSettings {
    int tool = kColourPenTool;
    Colour baseColour;  // "jcolor"
    Colour paintColour; // "color"

    friend bool operator==(const UserModeSettings&, const UserModeSettings&) = default;
};

// One key of a mode: its colour and whether it follows the mode's base colour.
struct KeyColourEntry {
    Colour colour{255, 0, 0};
    bool followsBase = true;

    friend bool operator==(const KeyColourEntry&, const KeyColourEntry&) = default;
};

// Where the user lighting files and the lighting view flags are kept.
struct UserLightingPaths {
    std::filesystem::path userFolder;     // the per-user data folder
    std::filesystem::path templatePrefix; // "UserDengColor_" in the program's skin folder

    // "UserDengColor_<p>.userd" in the per-user folder.
    std::filesystem::path ProfileFile(int profile) const;
    // The factory template, number 3 beside the template prefix.
    std::filesystem::path TemplateFile() const;
    // "wskb.ini" in the per-user folder.
    std::filesystem::path SettingsFile() const;
};

// A user lighting file: a private-profile INI file. Section "PRESENTMODE" key "mode" holds
// the current mode; "MODENAME" keys "0" to "9" the names; "Mode<m>" holds "tool", "jcolor",
// "color" and, under the slot number, each key's "red,green,blue,flag". Files are outside
// input: a value that is missing or does not hold its numbers reads as its default, numbers
// are brought into range.
class UserLightingFile {
public:
    static UserLightingFile Parse(std::string_view text);
    // A missing or unreadable file reads as all defaults.
    static UserLightingFile Load(const std::filesystem::path& path);

    // 0–9; any other value reads as 0.
    int PresentMode() const;
    // "0" when missing or blank; one line of valid UTF-8 without control characters or
    // spaces at its ends, as every reader of a name takes it (WriteModeName stores it so).
    std::string ModeName(int mode) const;
    // Tool 1 only for the value 1; colours default to black.
    UserModeSettings Mode(int mode) const;
    // Red and following the base colour when missing.
    KeyColourEntry Key(int mode, int slot) const;

    // Each change is one replacement of the file that keeps the rest of it; false when the
    // file could not be written.
    static bool WritePresentMode(const std::filesystem::path& path, int mode);
    static bool WriteModeName(const std::filesystem::path& path, int mode, std::string_view name);
    static bool WriteMode(const std::filesystem::path& path, int mode,
                          const UserModeSettings& settings);
    static bool WriteKey(const std::filesystem::path& path, int mode, int slot,
                         const KeyColourEntry& entry);
    struct SlotEntry {
        int slot;
        KeyColourEntry entry;
    };
    // The mode's settings, when given, and any number of its keys in one write.
    static bool WriteModeAndKeys(const std::filesystem::path& path, int mode,
                                 const std::optional<UserModeSettings>& settings,
                                 std::span<const SlotEntry> keys);

private:
    CIniFile ini_;
};

// The lighting view flag of a profile in "wskb.ini": section "KEYCOLOR", key "Profile<p>",
// on only for the value "1".
bool ReadLightingViewFlag(const std::filesystem::path& settingsFile, int profile);
bool WriteLightingViewFlag(const std::filesystem::path& settingsFile, int profile, bool on);

// Creates the per-user folder when it does not exist and seeds the files of profiles 0 to
// 2 as byte-for-byte copies of the template (empty files when the template is missing).
// True when the folder was created and seeded; an existing folder is left alone.
bool EnsureUserLightingFolder(const UserLightingPaths& paths);
// Copies the template byte for byte over one profile's file (the default button).
bool ResetUserLightingFile(const UserLightingPaths& paths, int profile);

} // namespace tesselix
