#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tesselix {

class CShell;

// The about box: what the program is, its version, its copyright and the maker's link. Modeless and
// without an owner; OK and Cancel only hide it. The link opens through `shell`, which opens
// only web addresses, like every other link of the window.
class CAboutBox final : public QDialog {
    Q_OBJECT

public:
    CAboutBox(QString linkAddress, const CShell& shell);

    // Re-reads every text in the current language.
    void ApplyTexts();
    QString LinkAddress() const { return linkAddress_; }
    // What clicking the link does.
    void ActivateLink();

private:
    QString linkAddress_;
    const CShell& shell_;
    QLabel* description_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* copyright_ = nullptr;
    QLabel* link_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace tesselix
