/*
 * Stretches the owner's current picture over the button, and draws nothing while there is none.
 */
#include "gui/widgets/PictureButton.h"

#include <QPainter>

namespace tesselix {

CPictureButton::CPictureButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CPictureButton::SetPicture(const QString& name, const QPixmap& picture) {
    // Both must match to skip the repaint: new pixels under an old name are still shown.
    if (name == pictureName_ && picture.cacheKey() == picture_.cacheKey()) {
        return;
    }
    pictureName_ = name;
    picture_ = picture;
    update();
}

void CPictureButton::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), picture_);
}

} // namespace tesselix
