#include "gui/main/MainPane.h"

#include "gui/widgets/BaseDialog.h"

#include <QChildEvent>

namespace tesselix {

CMainPane::CMainPane(CBaseDialog& window, const MainPictures& pictures)
    : QWidget(&window), window_(window), pictures_(pictures), buttons_(*this, window, pictures) {
    setGeometry(window.rect());
    UpdateMouseArea();
    // Made while the window is being shown, so it is not shown along with it.
    show();
}

void CMainPane::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (!event->child()->isWidgetType()) {
        return;
    }
    if (event->added()) {
        event->child()->installEventFilter(this);
    }
    ScheduleMouseAreaUpdate();
}

bool CMainPane::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        ScheduleMouseAreaUpdate();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CMainPane::ScheduleMouseAreaUpdate() {
    // Controls are placed, moved and shown many at a time (every key button when a pane is
    // made, a whole group when an effect changes): one update after them all, not one per
    // control, each of which would add up every control's rectangle again.
    if (mouseAreaUpdatePending_) {
        return;
    }
    mouseAreaUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { UpdateMouseArea(); }, Qt::QueuedConnection);
}

void CMainPane::UpdateMouseArea() {
    mouseAreaUpdatePending_ = false;
    QRegion area;
    for (const QObject* child : children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        if (control != nullptr && !control->isHidden()) {
            area += control->geometry();
        }
    }
    // An empty mask would mean no mask at all: a pane without visible controls lets every
    // click through instead.
    setAttribute(Qt::WA_TransparentForMouseEvents, area.isEmpty());
    if (!area.isEmpty()) {
        setMask(area);
    }
}

} // namespace tesselix
