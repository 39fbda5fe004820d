#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QApplication;

namespace tesselix {

// The amber ring around the control that has the keyboard focus, in every window of the
// program: skinned windows, their panes, Qt's own dialogs and questions. It is one
// see-through child laid over the focused control (so that a control's own style sheet or
// painting cannot hide it, and a picture of the control shows it), moved to each control
// as the focus moves. As the desktop's own styles do, it shows once the person moves the
// focus with the keyboard (Tab or an arrow key) and hides at the next click. Popups keep
// their own marks.
class CFocusRing final : public QObject {
    Q_OBJECT

public:
    // The application owns the ring.
    explicit CFocusRing(QApplication& application);
    ~CFocusRing() override;

    // The ring of the application, made on the first call.
    static CFocusRing& Install(QApplication& application);

    // The control the ring is drawn around, if it shows.
    QWidget* RingedControl() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow(QWidget* focused);
    void Place();

    QPointer<QWidget> control_;
    QPointer<QWidget> overlay_;
    bool fromKeyboard_ = false;
};

// The control that wears the ring for the focus widget `focused`: the control itself (the
// inner editor of a spin box or a combo box hands its focus to it), none for a window or a
// popup.
QWidget* RingBearerOf(QWidget* focused);

} // namespace tesselix
