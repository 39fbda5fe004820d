#pragma once

#include "core/assignment/MacroPage.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

namespace tesselix {

// The action list of the macro page: one row per action of the current macro with its key,
// its direction and the delay after it. Edits go to the page; the key cell takes a position
// of the key chooser, the direction cell the action kind, the delay cell typed text.
class CMacroActionModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { KeyColumn, DirectionColumn, DelayColumn, ColumnCount };
    static constexpr int kColumnWidth = 170;

    explicit CMacroActionModel(CMacroPage& page, QObject* parent = nullptr);

    // The page changed otherwise than through this model.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    static QString DirectionText(std::uint16_t kind);

signals:
    // A delay above the maximum was typed; the cell holds the maximum.
    void delayCut(int maximum);
    void edited();

private:
    CMacroPage& page_;
};

// The in-cell editors: the key chooser's 106 keys, the two directions, digits for a delay.
class CMacroActionDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

signals:
    // A delay cell is about to be edited (the recorder stops first).
    void delayEditStarted() const;
};

} // namespace tesselix
