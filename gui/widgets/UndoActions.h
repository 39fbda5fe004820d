#pragma once

class QAction;
class QWidget;

namespace tesselix {

struct UndoActions {
    QAction* undo; // children of the window
    QAction* redo;
};

// Undo (Ctrl+Z) and Redo (Ctrl+Shift+Z and Ctrl+Y) as actions of `window`, working while it
// is the active window, named for tests and screen readers.
UndoActions AddUndoActions(QWidget& window, const char* undoName, const char* redoName);

} // namespace tesselix
