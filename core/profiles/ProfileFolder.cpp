/*
 * Sets up the per-user profile folder and names the cache files in it. PrepareProfileFolder is the
 * strict entry, which checks ownership and reports problems in words, while CachePath only makes
 * sure the folder exists. Both go through EnsureProfileFolder, which fills a folder only when it
 * has just created it.
 */
#include "core/profiles/ProfileFolder.h"

#include "core/base/FileIo.h"
#include "core/device/DeviceCommands.h"
#include "core/text/IniFile.h"

#include <string>
#include <system_error>

namespace tesselix {

namespace {

// The factory template is the user lighting file of this number in the skin folder.
constexpr int kTemplateLightingNumber = 3;

std::filesystem::path UserLightingFile(const std::filesystem::path& folder, int number) {
    return folder / ("UserDengColor_" + std::to_string(number) + ".userd");
}

} // namespace

bool EnsureProfileFolder(const ProfilePlaces& places) {
    std::error_code error;
    // Returning here keeps the lighting files of an existing folder from being overwritten with
    // the template.
    if (std::filesystem::is_directory(places.profileFolder, error)) {
        return true;
    }
    if (!CreatePrivateFolder(places.profileFolder)) {
        return false;
    }
    const std::string lightingTemplate =
        ReadWholeFile(UserLightingFile(places.skinFolder, kTemplateLightingNumber),
                      kMaxUserLightingFileBytes)
            .value_or(std::string());
    for (int profile = 0; profile < kProfileCount; ++profile) {
        // A file that cannot be seeded reads as all defaults later; the folder is usable.
        WriteFileAtomically(UserLightingFile(places.profileFolder, profile), lightingTemplate);
    }
    return true;
}

std::optional<std::string> PrepareProfileFolder(const ProfilePlaces& places) {
    const std::filesystem::path& folder = places.profileFolder;
    if (folder.empty()) {
        return "cannot find your home folder: HOME is not set and the password database names "
               "none";
    }
    // Anything else than a folder in its place is told about below.
    std::error_code error;
    // Does not follow links, so a link to a folder is not taken for a folder and gets the second
    // message instead of the first.
    const auto found = std::filesystem::symlink_status(folder, error);
    if (std::filesystem::is_directory(found) && IsFolderUnsafeForThisUser(folder)) {
        return "the per-user folder " + folder.string() +
               " belongs to another user or may be written by others; it is not used (it must "
               "be your own folder, for example of mode 0700)";
    }
    // The check has to come before EnsureProfileFolder, whose own folder test follows links and
    // would accept a link to a folder.
    if (IsFolderUnsafeForThisUser(folder) || !EnsureProfileFolder(places)) {
        return "cannot create the per-user folder " + folder.string() +
               " (a file or a link is in the way, or its parent may not be written)";
    }
    return std::nullopt;
}

std::filesystem::path CachePath(const ProfilePlaces& places, int profile) {
    // Tested first, so a number out of range does not create the folder.
    if (profile < 0 || profile >= kProfileCount) {
        return {};
    }
    EnsureProfileFolder(places);
    return places.profileFolder / CacheFileName(profile);
}

std::string CacheFileName(int profile) {
    return "$Profile" + std::to_string(profile);
}

} // namespace tesselix
