/*
 * Looks up the real user's home folder in the password database.
 */
#include "core/base/HomeFolderSystem.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tesselix {

std::filesystem::path SystemHomeFolder() {
    passwd entry{};
    passwd* found = nullptr;
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        // pw_dir points into buffer, so the path copies the text before buffer is destroyed.
        return found->pw_dir;
    }
    return {};
}

} // namespace tesselix
