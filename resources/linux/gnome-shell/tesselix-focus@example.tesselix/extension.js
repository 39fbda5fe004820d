// Tells Tesselix, over the session bus, which window has the focus: its app id (the
// Wayland app id, or the X11 WM_CLASS) and its title.
const { Gio, GLib } = imports.gi;

let focusHandler = null;

function report() {
    const window = global.display.focus_window;
    const appId = window ? window.get_wm_class() || '' : '';
    const title = window ? window.get_title() || '' : '';
    Gio.DBus.session.call('example.tesselix.Tesselix', '/example/tesselix/Tesselix/Focus',
        'example.tesselix.Tesselix.Focus', 'WindowActivated',
        new GLib.Variant('(ss)', [appId, title]), null, Gio.DBusCallFlags.NO_AUTO_START, -1,
        null, null);
}

function init() {
}

function enable() {
    focusHandler = global.display.connect('notify::focus-window', report);
    report();
}

function disable() {
    if (focusHandler !== null) {
        global.display.disconnect(focusHandler);
        focusHandler = null;
    }
}
