/*
 * Connects two window actions and two menu entries to the edit session's undo and redo, and turns
 * changes of the history into signals. Both the actions and the menu commands end in Restore,
 * which asks the session. The history reports back through its listener, which updates the enabled
 * states and the Apply text.
 */
#include "gui/main/EditHistoryActions.h"

#include "core/text/Text.h"
#include "gui/widgets/UndoActions.h"

#include <QKeySequence>
#include <QWidget>

namespace tesselix {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString WithShortcut(const QAction& action) {
    const QList<QKeySequence> shortcuts = action.shortcuts();
    if (shortcuts.isEmpty()) {
        return action.text();
    }
    QStringList keys;
    for (const QKeySequence& shortcut : shortcuts) {
        keys.append(shortcut.toString(QKeySequence::NativeText));
    }
    // The tab separates the label from its keys, as in "Redo", a tab, then "Ctrl+Shift+Z, Ctrl+Y".
    return action.text() + '\t' + keys.join(", ");
}

} // namespace

CEditHistoryActions::CEditHistoryActions(QWidget& window, CEditSession& session,
                                         Configuration& configuration,
                                         std::function<int()> activeProfile)
    : session_(session), history_(configuration), activeProfile_(std::move(activeProfile)) {
    session_.AttachHistory(&history_);
    const UndoActions actions = AddUndoActions(window, "undo", "redo");
    undo_ = actions.undo;
    redo_ = actions.redo;
    connect(undo_, &QAction::triggered, this, [this] { Restore(false); });
    connect(redo_, &QAction::triggered, this, [this] { Restore(true); });
    // Set only after undo_ and redo_ exist, because Refresh dereferences them.
    history_.SetListener([this](CEditHistory::Notice notice) {
        if (notice == CEditHistory::Notice::Dropped) {
            emit stepsDropped(Q(Text("MAIN_HISTORY_DROPPED")));
        }
        Refresh();
    });
    // This already calls activeProfile_ and emits applyTextChanged before a caller can connect, so
    // the first text has to be fetched with ApplyText.
    ApplyTexts();
}

CEditHistoryActions::~CEditHistoryActions() {
    // The session holds a pointer to history_, so it must still be alive here and let go before
    // the member is destroyed.
    session_.AttachHistory(nullptr);
}

void CEditHistoryActions::ApplyTexts() {
    undo_->setText(Q(Text("MENU_UNDO")));
    redo_->setText(Q(Text("MENU_REDO")));
    Refresh();
}

std::vector<MenuCommand> CEditHistoryActions::MenuCommands() const {
    return {{kUndoCommand, WithShortcut(*undo_), undo_->isEnabled()},
            {kRedoCommand, WithShortcut(*redo_), redo_->isEnabled()}};
}

bool CEditHistoryActions::RunMenuCommand(int commandId) {
    if (commandId != kUndoCommand && commandId != kRedoCommand) {
        return false;
    }
    Restore(commandId == kRedoCommand);
    // True means the id was recognised, even if there was nothing to restore.
    return true;
}

QString CEditHistoryActions::ApplyText() const {
    const std::string summary = PendingWriteSummary(history_.Pending(), activeProfile_());
    return summary.empty() ? Q(Text("MAIN_APPLY_NOTHING"))
                           : Q(Text("MAIN_APPLY_WRITES")) + ' ' + Q(summary);
}

void CEditHistoryActions::Restore(bool forward) {
    if (forward ? session_.Redo() : session_.Undo()) {
        emit copyRestored();
    }
}

void CEditHistoryActions::Refresh() {
    undo_->setEnabled(history_.CanUndo());
    redo_->setEnabled(history_.CanRedo());
    emit applyTextChanged(ApplyText());
}

} // namespace tesselix
