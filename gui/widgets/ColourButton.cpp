/*
 * Lets the user pick a colour from a popup of cells or, through its last entry, from the colour
 * dialog. The popup only reports a click by signal and closes; the button receives it, stores the
 * colour and emits colourChosen. Both ways end in Choose, whereas SetColour changes the colour
 * without a signal. The popup deletes itself on closing, so the button holds it by a guarded
 * pointer.
 */
#include "gui/widgets/ColourButton.h"

#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ProgramEnd.h"

#include <QGridLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <array>

namespace tesselix {
namespace {

constexpr int kCellSize = 20;

// Entries are stored row by row, so row 4, column 9 is the last one, 4 * 10 + 9 = 49. The array's
// size is five rows of kColumns and has to change along with it.
std::array<QColor, 50> MakePalette() {
    std::array<QColor, 50> colours;
    // Row 0: black to white; rows 1 to 4: ten hues, full, light, pale and dark.
    for (int column = 0; column < CColourPopup::kColumns; ++column) {
        // Multiplying before dividing keeps the integer steps: column 1 gives 255 / 9 = 28 and
        // column 9 gives exactly 255.
        const int grey = column * 255 / (CColourPopup::kColumns - 1);
        colours[static_cast<std::size_t>(column)] = QColor(grey, grey, grey);
        // Hues are 36 degrees apart, from 0 to 324; an eleventh would reach 360 and repeat the
        // first.
        const int hue = column * 36;
        // Pairs of saturation and value, one for each of rows 1 to 4.
        const int shades[][2] = {{255, 255}, {140, 255}, {70, 255}, {255, 140}};
        for (int row = 1; row <= 4; ++row) {
            const auto [saturation, value] = shades[row - 1];
            colours[static_cast<std::size_t>(row * CColourPopup::kColumns + column)] =
                QColor::fromHsv(hue, saturation, value).toRgb();
        }
    }
    return colours;
}

QString CellStyle(const QColor& colour) {
    return QStringLiteral("QPushButton { background: %1; border: 1px solid #3A424E; }"
                          "QPushButton:hover { border: 2px solid #FFFFFF; }")
        .arg(colour.name());
}

} // namespace

CColourPopup::CColourPopup(std::span<const QColor> colours, const QString& otherCaption,
                           QWidget* parent)
    : QFrame(parent, Qt::Popup) {
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("CColourPopup { background: #1E232B; border: 1px solid #3A424E; }"
                                 "QPushButton#other { color: #DCE3EA; background: #2C323C;"
                                 " border: 1px solid #3A424E; padding: 3px; }"
                                 "QPushButton#other:hover { border-color: #FFFFFF; }"));
    auto* grid = new QGridLayout(this); // owned by the popup
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(3);
    int index = 0;
    for (const QColor& colour : colours) {
        auto* cell = new QPushButton(this); // owned by the popup
        cell->setObjectName(QStringLiteral("cell%1").arg(index));
        cell->setFixedSize(kCellSize, kCellSize);
        cell->setFocusPolicy(Qt::NoFocus);
        cell->setStyleSheet(CellStyle(colour));
        cell->setToolTip(colour.name());
        // The colour is captured by value, because the popup does not keep the caller's span.
        // close() only schedules the deletion, so the popup still exists for the emit, and it is
        // already hidden when a receiver opens a dialog.
        connect(cell, &QPushButton::clicked, this, [this, colour] {
            close();
            emit colourPicked(colour);
        });
        grid->addWidget(cell, index / kColumns, index % kColumns);
        ++index;
    }
    auto* other = new QPushButton(otherCaption, this);
    other->setObjectName(QStringLiteral("other"));
    other->setFocusPolicy(Qt::NoFocus);
    other_ = other;
    connect(other, &QPushButton::clicked, this, [this] {
        close();
        emit otherPicked();
    });
    // Rounds up to the first free row: 50 cells give (50 + 9) / 10 = 5, just below rows 0 to 4,
    // and 51 would give 6.
    grid->addWidget(other, (index + kColumns - 1) / kColumns, 0, 1, kColumns);
}

// Looks the cell up by the name given in the constructor; an index without a cell gives null.
QAbstractButton* CColourPopup::Cell(int index) const {
    return findChild<QAbstractButton*>(QStringLiteral("cell%1").arg(index));
}

std::span<const QColor> CColourButton::Palette() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    static const std::array<QColor, 50> palette = MakePalette();
    return palette;
}

// The dialogs are held by reference and must outlive the button.
CColourButton::CColourButton(CUserDialogs& dialogs, QWidget* parent)
    : QAbstractButton(parent), dialogs_(dialogs) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QAbstractButton::clicked, this, [this] { OpenPalette(); });
}

void CColourButton::SetColour(const QColor& colour) {
    if (colour != colour_) {
        colour_ = colour;
        update();
    }
}

CColourPopup* CColourButton::OpenPalette() {
    if (popup_ != nullptr) {
        popup_->close();
    }
    popup_ = new CColourPopup(Palette(), otherCaption_, this); // deletes itself on close
    connect(popup_, &CColourPopup::colourPicked, this, &CColourButton::Choose);
    connect(popup_, &CColourPopup::otherPicked, this, &CColourButton::AskOther);
    // The size has to be settled before the move, which uses the popup's width to align the right
    // edges: a button 40 wide and 24 high with a popup 250 wide gives the offset (-210, 26).
    popup_->adjustSize();
    popup_->move(mapToGlobal(QPoint(width() - popup_->width(), height() + 2)));
    popup_->show();
    return popup_;
}

void CColourButton::Choose(const QColor& colour) {
    // Stored before the signal, so a receiver that reads Colour() gets the new value.
    SetColour(colour);
    emit colourChosen(colour);
}

void CColourButton::AskOther() {
    // The dialog runs an event loop: the button may be gone when it returns.
    const QPointer<CColourButton> alive(this);
    const auto chosen = dialogs_.AskColour(colour_, otherCaption_);
    // An empty result means the user cancelled. The pointer is tested before Choose touches any
    // member, and a choice made while the program is ending is dropped.
    if (chosen && alive != nullptr && !ProgramEnding()) {
        Choose(*chosen);
    }
}

void CColourButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the outline, half of whose 1.5 width lies outside the rectangle.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(underMouse() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x3A, 0x42, 0x4E), 1.5));
    painter.setBrush(colour_);
    painter.drawRoundedRect(area, 6, 6);
}

} // namespace tesselix
