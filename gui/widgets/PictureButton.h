#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QString>

namespace tesselix {

// A clickable skin bitmap: it shows one picture at a time, drawn over the whole button, and
// the owner swaps the picture to show a state (on/off, pressed/released, chosen). The
// picture's file name is kept so that tests and the owner can tell which one is shown.
class CPictureButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CPictureButton(QWidget* parent = nullptr);

    void SetPicture(const QString& name, const QPixmap& picture);
    const QString& PictureName() const { return pictureName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString pictureName_;
    QPixmap picture_;
};

} // namespace tesselix
