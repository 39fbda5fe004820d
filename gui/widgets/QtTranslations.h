#pragma once

#include <QTranslator>
#include <memory>

namespace tesselix {

// Qt's own texts (the question boxes' buttons, the file and colour dialogs) in the language
// of the program's texts. Debian ships them apart from Qt (qt6-translations-l10n); without
// them Qt speaks English and nothing else changes.
class CQtTranslations {
public:
    CQtTranslations() = default;
    ~CQtTranslations();
    CQtTranslations(const CQtTranslations&) = delete;
    CQtTranslations& operator=(const CQtTranslations&) = delete;

    // Installs Qt's translation for a language index of the language files (English needs
    // none). False when the language needs one and none was found.
    bool Use(int languageIndex);

private:
    std::unique_ptr<QTranslator> translator_;
};

// Qt's name of the translation of a language index ("fr", "zh_CN"); empty for English.
QString QtLocaleNameOf(int languageIndex);

} // namespace tesselix
