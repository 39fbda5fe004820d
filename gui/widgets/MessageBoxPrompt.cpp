#include "gui/widgets/MessageBoxPrompt.h"

#include "core/text/Text.h"
#include "gui/widgets/FocusOrder.h"
#include "gui/widgets/ProgramEnd.h"

#include <QMessageBox>

namespace tesselix {

namespace {

QMessageBox::StandardButtons ButtonsOf(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoDefaultNo:
        // Both kinds show the same buttons; Ask sets the default that tells them apart.
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    // Reached only by a value outside the enumeration, which still gets a button to close the box.
    return QMessageBox::Ok;
}

QMessageBox::Icon IconOf(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

PromptAnswer AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    // Cancel and every result without a case above count as Cancel.
    default:
        return PromptAnswer::Cancel;
    }
}

} // namespace

PromptAnswer CMessageBoxPrompt::Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) {
    if (ProgramEnding()) {
        return SafeAnswer(buttons);
    }
    CFocusReturning<QMessageBox> box(
        IconOf(icon), QString::fromStdString(Text("MAIN_CAPTION")),
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), ButtonsOf(buttons),
        parent_);
    // File and macro names come from outside: never read as markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == PromptButtons::YesNoDefaultNo) {
        box.setDefaultButton(QMessageBox::No);
    }
    const int chosen = box.exec();
    // The program was asked to end while the box was open (its loop was told to quit):
    // whatever the box says now, nothing is to be done.
    return ProgramEnding() ? SafeAnswer(buttons) : AnswerOf(chosen);
}

} // namespace tesselix
