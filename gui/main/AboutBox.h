#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tesselix {

// The about box: what the program is, its copyright and the maker's link. Modeless and
// without an owner; OK and Cancel only hide it.
class CAboutBox final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutBox(QString linkAddress);

    // Re-reads every text in the current language.
    void ApplyTexts();
    QString LinkAddress() const { return linkAddress_; }

private:
    QString linkAddress_;
    QLabel* description_ = nullptr;
    QLabel* copyright_ = nullptr;
    QLabel* link_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace tesselix
