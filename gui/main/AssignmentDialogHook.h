#pragma once

#include "core/base/AppPaths.h"
#include "gui/composite/DlgComposite.h"

namespace tesselix {

class CTesselixDlg;

// What the main window's key assignment dialog works with besides what the window hands it.
struct AssignmentDialogContext {
    Configuration& configuration;
    AppShared& shared;
    WindowState& window;
    const CShell& shell;
    CSettingsStore& settings;
    CUserPrompt& prompt;
    AppPaths paths;
};
// Makes the key assignment dialog of the main window (owned by it); the window wires it.
Tesselix_DlgComposite* MakeAssignmentDialog(CTesselixDlg& hub,
                                            const AssignmentDialogContext& context);
// Opens the dialog on a key (or the macro editor). With `waitUntilClosed` it returns when the
// dialog has closed, as in the program; without, as soon as it shows (for tests that then
// work the dialog).
void OpenAssignmentDialog(CTesselixDlg& hub, Tesselix_DlgComposite& dialog, int keyIndex,
                          bool macroEditor, bool waitUntilClosed);

} // namespace tesselix
