#include "platform/QtSettingsStore.h"

#include "core/base/FatalProblem.h"
#include "core/text/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace tesselix {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString KeyOf(std::string_view section, std::string_view name) {
    return section.empty() ? ToQString(name) : ToQString(section) + '/' + ToQString(name);
}

// The program's settings are a few hundred bytes; its profile list a line per profile file.
constexpr std::uintmax_t kMaxProgramSettingsBytes = 1024 * 1024;

// The files QSettings reads for the store, found where QSettings itself looks (its
// setPath included): the application's file and, as its fallback, the organisation's.
QStringList SettingsFilesOf(const QString& organisation, const QString& application) {
    const QSettings probe(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("tesselix-settings-folder"), QStringLiteral("probe"));
    const QString folder = QFileInfo(QFileInfo(probe.fileName()).path()).path();
    QStringList files{folder + '/' + organisation + QStringLiteral(".conf")};
    if (!application.isEmpty()) {
        files.prepend(folder + '/' + organisation + '/' + application + QStringLiteral(".conf"));
    }
    return files;
}

// The organisation, once no file of the store is too long to be read.
QString RefusingOversizedFiles(const QString& organisation, const QString& application,
                               std::uintmax_t maxBytes) {
#if !defined(Q_OS_WIN)
    for (const QString& file : SettingsFilesOf(organisation, application)) {
        const QFileInfo info(file);
        if (info.exists() && static_cast<std::uintmax_t>(info.size()) > maxBytes) {
            EndProgramWithProblem(file.toStdString() + " is larger than " +
                                  std::to_string(maxBytes / 1024) +
                                  " KiB, far more than a settings file of the program holds; "
                                  "it is not read (remove it, or make it smaller)");
        }
    }
#endif
    return organisation;
}

} // namespace

CQtSettingsStore::CQtSettingsStore(std::string_view organisation, std::string_view application,
                                   std::uintmax_t maxBytes)
    : settings_(RefusingOversizedFiles(ToQString(organisation), ToQString(application), maxBytes),
                ToQString(application)) {
    KeepPrivate();
}

void CQtSettingsStore::KeepPrivate() {
    // Written out at once, then made private: a new file is created by the umask, and an
    // existing one may have been made readable by others before. Qt keeps a file's
    // permissions when it rewrites it.
    settings_.sync();
    const QString file = settings_.fileName();
    constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;
    // Until something has been stored there may be no file whose permissions could be set.
    if (QFile::exists(file) && QFile::permissions(file) != kPrivate) {
        QFile::setPermissions(file, kPrivate);
    }
}

std::optional<std::uint32_t> CQtSettingsStore::ReadDword(std::string_view section,
                                                         std::string_view name) const {
    const QVariant value = settings_.value(KeyOf(section, name));
    if (!value.isValid()) {
        return std::nullopt;
    }
    // An INI file hands numbers back as strings, while a value set during this run is still a
    // number; toString() brings both to one form for ParseDword().
    return ParseDword(value.toString().toStdString());
}

void CQtSettingsStore::WriteDword(std::string_view section, std::string_view name,
                                  std::uint32_t value) {
    settings_.setValue(KeyOf(section, name), value);
    KeepPrivate();
}

std::optional<std::string> CQtSettingsStore::ReadString(std::string_view section,
                                                        std::string_view name) const {
    const QVariant value = settings_.value(KeyOf(section, name));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void CQtSettingsStore::WriteString(std::string_view section, std::string_view name,
                                   std::string_view value) {
    settings_.setValue(KeyOf(section, name), ToQString(value));
    KeepPrivate();
}

std::unique_ptr<CSettingsStore> OpenProgramSettings() {
    return std::make_unique<CQtSettingsStore>(kSettingsOrganisation, kSettingsApplication,
                                              kMaxProgramSettingsBytes);
}

std::unique_ptr<CSettingsStore> OpenLanguageStore() {
    return std::make_unique<CQtSettingsStore>(kLanguageStoreName, "", kMaxSettingsIniBytes);
}

} // namespace tesselix
