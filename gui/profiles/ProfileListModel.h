#pragma once

#include "core/profiles/ProfileList.h"

#include <QAbstractTableModel>

namespace tesselix {

// The profile manager's rows for a table view: the check box, the file name without
// extension and the folder. The rules are the list's; this only shows it and forwards
// the user's check marks to it.
class CProfileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kCheckColumn, kNameColumn, kFolderColumn, kColumnCount };

    explicit CProfileListModel(QObject* parent = nullptr);

    const CProfileList& List() const { return list_; }
    void Reset(CProfileList list);
    void Append(const std::filesystem::path& file);
    void Remove(int row);
    // Checks `row` (unchecking the others), or unchecks every row for a row that cannot be
    // checked; not an edit of the user's.
    void CheckOnly(int row);
    // Column headings, in the current language.
    void ApplyTexts();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The user checked or unchecked a row.
    void checkEdited();

private:
    void CheckColumnChanged();

    CProfileList list_;
    QString headings_[kColumnCount];
};

} // namespace tesselix
