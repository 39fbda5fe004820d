#pragma once

#include "core/base/AppPaths.h"
#include "gui/composite/DlgComposite.h"

namespace tesselix {

class CTesselixDlg;

// Makes the assignment dialog of the main window (owned by it) and has a click on a key
// button (the window's assignmentRequested) open it. With `waitUntilClosed` the click returns when
// the dialog has closed, as in the program; without, as soon as it shows (for tests that then work
// the dialog).
struct AssignmentDialogContext {
    Configuration& configuration;
    AppShared& shared;
    const CShell& shell;
    CSettingsStore& settings;
    CUserPrompt& prompt;
    AppPaths paths;
};
Tesselix_DlgComposite* InstallAssignmentDialog(CTesselixDlg& hub,
                                               const AssignmentDialogContext& context,
                                               bool waitUntilClosed);
// The same, but the dialog is made when the user first opens it, so that a start into the
// notification area does not build it; it then runs until closed.
void InstallAssignmentDialogOnFirstUse(CTesselixDlg& hub, const AssignmentDialogContext& context);

} // namespace tesselix
