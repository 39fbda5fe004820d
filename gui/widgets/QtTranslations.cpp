/*
 * Maps a language index to a Qt locale name and keeps at most one qtbase translator installed,
 * replaced by Use() and removed by the destructor.
 */
#include "gui/widgets/QtTranslations.h"

#include "core/text/Text.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace tesselix {

QString QtLocaleNameOf(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kSupportedLanguageIds.size())) {
        return {};
    }
    switch (kSupportedLanguageIds[static_cast<std::size_t>(languageIndex)]) {
    case 0x0804:
        return QStringLiteral("zh_CN");
    case 0x0404:
        return QStringLiteral("zh_TW");
    case 0x040C:
        return QStringLiteral("fr");
    default:
        return {};
    }
}

CQtTranslations::~CQtTranslations() {
    if (translator_ != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
    }
}

bool CQtTranslations::Use(int languageIndex) {
    // The old translator goes first, so when loading fails or no translation is needed, Qt's
    // built-in texts show rather than the former language's.
    if (translator_ != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
        translator_.reset();
    }
    const QString locale = QtLocaleNameOf(languageIndex);
    // An index out of range ends here too, with true: its name is empty, like that of a language
    // without a case above.
    if (locale.isEmpty()) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QCoreApplication::installTranslator(translator.get());
    translator_ = std::move(translator);
    return true;
}

} // namespace tesselix
