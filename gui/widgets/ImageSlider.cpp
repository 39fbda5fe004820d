/*
 * Turns left-button presses and drags into positions and queues each as an event for the owner.
 * The picture is not chosen here: painting stretches the face last set, so a new position becomes
 * visible only when the owner sets another face.
 */
#include "gui/widgets/ImageSlider.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tesselix {

CImageSlider::CImageSlider(int controlId, QObject& owner, QWidget* parent)
    : QWidget(parent), controlId_(controlId), owner_(&owner) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void CImageSlider::SetRange(int minimum, int maximum) {
    minimum_ = std::min(minimum, maximum);
    maximum_ = std::max(minimum, maximum);
    // A narrower range can move the thumb, and nothing is posted when it does.
    position_ = std::clamp(position_, minimum_, maximum_);
}

void CImageSlider::SetPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
}

void CImageSlider::SetFace(const QString& name, const QPixmap& face) {
    if (name == faceName_ && face.cacheKey() == face_.cacheKey()) {
        return;
    }
    faceName_ = name;
    face_ = face;
    update();
}

int CImageSlider::PositionAt(int x) const {
    const int steps = maximum_ - minimum_;
    const double track = width() - 2.0 * kTrackInset;
    // With one stop or no room between the insets there is no step to divide by.
    if (steps <= 0 || track <= 0) {
        return minimum_;
    }
    // At width 124 and range 0 to 4 the track is 100 and a step 25, so x = 50 gives 38 / 25 =
    // 1.52, which rounds to position 2.
    const double step = track / steps;
    const int nearest = static_cast<int>(std::lround((x - kTrackInset) / step));
    return std::clamp(minimum_ + nearest, minimum_, maximum_);
}

void CImageSlider::paintEvent(QPaintEvent*) {
    if (face_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), face_);
}

bool CImageSlider::FollowPointer(int x) {
    const int position = PositionAt(x);
    if (position == position_) {
        return false;
    }
    position_ = position;
    return true;
}

void CImageSlider::Post() {
    // The guarded pointer becomes null when the owner is destroyed. The event queue takes
    // ownership of the event.
    if (owner_ != nullptr) {
        QCoreApplication::postEvent(owner_, new CSliderMessageEvent(controlId_, position_));
    }
}

void CImageSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = true;
    if (FollowPointer(event->position().toPoint().x())) {
        Post();
    }
}

void CImageSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton) &&
        FollowPointer(event->position().toPoint().x())) {
        Post();
    }
}

void CImageSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) {
        return;
    }
    dragging_ = false;
    // The result is ignored because a release posts even when the position stayed the same.
    FollowPointer(event->position().toPoint().x());
    Post();
}

} // namespace tesselix
