/*
 * Builds the main window's key assignment dialog from the window's own services and the caller's
 * context, and opens it on a key or on the macro editor.
 */
#include "gui/main/AssignmentDialogHook.h"

#include "core/keys/KeyCatalogue.h"
#include "gui/main/TesselixDlg.h"

namespace tesselix {

Tesselix_DlgComposite* MakeAssignmentDialog(CTesselixDlg& hub,
                                            const AssignmentDialogContext& context) {
    // Dialogs, menus and session are fetched from the hub during this call, so they must exist by
    // then. The hub also serves as the source of the active profile.
    return new Tesselix_DlgComposite(&hub, context.paths.compositeSkin, // owned by the window
                                     Tesselix_DlgComposite::Context{
                                         .configuration = context.configuration,
                                         .shared = context.shared,
                                         .window = context.window,
                                         .shell = context.shell,
                                         .settings = context.settings,
                                         .prompt = context.prompt,
                                         .dialogs = hub.Dialogs(),
                                         .menus = hub.Menus(),
                                         .helpPage = context.paths.helpFolder / "index.html",
                                         .activeProfile = hub,
                                         .session = hub.Session(),
                                     });
}

void OpenAssignmentDialog(CTesselixDlg& hub, Tesselix_DlgComposite& dialog, int keyIndex,
                          bool macroEditor, bool waitUntilClosed) {
    // The macro editor has a fixed control id, so the key index is not looked up for it, though it
    // is still passed on. A key that has no button in the current bank gives no id.
    const std::optional<int> controlId =
        macroEditor ? std::optional<int>(Tesselix_DlgComposite::kMacroEditorKeyId)
                    : ButtonOfKey(keyIndex, hub.Bank());
    // The dialog opens even without a button; it then receives null.
    CPngButton* button = controlId ? hub.Button(*controlId) : nullptr;
    if (waitUntilClosed) {
        dialog.Run(keyIndex, macroEditor, button);
    } else {
        dialog.Begin(keyIndex, macroEditor, button);
    }
}

} // namespace tesselix
