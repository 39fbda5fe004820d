#pragma once

#include "gui/main/ImageButtonSet.h"

#include <QWidget>

namespace tesselix {

// A part of the main window that owns its controls. It lies over the whole window so that
// the skin's coordinates place its controls unchanged, and takes the mouse only where its
// visible controls are: elsewhere clicks reach the controls of the other parts and the
// window itself (which moves when dragged).
class CMainPane : public QWidget {
    Q_OBJECT

public:
    CMainPane(CBaseDialog& window, const MainPictures& pictures);

    CPngButton* Button(int controlId) const { return buttons_.Find(controlId); }

protected:
    CImageButtonSet& Buttons() { return buttons_; }
    const CImageButtonSet& Buttons() const { return buttons_; }
    CBaseDialog& Window() const { return window_; }
    const MainPictures& Pictures() const { return pictures_; }

    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleMouseAreaUpdate();
    void UpdateMouseArea();

    CBaseDialog& window_;
    const MainPictures& pictures_;
    CImageButtonSet buttons_;
    bool mouseAreaUpdatePending_ = false;
};

} // namespace tesselix
