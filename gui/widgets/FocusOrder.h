#pragma once

#include <QWidget>

namespace tesselix {

// Chains the Tab order of the window's controls as a person reads them (ReadingOrder of
// the core): the controls inside `sidePanel` (may be null) after all others. A control
// inside another focusable control (a combo box's editor) or in another window (a popup,
// a sub-dialog) is left to its owner. Run once the controls are placed.
void ChainTabOrderByReading(QWidget& window, const QWidget* sidePanel);

// Without a window manager nothing hands the keyboard focus back when a window closes, and
// the keys go nowhere until the person clicks. A dialog about to hide calls this: while it
// is still the active window, its parent's window (if shown) takes the focus itself. Once
// it is hidden, the window system would refuse the request as older than its own change.
void HandFocusToParentWindow(QWidget& closing);

// One of Qt's own dialogs that hands the focus back when it closes.
template <class Dialog> class CFocusReturning final : public Dialog {
public:
    using Dialog::Dialog;

    void setVisible(bool visible) override {
        if (!visible) {
            HandFocusToParentWindow(*this);
        }
        Dialog::setVisible(visible);
    }
};

} // namespace tesselix
