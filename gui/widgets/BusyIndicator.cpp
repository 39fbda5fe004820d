/*
 * Plays a busy animation from pictures drawn in advance, so that a timer tick only swaps a pixmap.
 * DrawFrames has to run after the widget has its final size and before Start, which shows the
 * first stored frame and starts the timer.
 */
#include "gui/widgets/BusyIndicator.h"

#include <QPainter>
#include <algorithm>

namespace tesselix {
namespace {

QPixmap DrawFrame(int frame, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    // The margin of 3 leaves room for the dots' own radius of 2.2.
    const double radius = std::min(size.width(), size.height()) / 2.0 - 3;
    for (int dot = 0; dot < CBusyIndicator::kFrameCount; ++dot) {
        // Frames since this dot was the brightest; adding kFrameCount keeps the remainder from
        // going negative. In frame 2, dot 9 has age (2 - 9 + 10) % 10 = 3 and alpha 0.73; the
        // oldest, age 9, keeps 0.19.
        const int age = (frame - dot + CBusyIndicator::kFrameCount) % CBusyIndicator::kFrameCount;
        QColor colour(0x2E, 0xC4, 0xB6);
        colour.setAlphaF(1.0 - age * 0.09);
        painter.save();
        // 36 degrees is a full turn divided by kFrameCount, so the two must change together.
        painter.rotate(dot * 36.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(0, -radius), 2.2, 2.2);
        painter.restore();
    }
    return pixmap;
}

} // namespace

CBusyIndicator::CBusyIndicator(QWidget* parent) : QLabel(parent) {
    // A child of the indicator, so that anyone can see whether the window's timers run.
    timer_.setParent(this);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &CBusyIndicator::NextFrame);
    hide();
}

void CBusyIndicator::DrawFrames() {
    for (int frame = 0; frame < kFrameCount; ++frame) {
        frames_[static_cast<std::size_t>(frame)] = DrawFrame(frame, size());
    }
    setPixmap(frames_[0]);
}

void CBusyIndicator::Start() {
    frame_ = 0;
    setPixmap(frames_[0]);
    show();
    timer_.start();
}

void CBusyIndicator::Stop() {
    timer_.stop();
    hide();
}

void CBusyIndicator::NextFrame() {
    frame_ = (frame_ + 1) % kFrameCount;
    setPixmap(frames_[static_cast<std::size_t>(frame_)]);
}

} // namespace tesselix
