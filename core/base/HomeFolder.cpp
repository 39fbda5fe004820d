/*
 * Picks per-user folders, taking the environment first and the system's user database second. An
 * empty home passes through as an empty result.
 */
#include "core/base/HomeFolder.h"

#include "core/base/HomeFolderSystem.h"

#include <cstdlib>

namespace tesselix {

namespace {

// The variable's value when it names an absolute path.
std::filesystem::path AbsoluteFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') {
        return {};
    }
    std::filesystem::path path = value;
    // A relative value counts as unset, since it would name a different folder in each working
    // directory.
    return path.is_absolute() ? path : std::filesystem::path();
}

} // namespace

std::filesystem::path HomeFolder() {
    std::filesystem::path home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) {
        return home;
    }
    home = SystemHomeFolder();
    return home.is_absolute() ? home : std::filesystem::path();
}

std::filesystem::path XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const std::filesystem::path value = AbsoluteFromEnvironment(variable);
    if (!value.empty()) {
        return value;
    }
    const std::filesystem::path home = HomeFolder();
    // Joining onto an empty home would give a relative path.
    return home.empty() ? home : home / fallbackBelowHome;
}

} // namespace tesselix
