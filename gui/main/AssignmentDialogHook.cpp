#include "gui/main/AssignmentDialogHook.h"

#include "core/keys/KeyCatalogue.h"
#include "gui/main/TesselixDlg.h"

#include <QPointer>

namespace tesselix {

namespace {

Tesselix_DlgComposite* MakeAssignmentDialog(CTesselixDlg& hub,
                                            const AssignmentDialogContext& context) {
    auto* dialog =
        new Tesselix_DlgComposite(&hub, context.paths.compositeSkin,
                                  Tesselix_DlgComposite::Context{
                                      .configuration = context.configuration,
                                      .shared = context.shared,
                                      .shell = context.shell,
                                      .settings = context.settings,
                                      .prompt = context.prompt,
                                      .dialogs = hub.Dialogs(),
                                      .menus = hub.Menus(),
                                      .helpPage = context.paths.helpFolder / "index.html",
                                      .activeProfile = hub,
                                      .session = hub.Session(),
                                  });
    QObject::connect(dialog, &Tesselix_DlgComposite::recordWritten, &hub,
                     &CTesselixDlg::ShowKeyAssignments);
    // It works on the keyboard's configuration, so it goes when the keyboard does.
    hub.CloseWhenKeyboardLeaves(dialog);
    return dialog;
}

void OpenAssignmentDialog(CTesselixDlg& hub, Tesselix_DlgComposite& dialog, int keyIndex,
                          bool macroEditor, bool waitUntilClosed) {
    const std::optional<int> controlId =
        macroEditor ? std::optional<int>(Tesselix_DlgComposite::kMacroEditorKeyId)
                    : ButtonOfKey(keyIndex, hub.Bank());
    CPngButton* button = controlId ? hub.Button(*controlId) : nullptr;
    if (waitUntilClosed) {
        dialog.Run(keyIndex, macroEditor, button);
    } else {
        dialog.Begin(keyIndex, macroEditor, button);
    }
}

} // namespace

Tesselix_DlgComposite* InstallAssignmentDialog(CTesselixDlg& hub,
                                               const AssignmentDialogContext& context,
                                               bool waitUntilClosed) {
    auto* dialog = MakeAssignmentDialog(hub, context);
    // With the dialog as the receiver, the connection goes with it.
    QObject::connect(&hub, &CTesselixDlg::assignmentRequested, dialog,
                     [&hub, dialog, waitUntilClosed](int keyIndex, bool macroEditor) {
                         OpenAssignmentDialog(hub, *dialog, keyIndex, macroEditor, waitUntilClosed);
                     });
    return dialog;
}

void InstallAssignmentDialogOnFirstUse(CTesselixDlg& hub, const AssignmentDialogContext& context) {
    QObject::connect(&hub, &CTesselixDlg::assignmentRequested, &hub,
                     [&hub, context, made = QPointer<Tesselix_DlgComposite>()](
                         int keyIndex, bool macroEditor) mutable {
                         if (made == nullptr) {
                             made = MakeAssignmentDialog(hub, context);
                         }
                         OpenAssignmentDialog(hub, *made, keyIndex, macroEditor, true);
                     });
}

} // namespace tesselix
