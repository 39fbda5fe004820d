// Loaded into KWin by Tesselix while it has rules for applications: tells Tesselix, over
// the session bus, which window was activated, so that it can switch the keyboard's profile.
function report(window) {
    if (!window) {
        return;
    }
    callDBus("example.tesselix.Tesselix", "/example/tesselix/Tesselix/Focus",
             "example.tesselix.Tesselix.Focus", "WindowActivated",
             String(window.resourceClass || ""), String(window.caption || ""));
}

if (workspace.windowActivated) { // KWin 6
    workspace.windowActivated.connect(report);
    report(workspace.activeWindow);
} else { // KWin 5
    workspace.clientActivated.connect(report);
    report(workspace.activeClient);
}
