/*
 * Each lock is a function-local static, so it is built thread-safely on first use.
 */
#include "core/base/Locks.h"

namespace tesselix {

std::recursive_mutex& ConfigurationLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& DeviceWriteLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace tesselix
