#include "core/profiles/ProfileSync.h"

#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"
#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/profiles/ProfileFile.h"

#include <new>

namespace tesselix {

bool DownloadToCache(CDeviceCommands& device, const KeyMapBytes& defaultKeyMap,
                     const std::filesystem::path& path) {
    try {
        const auto assignments = ReadAssignmentsFromKeyboard(device, defaultKeyMap);
        if (!assignments) {
            return false;
        }
        auto image = DefaultProfileImage();
        for (std::size_t profile = 0; profile < assignments->areas.size(); ++profile) {
            image->areas[profile] = assignments->areas[profile];
        }
        const auto bytes = EncodeProfileFile(*image, CKeyTextTable(), assignments->macros);
        return bytes && WriteFileAtomically(path, std::span<const std::uint8_t>(*bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ReloadActiveProfile(CDeviceCommands& device, const KeyMapBytes& defaultKeyMap,
                         const ProfilePlaces& places, Configuration& configuration,
                         const std::function<void()>& refreshKeyButtons) {
    EnsureProfileFolder(places);
    const int active = device.GetActiveProfile();
    const std::filesystem::path cache = CachePath(places, active);
    const bool loaded = !cache.empty() && DownloadToCache(device, defaultKeyMap, cache) &&
                        LoadProfileFile(configuration, cache);
    const std::lock_guard lock(ConfigurationLock());
    if (!loaded) {
        CreateDefaultImage(configuration);
    }
    if (refreshKeyButtons) {
        refreshKeyButtons();
    }
    return loaded;
}

} // namespace tesselix
