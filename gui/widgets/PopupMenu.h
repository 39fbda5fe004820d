#pragma once

#include <QPoint>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

namespace tesselix {

// One command of a popup menu: its menu command id and its text (a tab before the
// shortcut that the window takes for it); greyed when not enabled; with a check mark, set
// or not, when `checked` holds a value.
struct MenuCommand {
    MenuCommand(int id, QString label, bool isEnabled = true,
                std::optional<bool> isChecked = std::nullopt)
        : commandId(id), text(std::move(label)), enabled(isEnabled), checked(isChecked) {}

    int commandId;
    QString text;
    bool enabled = true;
    std::optional<bool> checked;
};

// Commands that another part of the window adds to a menu it does not own; it outlives
// the menu's owner.
class CMenuCommandSource {
public:
    // The entries, with their shortcuts; greyed when there is nothing to do.
    virtual std::vector<MenuCommand> MenuCommands() const = 0;
    // Runs a command of MenuCommands(); false for another id.
    virtual bool RunMenuCommand(int commandId) = 0;

protected:
    ~CMenuCommandSource() = default;
};

// Where the program lets the user pick a command from a popup menu: QMenu on the screen,
// a script in tests. Modal; nothing when the menu is closed without a choice. Like a
// question (CUserPrompt::Ask) it runs an event loop: the caller may be closed or deleted,
// and the program asked to end, when it returns, and re-checks before it goes on. Once
// the program is ending the menu is not shown and nothing is chosen.
class CPopupMenus {
public:
    virtual ~CPopupMenus() = default;
    virtual std::optional<int> Choose(const std::vector<MenuCommand>& commands,
                                      QPoint globalPosition) = 0;
};

// A QMenu at the position.
class CQtPopupMenus final : public CPopupMenus {
public:
    std::optional<int> Choose(const std::vector<MenuCommand>& commands,
                              QPoint globalPosition) override;
};

// Answers from a prepared list of command ids (closed without a choice once it is used up;
// std::nullopt in the list closes it too) and keeps every menu shown.
class CScriptedPopupMenus final : public CPopupMenus {
public:
    void Answer(std::optional<int> commandId) { answers_.push_back(commandId); }

    std::optional<int> Choose(const std::vector<MenuCommand>& commands,
                              QPoint globalPosition) override;

    const std::vector<std::vector<MenuCommand>>& Menus() const { return menus_; }

private:
    std::deque<std::optional<int>> answers_;
    std::vector<std::vector<MenuCommand>> menus_;
};

} // namespace tesselix
