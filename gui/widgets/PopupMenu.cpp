/*
 * Turns a list of commands into one chosen id, either through a QMenu built afresh for each call
 * or from queued answers, one taken per call.
 */
#include "gui/widgets/PopupMenu.h"

#include "gui/widgets/ProgramEnd.h"

#include <QAction>
#include <QMenu>

namespace tesselix {

std::optional<int> CQtPopupMenus::Choose(const std::vector<MenuCommand>& commands,
                                         QPoint globalPosition) {
    if (ProgramEnding()) {
        return std::nullopt;
    }
    QMenu menu;
    for (const auto& command : commands) {
        QAction* action = menu.addAction(command.text);
        action->setData(command.commandId);
        action->setEnabled(command.enabled);
        if (command.checked) {
            action->setCheckable(true);
            action->setChecked(*command.checked);
        }
    }
    const QAction* chosen = menu.exec(globalPosition);
    // exec() runs an event loop, so the program may have begun to end while the menu was open; a
    // choice made then is dropped.
    if (chosen == nullptr || ProgramEnding()) {
        return std::nullopt;
    }
    return chosen->data().toInt();
}

std::optional<int> CScriptedPopupMenus::Choose(const std::vector<MenuCommand>& commands, QPoint) {
    // Recorded before the answers are looked at, so a menu that finds none left is kept too.
    menus_.push_back(commands);
    if (answers_.empty()) {
        return std::nullopt;
    }
    const std::optional<int> answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace tesselix
