/*
 * Picks the focus backend for the session from environment variables, and fills in the desktop's
 * name and the problem for the case that none serves.
 */
#include "platform/focus/FocusBackend.h"
#include "platform/focus/SessionBusFocus.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

namespace tesselix {

FocusBackendChoice MakeFocusBackend(CFocusBackend::Listener listener) {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString forced = environment.value(QStringLiteral("TESSELIX_FOCUS_BACKEND"));
    const bool wayland = environment.contains(QStringLiteral("WAYLAND_DISPLAY"));
    const bool x11 = environment.contains(QStringLiteral("DISPLAY"));
    FocusBackendChoice choice;
    choice.desktop = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP"));
    if (choice.desktop.isEmpty()) {
        choice.desktop = wayland ? QStringLiteral("Wayland")
                         : x11   ? QStringLiteral("X11")
                                 : QStringLiteral("no desktop");
    }
    // On Wayland the X11 server, if any, sees only the X11 programs: the compositor is
    // asked first.
    const QString desktop = choice.desktop.toUpper();
    // A forced wlroots comes here even without WAYLAND_DISPLAY, and gets no KWin or GNOME
    // substitute when it fails. Unforced on Wayland, X11 is not tried after a failure.
    if (forced == QLatin1String("wlroots") || (forced.isEmpty() && wayland)) {
        // The listener is copied, not moved, because a second maker below may need it.
        choice.backend = MakeWlrootsFocusBackend(listener, choice.problem);
        // KWin and GNOME Shell offer no protocol for it: a script of ours inside them
        // calls back.
        if (choice.backend == nullptr && forced.isEmpty() && desktop.contains("KDE")) {
            // The name is searched for its part in capitals, since the variable may hold a list:
            // "ubuntu:GNOME" matches GNOME.
            choice.backend = MakeKWinFocusBackend(listener, QCoreApplication::applicationDirPath(),
                                                  choice.problem);
        } else if (choice.backend == nullptr && forced.isEmpty() && desktop.contains("GNOME")) {
            choice.backend = MakeGnomeFocusBackend(listener, choice.problem);
        }
    } else if (forced == QLatin1String("x11") || (forced.isEmpty() && x11)) {
        // Reached unforced only when WAYLAND_DISPLAY is not set.
        choice.backend = MakeX11FocusBackend(listener, choice.problem);
    } else if (!forced.isEmpty()) {
        choice.problem = QStringLiteral("TESSELIX_FOCUS_BACKEND names no backend (x11, wlroots)");
    } else {
        choice.problem = QStringLiteral("neither Wayland nor X11 is there");
    }
    return choice;
}

} // namespace tesselix
