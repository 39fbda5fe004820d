#pragma once

namespace tesselix {

// What the main window's parts share about the window itself (not about the keyboard, which
// AppShared holds); the window owns it, and it is used on the interface thread only.
struct WindowState {
    // How many key assignment dialogs are open (counted up when one initialises, down when
    // it closes); a profile switch is refused while it is above 0.
    int assignmentDialogsOpen = 0;
};

} // namespace tesselix
