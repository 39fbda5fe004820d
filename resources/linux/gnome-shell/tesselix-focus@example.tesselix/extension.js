// Tells Tesselix, over the session bus, which window has the focus: its app id (the
// Wayland app id, or the X11 WM_CLASS) and its title, again whenever either changes (a
// rule may match titles, and a new window may name its app id after it took the focus).
const { Gio, GLib } = imports.gi;

let focusHandler = null;
let watched = null;
let watchedHandlers = [];

function report() {
    const window = global.display.focus_window;
    const appId = window ? window.get_wm_class() || '' : '';
    const title = window ? window.get_title() || '' : '';
    // Names the window while it lives: a title change is no change of window.
    const windowKey = window ? String(window.get_id()) : '';
    Gio.DBus.session.call('example.tesselix.Tesselix', '/example/tesselix/Tesselix/Focus',
        'example.tesselix.Tesselix.Focus', 'WindowActivated',
        new GLib.Variant('(sss)', [appId, title, windowKey]), null,
        Gio.DBusCallFlags.NO_AUTO_START, -1, null, null);
}

function unwatch() {
    if (watched !== null) {
        for (const handler of watchedHandlers) {
            watched.disconnect(handler);
        }
    }
    watched = null;
    watchedHandlers = [];
}

function focusChanged() {
    unwatch();
    watched = global.display.focus_window;
    if (watched !== null) {
        watchedHandlers = [watched.connect('notify::title', report),
            watched.connect('notify::wm-class', report)];
    }
    report();
}

function init() {
}

function enable() {
    focusHandler = global.display.connect('notify::focus-window', focusChanged);
    focusChanged();
}

function disable() {
    unwatch();
    if (focusHandler !== null) {
        global.display.disconnect(focusHandler);
        focusHandler = null;
    }
}
