/*
 * Builds the file question shared by adding and loading a profile; the start path passes through
 * UTF-16, keeping non-ASCII folder names intact.
 */
#include "gui/profiles/ProfileFileQuestions.h"

namespace tesselix {

FileQuestion ProfileFileQuestion(const QString& caption, const std::filesystem::path& startPath) {
    return FileQuestion{
        .caption = caption,
        .startPath = QString::fromStdU16String(startPath.u16string()),
        .filter = QStringLiteral("(*.tpx);;(*)"),
        .defaultSuffix = QStringLiteral("tpx"),
    };
}

} // namespace tesselix
