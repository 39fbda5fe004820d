/*
 * Launches things outside the program: local files and web links through the desktop's URL
 * handler, the companion program and an on-screen keyboard as detached processes. The CShell
 * methods make their checks first and then call one of the two functions in launcher_, so a
 * refused request never reaches the desktop. The folders searched for a keyboard are fixed at
 * construction, but the search itself runs again at each start.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tesselix {
namespace {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool IsExecutableFile(const QString& path) {
    const QFileInfo file(path);
    // isFile() keeps out folders, whose execute bit only means that they may be entered.
    return file.isFile() && file.isExecutable();
}

} // namespace

ShellLauncher ShellLauncher::Desktop() {
    return {
        [](const QUrl& url) { return QDesktopServices::openUrl(url); },
        [](const QString& program, const QStringList& arguments, const QString& workingFolder) {
            return QProcess::startDetached(program, arguments, workingFolder);
        },
    };
}

QStringList AbsoluteSearchFolders(const QString& pathValue) {
    QStringList folders;
    for (const QString& entry : pathValue.split(QDir::listSeparator(), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry)) {
            folders.push_back(entry);
        }
    }
    return folders;
}

// An empty list counts as given: PATH is then not read and no keyboard is found.
CShell::CShell(ShellLauncher launcher, std::optional<QStringList> searchFolders)
    : launcher_(std::move(launcher)),
      searchFolders_(searchFolders ? std::move(*searchFolders)
                                   : AbsoluteSearchFolders(qEnvironmentVariable("PATH"))) {}

bool CShell::OpenFile(const std::filesystem::path& file) const {
    return launcher_.open(QUrl::fromLocalFile(ToQString(file)));
}

bool CShell::OpenLink(const QString& address) const {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return false;
    }
    return launcher_.open(url);
}

std::filesystem::path CShell::CompanionPath(const std::filesystem::path& programFolder) {
#ifdef Q_OS_WIN
    return programFolder / "Pellwick.exe";
#else
    return programFolder / "Pellwick";
#endif
}

bool CShell::StartCompanion(const std::filesystem::path& programFolder) const {
    if (!programFolder.is_absolute()) {
        return false;
    }
    // Normalised as text, without reading the disk: "/opt/a/../b" gives "/opt/b/Pellwick".
    const QString program = ToQString(CompanionPath(programFolder).lexically_normal());
    if (!IsExecutableFile(program)) {
        return false;
    }
    return launcher_.start(program, {}, ToQString(programFolder));
}

std::optional<QString> CShell::FindOnScreenKeyboard() const {
    // Names come before folders: "onboard" in the last folder wins over "florence" in the first.
    for (const char* name : kOnScreenKeyboards) {
        for (const QString& folder : searchFolders_) {
            const QString candidate = QDir(folder).absoluteFilePath(QString::fromLatin1(name));
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

bool CShell::StartOnScreenKeyboard() const {
    const std::optional<QString> program = FindOnScreenKeyboard();
    return program && launcher_.start(*program, {}, QString());
}

} // namespace tesselix
