/*
 * Makes an undo and a redo action as children of the window, which deletes them, so the returned
 * pointers must not outlive it.
 */
#include "gui/widgets/UndoActions.h"

#include <QAction>
#include <QKeySequence>
#include <QWidget>

namespace tesselix {

UndoActions AddUndoActions(QWidget& window, const char* undoName, const char* redoName) {
    const UndoActions actions{new QAction(&window), new QAction(&window)};
    actions.undo->setObjectName(undoName);
    actions.redo->setObjectName(redoName);
    actions.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actions.redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* action : {actions.undo, actions.redo}) {
        action->setShortcutContext(Qt::WindowShortcut);
        // Being a child is not enough: the shortcut works only once the action is added to a
        // widget.
        window.addAction(action);
    }
    return actions;
}

} // namespace tesselix
