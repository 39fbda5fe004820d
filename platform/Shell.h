#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>

namespace tesselix {

// The two ways the shell actions reach the desktop; tests replace both so that nothing is
// launched. `open` hands a URL to the desktop (QDesktopServices::openUrl); `start` starts a
// program detached, by absolute path, with arguments and never through a shell
// (QProcess::startDetached).
struct ShellLauncher {
    std::function<bool(const QUrl& url)> open;
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingFolder)>
        start;

    static ShellLauncher Desktop();
};

// The on-screen keyboards looked for, in this order, by file name in the PATH entries.
inline constexpr const char* kOnScreenKeyboards[] = {"onboard", "florence", "caribou"};

// The absolute folders of a PATH value, in order; relative and empty entries (which would
// mean the current folder) are dropped.
QStringList AbsoluteSearchFolders(const QString& pathValue);

// Shell services of the main window: help page, web links, companion program, on-screen
// keyboard. Failures are not reported beyond the returned flag.
class CShell {
public:
    // `searchFolders`: where on-screen keyboards are looked for; by default the absolute
    // entries of the PATH environment variable.
    explicit CShell(ShellLauncher launcher = ShellLauncher::Desktop(),
                    std::optional<QStringList> searchFolders = std::nullopt);

    // Opens a local file (the help page) with the desktop's handler.
    bool OpenFile(const std::filesystem::path& file) const;
    // Opens a web address; only http and https addresses are opened (the link address comes
    // from a skin file, which must not be able to launch arbitrary handlers).
    bool OpenLink(const QString& address) const;

    // Starts the companion program "Pellwick" of `programFolder` detached, with no
    // arguments and the program folder as working folder, when it is present and executable.
    // `programFolder` must be absolute; false when it is not or the program is missing.
    bool StartCompanion(const std::filesystem::path& programFolder) const;
    // The companion program's absolute path in `programFolder`.
    static std::filesystem::path CompanionPath(const std::filesystem::path& programFolder);

    // The absolute path of the first installed on-screen keyboard, if any.
    std::optional<QString> FindOnScreenKeyboard() const;
    // Starts it detached; false when none is installed or it did not start.
    bool StartOnScreenKeyboard() const;

private:
    ShellLauncher launcher_;
    QStringList searchFolders_;
};

} // namespace tesselix
