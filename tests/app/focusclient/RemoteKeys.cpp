// tesselix-remote-keys: keys pressed on GNOME's compositor through its remote-desktop
// interface, the way a remote person types. It opens a session (the compositor then has
// a keyboard, which a headless one lacks) and reads lines "KEYCODE 1|0" (evdev code,
// pressed or released) from standard input until its end; a line "sync" is answered with
// "ok" once every key before it was delivered. For scripts/check-focus-desktops.sh.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");

int Fail(const QString& what) {
    std::fprintf(stderr, "tesselix-remote-keys: %s\n", qPrintable(what));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusInterface desktop(kService, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), kService,
                           bus);
    const QDBusReply<QDBusObjectPath> created = desktop.call(QStringLiteral("CreateSession"));
    if (!created.isValid()) {
        return Fail(created.error().message());
    }
    QDBusInterface session(kService, created.value().path(), kService + QStringLiteral(".Session"),
                           bus);
    const QDBusReply<void> started = session.call(QStringLiteral("Start"));
    if (!started.isValid()) {
        return Fail(started.error().message());
    }
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "sync") {
            std::puts("ok");
            std::fflush(stdout);
            continue;
        }
        std::istringstream words(line);
        unsigned code = 0;
        int pressed = 0;
        if (!(words >> code >> pressed)) {
            return Fail(QStringLiteral("not a key line: ") + QString::fromStdString(line));
        }
        const QDBusReply<void> sent =
            session.call(QStringLiteral("NotifyKeyboardKeycode"), code, pressed != 0);
        if (!sent.isValid()) {
            return Fail(sent.error().message());
        }
    }
    session.call(QStringLiteral("Stop"));
    return 0;
}
