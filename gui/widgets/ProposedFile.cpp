/*
 * Joins an existing folder and a dated name into a path, without creating the file.
 */
#include "gui/widgets/ProposedFile.h"

#include <QDate>
#include <QDir>
#include <QStandardPaths>

namespace tesselix {

std::filesystem::path ProposedDatedFile(const QString& stem, const QString& suffix) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    // One arg() call replaces all three in a single pass, so a "%2" inside the stem stays as it
    // is.
    const QString name =
        QStringLiteral("%1 %2.%3").arg(stem, QDate::currentDate().toString(Qt::ISODate), suffix);
    return std::filesystem::path(QDir(folder).filePath(name).toStdU16String());
}

} // namespace tesselix
