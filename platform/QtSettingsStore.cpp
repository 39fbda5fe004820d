#include "platform/QtSettingsStore.h"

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
    : settings_(ToQString(organisation), ToQString(application)) {}

std::optional<std::uint32_t> CQtSettingsStore::ReadDword(std::string_view section,
                                                         std::string_view name) const {
    const QVariant value = settings_.value(KeyOf(section, name));
    if (!value.isValid()) {
        return std::nullopt;
    }
    return ParseDword(value.toString().toStdString());
}

void CQtSettingsStore::WriteDword(std::string_view section, std::string_view name,
                                  std::uint32_t value) {
    settings_.setValue(KeyOf(section, name), value);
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
}

std::unique_ptr<CSettingsStore> OpenProgramSettings() {
    return std::make_unique<CQtSettingsStore>(kSettingsOrganisation, kSettingsApplication);
}

std::unique_ptr<CSettingsStore> OpenLanguageStore() {
    return std::make_unique<CQtSettingsStore>(kLanguageStoreName, "");
}

} // namespace tesselix
