#pragma once

#include <mutex>

namespace tesselix {

// The two process-wide locks. The configuration lock guards the profile image, its key
// text table and the macro store; the device-write lock guards the snapshot that writes
// to the keyboard are encoded from. Both are re-entrant; a thread that needs both takes
// the configuration lock first.
std::recursive_mutex& ConfigurationLock();
std::recursive_mutex& DeviceWriteLock();

} // namespace tesselix
