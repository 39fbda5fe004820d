#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tesselix {

// Where the profile files of a user live. Both folders come from the platform layer: the
// per-user data folder and the program's skin folder, which holds the factory template of
// the user lighting files.
struct ProfilePlaces {
    std::filesystem::path profileFolder;
    std::filesystem::path skinFolder;
};

// Creates the profile folder when it does not exist yet and then gives profiles 0 to 2 their
// user lighting files, each a byte-for-byte copy of the factory template (an empty file when
// the template is missing). A folder that already exists is left as it is. False when the
// folder could not be created.
bool EnsureProfileFolder(const ProfilePlaces& places);
// The program's start into the per-user folder: EnsureProfileFolder, refused for a folder that
// another user owns or may write into (the program trusts and rewrites its files) and for
// none at all (no home folder). What went wrong, in words for the person; none when the
// folder is ready.
std::optional<std::string> PrepareProfileFolder(const ProfilePlaces& places);

// The cache file "$Profile<n>" of onboard profile n (0 to 2) in the profile folder, which is
// ensured first; an empty path for any other n.
std::filesystem::path CachePath(const ProfilePlaces& places, int profile);
// The file name of that cache file.
std::string CacheFileName(int profile);

} // namespace tesselix
