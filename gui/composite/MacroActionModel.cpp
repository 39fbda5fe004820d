/*
 * Turns the page's action list into table cells, and cell edits back into calls on the page. The
 * model keeps no copy of the actions: data() reads the page each time, and setData() converts the
 * value, hands it to the page and then emits dataChanged and edited. The delegate builds an editor
 * by column, fills it from the EditRole value and passes its result to setData(). For the two
 * combo box columns that value is a list position, so data(), createEditor() and setData() have to
 * agree on the order of the entries.
 */
#include "gui/composite/MacroActionModel.h"

#include "core/keys/KeyCatalogue.h"
#include "core/text/Text.h"

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace tesselix {
namespace {

// The grey of the key and direction cells on the dark skin.
const QColor kGreyCell(0x2A, 0x30, 0x39);

// Indexed by column number in headerData(), so the order must follow the Column enumeration.
constexpr std::string_view kHeadingKeys[] = {"MACRO_KEYS_TISHI", "MACRO_ACTION_TISHI",
                                             "MACRO_DELAY_MS"};

} // namespace

CMacroActionModel::CMacroActionModel(CMacroPage& page, QObject* parent)
    : QAbstractTableModel(parent), page_(page) {}

// An empty reset makes attached views read everything again. It also drops their selection, so the
// caller has to select the row anew.
void CMacroActionModel::Reload() {
    beginResetModel();
    endResetModel();
}

int CMacroActionModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(page_.Actions().size());
}

int CMacroActionModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QString CMacroActionModel::DirectionText(std::uint16_t kind) {
    // Any kind other than released shows as the down arrow.
    return kind == kMacroKeyReleased ? QStringLiteral("  \u2191") : QStringLiteral("\u2193");
}

QVariant CMacroActionModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the page as it is now, because an index made earlier may point
    // past a list that has since become shorter.
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= page_.Actions().size()) {
        return {};
    }
    const MacroAction& action = page_.Actions()[static_cast<std::size_t>(index.row())];
    if (role == Qt::BackgroundRole && index.column() != DelayColumn) {
        return kGreyCell;
    }
    if (role == Qt::EditRole && index.column() == KeyColumn) {
        return static_cast<int>(ChooserPositionOf(action.keyCode));
    }
    // The kind itself is the position in the direction list, so createEditor() has to add the
    // entries in the order of the kind values.
    if (role == Qt::EditRole && index.column() == DirectionColumn) {
        return static_cast<int>(action.kind);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
    case KeyColumn:
        return QString::fromStdString(KeyName(action.keyCode));
    case DirectionColumn:
        return DirectionText(action.kind);
    case DelayColumn:
        return QString::number(action.delay);
    default:
        return {};
    }
}

QVariant CMacroActionModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount) {
        return {};
    }
    return QString::fromStdString(Text(kHeadingKeys[section]));
}

Qt::ItemFlags CMacroActionModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool CMacroActionModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    const auto row = static_cast<std::size_t>(index.row());
    switch (index.column()) {
    case KeyColumn:
        page_.SetKey(row, KeyCodeOfChooserPosition(static_cast<std::uint16_t>(value.toInt())));
        break;
    case DirectionColumn:
        page_.SetDirection(row, static_cast<std::uint16_t>(value.toInt()));
        break;
    case DelayColumn: {
        // The validator admits digits of any length; the upper limit is applied here, and delayCut
        // tells the view when the typed value was changed.
        const TypedNumber delay = ParseDelay(value.toString().toStdString());
        if (delay.corrected) {
            emit delayCut(static_cast<int>(kMaxActionDelayMs));
        }
        page_.SetDelay(row, delay.value);
        break;
    }
    default:
        return false;
    }
    // Only this cell is announced, not a reset, so the view keeps its selection after an edit.
    emit dataChanged(index, index);
    emit edited();
    return true;
}

QWidget* CMacroActionDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    switch (index.column()) {
    case CMacroActionModel::KeyColumn: {
        auto* keys = new QComboBox(parent);
        for (int position = 0; position < kChooserEntryCount; ++position) {
            keys->addItem(QString::fromStdString(
                KeyNameOfChooserPosition(static_cast<std::uint16_t>(position))));
        }
        return keys;
    }
    case CMacroActionModel::DirectionColumn: {
        auto* directions = new QComboBox(parent);
        directions->addItem(CMacroActionModel::DirectionText(kMacroKeyPressed));
        directions->addItem(CMacroActionModel::DirectionText(kMacroKeyReleased));
        return directions;
    }
    default: {
        // Sent before the line edit exists, since a running recording would take the typed digits
        // for itself.
        emit delayEditStarted();
        auto* delay = new QLineEdit(parent);
        delay->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), delay));
        return delay;
    }
    }
}

void CMacroActionDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        list->setCurrentIndex(index.data(Qt::EditRole).toInt());
    } else if (auto* text = qobject_cast<QLineEdit*>(editor)) {
        text->setText(index.data(Qt::EditRole).toString());
    }
}

void CMacroActionDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                        const QModelIndex& index) const {
    if (auto* list = qobject_cast<QComboBox*>(editor)) {
        // Opening a list and leaving its entry as it was writes nothing, so no edit is reported.
        // The delay text is written in either case.
        if (list->currentIndex() != index.data(Qt::EditRole).toInt()) {
            model->setData(index, list->currentIndex(), Qt::EditRole);
        }
    } else if (auto* text = qobject_cast<QLineEdit*>(editor)) {
        model->setData(index, text->text(), Qt::EditRole);
    }
}

} // namespace tesselix
