// Loaded into KWin by Tesselix while it has rules for applications: tells Tesselix, over
// the session bus, which window was activated, and when that window's title changes (a
// rule may match titles), so that it can switch the keyboard's profile.
function report(window) {
    if (!window) {
        return;
    }
    callDBus("example.tesselix.Tesselix", "/example/tesselix/Tesselix/Focus",
             "example.tesselix.Tesselix.Focus", "WindowActivated",
             String(window.resourceClass || ""), String(window.caption || ""),
             String(window.internalId));
}

let watched = null;
function reportWatched() {
    report(watched);
}

function activated(window) {
    if (watched) {
        try {
            watched.captionChanged.disconnect(reportWatched);
        } catch (error) {
            // The window is gone, and its connections with it.
        }
    }
    watched = window || null;
    if (watched) {
        watched.captionChanged.connect(reportWatched);
    }
    report(watched);
}

if (workspace.windowActivated) { // KWin 6
    workspace.windowActivated.connect(activated);
    activated(workspace.activeWindow);
} else { // KWin 5
    workspace.clientActivated.connect(activated);
    activated(workspace.activeClient);
}
