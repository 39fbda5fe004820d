#include "gui/main/InterfacePrompt.h"

#include "gui/widgets/ProgramEnd.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <string>

namespace tesselix {

PromptAnswer CInterfacePrompt::Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) {
    // The program is ending: a question now would open a loop nobody ends, and its answer
    // would start work that is no longer wanted.
    if (ProgramEnding()) {
        return SafeAnswer(buttons);
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return prompt_.Ask(text, buttons, icon);
    }
    PromptAnswer answer = PromptAnswer::Cancel;
    const std::string copy(text);
    QMetaObject::invokeMethod(
        application,
        [&] { answer = ProgramEnding() ? SafeAnswer(buttons) : prompt_.Ask(copy, buttons, icon); },
        Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace tesselix
