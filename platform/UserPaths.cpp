#include "platform/UserPaths.h"

#include "core/base/AppPaths.h"

#include <QCoreApplication>
#include <QStandardPaths>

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
    return ToPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) /
           kPerUserFolderName;
}

} // namespace tesselix
