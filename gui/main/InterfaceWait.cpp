#include "gui/main/InterfaceWait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <thread>

namespace tesselix {

void RunOffInterfaceThread(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        // Queued, so that the loop is running when the quit arrives even if the work
        // ended before exec() was entered.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
}

void WaitWithoutInput(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tesselix
