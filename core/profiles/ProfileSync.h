#pragma once

#include "core/keys/KeyMapCodec.h"
#include "core/profiles/ProfileFolder.h"

#include <filesystem>
#include <functional>

namespace tesselix {

class CDeviceCommands;
struct Configuration;

// Reads the keyboard's three key maps and its macro area and writes them as a profile
// file at `path` (key areas decoded against `defaultKeyMap`, area 3 as in a fresh image,
// no texts). Nothing is written when the active profile is unknown or any read fails;
// true when the file was written.
bool DownloadToCache(CDeviceCommands& device, const KeyMapBytes& defaultKeyMap,
                     const std::filesystem::path& path);

// Brings the configuration in line with the keyboard after an attach or a profile switch:
// downloads into the cache file of the keyboard's active profile and loads it; when that
// fails, installs a fresh image without macros or texts. `refreshKeyButtons` runs under the
// configuration lock once the configuration is in place. True when the keyboard's own
// assignments were loaded.
bool ReloadActiveProfile(CDeviceCommands& device, const KeyMapBytes& defaultKeyMap,
                         const ProfilePlaces& places, Configuration& configuration,
                         const std::function<void()>& refreshKeyButtons);

} // namespace tesselix
