/*
 * Answers where the program and its user's data live. The two program paths come from
 * QCoreApplication and need an application object, while TakeHomeFromPasswordDatabase() calls
 * nothing of Qt itself and can run before one is made.
 */
#include "platform/UserPaths.h"

#include "core/base/AppPaths.h"
#include "core/base/HomeFolder.h"

#include <QCoreApplication>
#include <cstdlib>

namespace tesselix {

namespace {

std::filesystem::path ToPath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

} // namespace

std::filesystem::path ProgramFolder() {
    return ToPath(QCoreApplication::applicationDirPath());
}

std::filesystem::path ExecutablePath() {
    return ToPath(QCoreApplication::applicationFilePath());
}

std::filesystem::path PerUserDataFolder() {
    const std::filesystem::path dataHome = XdgFolder("XDG_DATA_HOME", ".local/share");
    // An empty base stays empty; appending to it would give a relative path below the current
    // folder.
    return dataHome.empty() ? dataHome : dataHome / kPerUserFolderName;
}

void TakeHomeFromPasswordDatabase() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return;
    }
    const std::filesystem::path found = HomeFolder();
    if (!found.empty()) {
        ::setenv("HOME", found.c_str(), 1);
    }
}

} // namespace tesselix
