/*
 * Asks the user for files and colours, either through Qt's modal dialogs or from prepared answers.
 * Both ways return nothing for a cancelled question and pass save names through WithDefaultSuffix,
 * so callers see the same results. The Qt side checks ProgramEnding() before opening a dialog and
 * again after it closes, because the program may begin to end while the dialog's event loop runs.
 */
#include "gui/widgets/Dialogs.h"

#include "gui/widgets/FocusOrder.h"
#include "gui/widgets/ProgramEnd.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>

namespace tesselix {
namespace {

std::optional<QString> AskFile(QWidget* parent, const FileQuestion& question,
                               QFileDialog::AcceptMode mode) {
    if (ProgramEnding()) {
        return std::nullopt;
    }
    CFocusReturning<QFileDialog> dialog(parent, question.caption, question.startPath,
                                        question.filter);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(question.defaultSuffix);
    // An accepted dialog still counts as cancelled if the program began to end meanwhile or no
    // file came back.
    if (dialog.exec() != QDialog::Accepted || ProgramEnding() || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    // A native dialog may not add the suffix itself.
    return mode == QFileDialog::AcceptSave ? WithDefaultSuffix(chosen, question.defaultSuffix)
                                           : chosen;
}

} // namespace

// With the suffix "tpx", "desk" becomes "desk.tpx", while "desk.txt" and "desk.v2" stay as they
// are: any suffix counts, not just the wanted one.
QString WithDefaultSuffix(const QString& fileName, const QString& suffix) {
    if (suffix.isEmpty() || fileName.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) {
        return fileName;
    }
    return fileName + QLatin1Char('.') + suffix;
}

std::optional<QString> CQtUserDialogs::AskOpenFile(const FileQuestion& question) {
    return AskFile(parent_, question, QFileDialog::AcceptOpen);
}

std::optional<QString> CQtUserDialogs::AskSaveFile(const FileQuestion& question) {
    return AskFile(parent_, question, QFileDialog::AcceptSave);
}

std::optional<QColor> CQtUserDialogs::AskColour(const QColor& initial, const QString& caption) {
    if (ProgramEnding()) {
        return std::nullopt;
    }
    CFocusReturning<QColorDialog> dialog(initial, parent_);
    dialog.setWindowTitle(caption);
    if (dialog.exec() != QDialog::Accepted || ProgramEnding() ||
        !dialog.selectedColor().isValid()) {
        return std::nullopt;
    }
    return dialog.selectedColor();
}

void CScriptedDialogs::RunHook() {
    if (whileAsking_) {
        // Moved out and cleared before the call, so the hook may ask a question itself without
        // running again, or set another hook for the next question.
        const auto hook = std::move(whileAsking_);
        whileAsking_ = nullptr;
        hook();
    }
}

std::optional<QString> CScriptedDialogs::NextFileAnswer() {
    RunHook();
    if (fileAnswers_.empty()) {
        return std::nullopt;
    }
    // Read before pop_front() destroys the entry. Cancelling is told apart by the missing value,
    // so an empty string remains an answer.
    const bool cancelled = !fileAnswers_.front().has_value();
    const QString answer = fileAnswers_.front().value_or(QString());
    fileAnswers_.pop_front();
    if (cancelled) {
        return std::nullopt;
    }
    return answer;
}

std::optional<QString> CScriptedDialogs::AskOpenFile(const FileQuestion& question) {
    // Recorded before the hook runs, so the hook already finds this question in Questions().
    questions_.push_back({Kind::OpenFile, question, QColor(), question.caption});
    return NextFileAnswer();
}

std::optional<QString> CScriptedDialogs::AskSaveFile(const FileQuestion& question) {
    questions_.push_back({Kind::SaveFile, question, QColor(), question.caption});
    const std::optional<QString> answer = NextFileAnswer();
    if (!answer) {
        return std::nullopt;
    }
    return WithDefaultSuffix(*answer, question.defaultSuffix);
}

std::optional<QColor> CScriptedDialogs::AskColour(const QColor& initial, const QString& caption) {
    questions_.push_back({Kind::Colour, FileQuestion{}, initial, caption});
    RunHook();
    // Checked after the hook, which may itself add or use up answers.
    if (colourAnswers_.empty()) {
        return std::nullopt;
    }
    const std::optional<QColor> answer = colourAnswers_.front();
    colourAnswers_.pop_front();
    return answer;
}

} // namespace tesselix
