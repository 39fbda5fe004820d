/*
 * Stores 32-bit numbers and strings through QSettings under keys of the form section/name. Each
 * write sets the value and then runs KeepPrivate(), which syncs it to disk at once and sees to the
 * file's permissions. Reads return nullopt for a missing key, so callers can tell it from a stored
 * value. The two open functions return the same class and differ only in the names that select the
 * store.
 */
#include "platform/QtSettingsStore.h"

#include <QFile>
#include <memory>

namespace tesselix {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString KeyOf(std::string_view section, std::string_view name) {
    return section.empty() ? ToQString(name) : ToQString(section) + '/' + ToQString(name);
}

} // namespace

CQtSettingsStore::CQtSettingsStore(std::string_view organisation, std::string_view application)
    : settings_(ToQString(organisation), ToQString(application)) {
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
    return std::make_unique<CQtSettingsStore>(kSettingsOrganisation, kSettingsApplication);
}

std::unique_ptr<CSettingsStore> OpenLanguageStore() {
    return std::make_unique<CQtSettingsStore>(kLanguageStoreName, "");
}

} // namespace tesselix
