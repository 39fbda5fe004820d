/*
 * Picks the widgets of a window that take Tab for themselves, measures where they lie and links
 * them in the order ReadingOrder returns. A separate helper passes activation from a closing
 * window to its parent's window while the closing one is still visible and active.
 */
#include "gui/widgets/FocusOrder.h"

#include "core/geometry/ReadingOrder.h"

#include <QWidget>
#include <vector>

namespace tesselix {

namespace {

// Whether Tab reaches the widget on its own, and not as a part of a control or of another
// window.
bool IsOwnTabStop(const QWidget& widget, const QWidget& window) {
    if ((widget.focusPolicy() & Qt::TabFocus) == 0 || widget.isWindow()) {
        return false;
    }
    for (const QWidget* parent = widget.parentWidget(); parent != nullptr && parent != &window;
         parent = parent->parentWidget()) {
        if (parent->isWindow() || (parent->focusPolicy() & Qt::TabFocus) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

void HandFocusToParentWindow(QWidget& closing) {
    if (!closing.isVisible() || !closing.isActiveWindow() || closing.parentWidget() == nullptr) {
        return;
    }
    QWidget* window = closing.parentWidget()->window();
    if (window->isVisible()) {
        window->activateWindow();
    }
}

void ChainTabOrderByReading(QWidget& window, const QWidget* sidePanel) {
    std::vector<QWidget*> controls;
    std::vector<ReadingPlace> places;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!IsOwnTabStop(*widget, window)) {
            continue;
        }
        // Controls may sit in nested containers, so their positions are made comparable in window
        // coordinates; `places` and `controls` stay index for index, which the lookup below relies
        // on.
        const QPoint topLeft = widget->mapTo(&window, QPoint(0, 0));
        controls.push_back(widget);
        places.push_back({{topLeft.x(), topLeft.y(), widget->width(), widget->height()},
                          sidePanel != nullptr && sidePanel->isAncestorOf(widget) ? 1 : 0});
    }
    const std::vector<std::size_t> order = ReadingOrder(places);
    // setTabOrder puts its second widget right after its first, so the pairs must be linked front
    // to back.
    for (std::size_t i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(controls[order[i - 1]], controls[order[i]]);
    }
}

} // namespace tesselix
