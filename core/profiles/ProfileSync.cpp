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
        std::unique_ptr<KeyboardAssignments> assignments;
        {
            // All reads in one conversation, so that no write of another thread lands
            // between them and the file holds one state of the keyboard.
            const DeviceConversation conversation = device.Converse();
            assignments = ReadAssignmentsFromKeyboard(device, defaultKeyMap);
        }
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
    std::filesystem::path cache;
    bool downloaded = false;
    {
        // The profile whose cache is written is the one the keyboard names meanwhile.
        const DeviceConversation conversation = device.Converse();
        cache = CachePath(places, device.GetActiveProfile());
        downloaded = !cache.empty() && DownloadToCache(device, defaultKeyMap, cache);
    }
    // The conversation ends before the lock is taken: a write holding the lock may be
    // waiting for the keyboard.
    const std::lock_guard lock(ConfigurationLock());
    const bool loaded = downloaded && LoadProfileFile(configuration, cache);
    if (!loaded) {
        CreateDefaultImage(configuration);
    }
    if (refreshKeyButtons) {
        refreshKeyButtons();
    }
    return loaded;
}

} // namespace tesselix
