#pragma once

#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tesselix {

// What an image slider posts to its owner: message 0x28D1 with the slider's control id and
// its position.
class CSliderMessageEvent final : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(0x28D1);

    CSliderMessageEvent(int controlId, int position)
        : QEvent(kType), controlId_(controlId), position_(position) {}

    int ControlId() const { return controlId_; }
    int Position() const { return position_; }

private:
    int controlId_;
    int position_;
};

// A slider drawn entirely by one skin picture per position (the owner sets the face after
// each message). The stops lie evenly between kTrackInset pixels from either end. It posts
// its owner a CSliderMessageEvent when a press moves the thumb, when a move with the button
// held changes the position, and on every release of the button.
class CImageSlider final : public QWidget {
    Q_OBJECT

public:
    // The faces draw their first and last stop this far inside the control.
    static constexpr int kTrackInset = 12;

    CImageSlider(int controlId, QObject& owner, QWidget* parent);

    void SetRange(int minimum, int maximum);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    // Moves the thumb without posting anything.
    void SetPosition(int position);
    int Position() const { return position_; }

    void SetFace(const QString& name, const QPixmap& face);
    const QString& FaceName() const { return faceName_; }

    // The position that a pointer at `x` (in the slider's coordinates) stands for.
    int PositionAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Moves the thumb to the pointer; true when the position changed.
    bool FollowPointer(int x);
    void Post();

    int controlId_;
    QPointer<QObject> owner_;
    int minimum_ = 0;
    int maximum_ = 4;
    int position_ = 0;
    bool dragging_ = false;
    QString faceName_;
    QPixmap face_;
};

} // namespace tesselix
