#pragma once

#include "core/device/DeviceCommands.h"
#include "core/profiles/ProfileFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tesselix {

class CSettingsStore;

// The rows of the profile manager: profile files in list order, at most one of them
// checked. A checked row's position is the onboard profile the keyboard switches to, so
// only the first three rows (the keyboard's profiles) can be checked.
class CProfileList {
public:
    // One row per onboard profile, naming its cache file; the row of `activeProfile` is
    // checked (none when it is not 0 to 2).
    static CProfileList ForOnboardProfiles(const ProfilePlaces& places, int activeProfile);

    int Count() const { return static_cast<int>(files_.size()); }
    const std::filesystem::path& File(int row) const;
    // The file name without folder and extension.
    std::string NameOf(int row) const;
    // What the person sees for the row: ProfileDisplayName of its file.
    std::string DisplayNameOf(int row) const;
    // The folder with a trailing separator.
    std::string FolderOf(int row) const;

    static bool CanBeChecked(int row) { return row >= 0 && row < kProfileCount; }
    std::optional<int> Checked() const { return checked_; }
    // Checks `row` (unchecking every other) or unchecks it. False when nothing changed:
    // the row does not exist, cannot be checked, or already was as asked.
    bool SetChecked(int row, bool checked);

    void Append(std::filesystem::path file);
    // Removes a row; the file stays. A checked row takes its check with it, and the check
    // of a later row moves up with the row. False when the row does not exist.
    bool Remove(int row);

    // The rows as the program's settings keep them: "PROFILE01", "PROFILE02"… in section
    // "PROFILES" hold folder + name + ".tpx", and "PROFILE00" the number of rows.
    void WriteTo(CSettingsStore& settings) const;
    static std::string EntryName(int number);

private:
    std::vector<std::filesystem::path> files_;
    std::optional<int> checked_;
};

// The name a person sees for a profile file: an onboard profile's cache file ("$Profile0"
// to "$Profile2") is named as the window's profile buttons name that profile
// ("PROFILE_1" to "PROFILE_3"); any other file by its name without folder and extension.
std::string ProfileDisplayName(const std::filesystem::path& file);

} // namespace tesselix
