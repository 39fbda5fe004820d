#pragma once

#include "core/edit/EditHistory.h"
#include "core/edit/EditSession.h"
#include "gui/widgets/PopupMenu.h"

#include <QAction>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace tesselix {

// The main window's side of the edit history: Undo and Redo as actions of the window with
// their shortcuts (Ctrl+Z; Ctrl+Shift+Z and Ctrl+Y), the same two as entries of the window's
// menu, and the text of what Apply would write. The history itself is the core's; this only
// forwards and reports.
class CEditHistoryActions final : public QObject, public CMenuCommandSource {
    Q_OBJECT

public:
    static constexpr int kUndoCommand = 32778;
    static constexpr int kRedoCommand = 32779;

    // Owned by the window beside its edit session, which it outlives not. `activeProfile`:
    // the profile whose keys the window edits (its keys are named without
    // a profile in the Apply text); -1 while unknown.
    CEditHistoryActions(QWidget& window, CEditSession& session, Configuration& configuration,
                        std::function<int()> activeProfile);
    ~CEditHistoryActions() override;

    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }

    // Undo and Redo as entries of the window's menu.
    std::vector<MenuCommand> MenuCommands() const override;
    bool RunMenuCommand(int commandId) override;

    // "Apply writes: A: default -> B; ..." or that nothing is to be applied.
    QString ApplyText() const;
    // Sets the texts in the current language.
    void ApplyTexts();

signals:
    // Undo or redo put key records, macros or lighting back: the key buttons and the
    // lighting panel show them again.
    void copyRestored();
    // What Apply would write has changed.
    void applyTextChanged(const QString& text);
    // A reload dropped steps that could have been undone: the person is told.
    void stepsDropped(const QString& notice);

private:
    void Restore(bool forward);
    void Refresh();

    CEditSession& session_;
    CEditHistory history_;
    std::function<int()> activeProfile_;
    QAction* undo_; // children of the window
    QAction* redo_;
};

} // namespace tesselix
