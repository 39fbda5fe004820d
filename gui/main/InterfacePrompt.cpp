#include "gui/main/InterfacePrompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <string>

namespace tesselix {

PromptAnswer CInterfacePrompt::Ask(std::string_view text, PromptButtons buttons, PromptIcon icon) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        return prompt_.Ask(text, buttons, icon);
    }
    PromptAnswer answer = PromptAnswer::Cancel;
    const std::string copy(text);
    QMetaObject::invokeMethod(
        application, [&] { answer = prompt_.Ask(copy, buttons, icon); },
        Qt::BlockingQueuedConnection);
    return answer;
}

} // namespace tesselix
