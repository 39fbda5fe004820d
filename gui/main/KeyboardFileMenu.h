#pragma once

#include "core/base/UserPrompt.h"
#include "core/keys/Configuration.h"
#include "core/remote/ScriptCalls.h"
#include "gui/main/ScriptTarget.h"
#include "gui/widgets/PopupMenu.h"

#include <QObject>

namespace tesselix {

class CTesselixDlg;
class CUserDialogs;

// "Export the whole keyboard..." and "Apply a keyboard file..." in the window's menu: the
// whole-keyboard file of tesselixctl (keys, macros and lighting of every profile), through
// the calls the session bus offers, so that an apply is checked, shown and undone as one
// step in the same way. An apply shows what it would change and writes only when the person
// says yes. A child of the window; the dialogs and questions run event loops, after which
// it goes on only while the program is not ending.
class CKeyboardFileMenu final : public QObject, public CMenuCommandSource {
    Q_OBJECT

public:
    static constexpr int kExportCommand = 32780;
    static constexpr int kApplyCommand = 32781;

    CKeyboardFileMenu(CTesselixDlg& window, Configuration& configuration, CUserPrompt& prompt);

    std::vector<MenuCommand> MenuCommands() const override;
    bool RunMenuCommand(int commandId) override;

private:
    void Export();
    void ApplyFile();
    void Tell(std::string_view text, PromptIcon icon);

    CTesselixDlg& window_;
    CUserPrompt& prompt_;
    CWindowScriptTarget target_;
    CScriptService service_;
};

} // namespace tesselix
