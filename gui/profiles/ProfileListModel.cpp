/*
 * Puts a CProfileList behind Qt's table-model interface, so a view can show it. The view reads
 * cells through data(), flags() and headerData(), and a clicked check box comes back through
 * setData(), the one place that emits checkEdited. Changes made by code go through Reset, Append,
 * Remove and CheckOnly, which notify the view but not the checkEdited listeners, so a caller must
 * note such a change itself.
 */
#include "gui/profiles/ProfileListModel.h"

#include "core/text/Text.h"

namespace tesselix {

namespace {

// The headings' text keys, by column.
constexpr const char* kHeadingKeys[] = {"PROFILE_LIST_ACTIVE", "PROFILE_LIST_NAME",
                                        "PROFILE_LIST_PATH"};

} // namespace

CProfileListModel::CProfileListModel(QObject* parent) : QAbstractTableModel(parent) {
    ApplyTexts();
}

void CProfileListModel::Reset(CProfileList list) {
    beginResetModel();
    list_ = std::move(list);
    endResetModel();
}

void CProfileListModel::Append(const std::filesystem::path& file) {
    // Qt needs the range announced before the list grows: with three rows listed, first and last
    // are both 3, the place the new row takes.
    beginInsertRows(QModelIndex(), list_.Count(), list_.Count());
    list_.Append(file);
    endInsertRows();
}

void CProfileListModel::Remove(int row) {
    // Checked before beginRemoveRows, since a removal announced for a row that does not exist
    // would leave the view out of step with the list.
    if (row < 0 || row >= list_.Count()) {
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    list_.Remove(row);
    endRemoveRows();
    // A check that moved up with its row is shown on its new row.
    CheckColumnChanged();
}

void CProfileListModel::CheckOnly(int row) {
    // A checkable row that is not listed, such as row 2 of a two-row list, also takes the second
    // branch and clears the old check.
    if (CProfileList::CanBeChecked(row) && row < list_.Count()) {
        list_.SetChecked(row, true);
    } else if (const auto checked = list_.Checked()) {
        list_.SetChecked(*checked, false);
    }
    CheckColumnChanged();
}

void CProfileListModel::ApplyTexts() {
    for (int column = 0; column < kColumnCount; ++column) {
        headings_[column] = QString::fromStdString(Text(kHeadingKeys[column]));
    }
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void CProfileListModel::CheckColumnChanged() {
    // Checking one row unchecks another, so the whole column is reported; an empty list has no
    // valid index to report.
    if (list_.Count() > 0) {
        emit dataChanged(index(0, kCheckColumn), index(list_.Count() - 1, kCheckColumn),
                         {Qt::CheckStateRole});
    }
}

int CProfileListModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : list_.Count();
}

int CProfileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant CProfileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.Count()) {
        return {};
    }
    const int row = index.row();
    if (index.column() == kCheckColumn) {
        // Without a check state the view draws no check box on rows that cannot be checked.
        if (role != Qt::CheckStateRole || !CProfileList::CanBeChecked(row)) {
            return {};
        }
        // With no row checked the optional is empty and compares unequal to every row.
        return list_.Checked() == row ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    if (index.column() != kNameColumn) {
        return QString::fromStdString(list_.FolderOf(row));
    }
    // The tooltip names the file on disk behind the name shown.
    return QString::fromStdString(role == Qt::DisplayRole ? list_.DisplayNameOf(row)
                                                          : list_.NameOf(row));
}

bool CProfileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kCheckColumn || role != Qt::CheckStateRole) {
        return false;
    }
    const bool checked = value.toInt() == Qt::Checked;
    // A mark the list refuses changes nothing and is not reported as an edit.
    if (!list_.SetChecked(index.row(), checked)) {
        return false;
    }
    CheckColumnChanged();
    emit checkEdited();
    return true;
}

Qt::ItemFlags CProfileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kCheckColumn && CProfileList::CanBeChecked(index.row())) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant CProfileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kColumnCount) {
        return {};
    }
    return headings_[section];
}

} // namespace tesselix
