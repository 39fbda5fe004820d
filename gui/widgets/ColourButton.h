#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <span>

namespace tesselix {

class CUserDialogs;

// The palette that a colour button opens: a popup of colour cells in kColumns columns and,
// below them, one "other" entry that asks the colour dialog. There is no automatic entry.
class CColourPopup final : public QFrame {
    Q_OBJECT

public:
    static constexpr int kColumns = 10;

    CColourPopup(std::span<const QColor> colours, const QString& otherCaption, QWidget* parent);

    // The cell of palette entry `index`, and the "other" entry.
    QAbstractButton* Cell(int index) const;
    QAbstractButton* OtherEntry() const { return other_; }

signals:
    void colourPicked(const QColor& colour);
    void otherPicked();

private:
    QAbstractButton* other_ = nullptr; // owned by the popup
};

// A button that shows a colour and lets the user choose another from its palette popup;
// the "other" entry asks through the program's dialogs. Choosing, even the colour shown,
// emits colourChosen.
class CColourButton final : public QAbstractButton {
    Q_OBJECT

public:
    // The palette: five rows of ten, from greys to full hues and their lighter and darker
    // shades.
    static std::span<const QColor> Palette();

    CColourButton(CUserDialogs& dialogs, QWidget* parent);

    void SetColour(const QColor& colour);
    const QColor& Colour() const { return colour_; }
    // The caption of the "other" entry and of the colour dialog.
    void SetOtherCaption(const QString& caption) { otherCaption_ = caption; }

    // Opens the palette below the button; the open popup, or null while none is open.
    CColourPopup* OpenPalette();
    CColourPopup* OpenPopup() const { return popup_; }

signals:
    void colourChosen(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Choose(const QColor& colour);
    void AskOther();

    CUserDialogs& dialogs_;
    QColor colour_{Qt::black};
    QString otherCaption_;
    QPointer<CColourPopup> popup_;
};

} // namespace tesselix
