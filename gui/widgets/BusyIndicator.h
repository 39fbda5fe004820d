#pragma once

#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <array>

namespace tesselix {

// The busy animation: a ring of ten dots, one lit more brightly in each frame, turning every
// 50 ms while shown.
class CBusyIndicator final : public QLabel {
    Q_OBJECT

public:
    static constexpr int kFrameCount = 10;

    explicit CBusyIndicator(QWidget* parent);

    // Draws the frames at the indicator's size: run once it is placed.
    void DrawFrames();
    // Shows the first frame and turns.
    void Start();
    // Stops turning and hides.
    void Stop();

private:
    void NextFrame();

    std::array<QPixmap, kFrameCount> frames_;
    int frame_ = 0;
    QTimer timer_;
};

} // namespace tesselix
