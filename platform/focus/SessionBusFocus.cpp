/*
 * Learns the focused window on KDE and GNOME from code inside the desktop that calls an object of
 * ours on the session bus. Each maker checks its desktop's side, registers a CFocusCallback and
 * wraps it in a backend that owns it. A call then enters at WindowActivated and goes through
 * Report, which checks the sender, numbers the window and tells the listener. The KWin maker also
 * loads and starts the script, and the backend's end unloads it; the GNOME extension must already
 * be enabled.
 */
#include "platform/focus/SessionBusFocus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace tesselix {

namespace {

// Longer texts are cut: no app id or title needs more.
constexpr int kMaxCallbackText = 1024;

// A handle to the one shared connection of the process, so taking it anew at each use opens
// nothing further.
QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

// A backend that holds the callback object, and undoes what made the desktop call it.
class CSessionBusFocusBackend final : public CFocusBackend {
public:
    CSessionBusFocusBackend(QString name, std::unique_ptr<CFocusCallback> callback,
                            std::function<void()> undo)
        : name_(std::move(name)), callback_(std::move(callback)), undo_(std::move(undo)) {}
    // The body runs before the members are destroyed, so the desktop is told to stop calling while
    // the callback object is still registered.
    ~CSessionBusFocusBackend() override {
        if (undo_) {
            undo_();
        }
    }
    QString Name() const override { return name_; }
    bool Connected() const override { return Bus().isConnected(); }

private:
    QString name_;
    std::unique_ptr<CFocusCallback> callback_;
    std::function<void()> undo_;
};

} // namespace

// Notes each step that succeeded, so the destructor undoes just those, and a maker that fails
// later can simply drop the callback.
bool CFocusCallback::Register(QString& problem) {
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) {
        problem = QStringLiteral("no session bus");
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(kFocusObjectPath), this,
                            QDBusConnection::ExportScriptableSlots)) {
        problem = QStringLiteral("the session bus object for the focus is taken");
        return false;
    }
    registered_ = true;
    QDBusConnectionInterface* names = bus.interface();
    // A name that already has an owner is left alone, and ownsName_ then keeps the destructor from
    // giving it up. Not getting the name does not make Register fail.
    if (names != nullptr && !names->isServiceRegistered(QString::fromLatin1(kProgramBusName))) {
        ownsName_ = bus.registerService(QString::fromLatin1(kProgramBusName));
    }
    return true;
}

CFocusCallback::~CFocusCallback() {
    QDBusConnection bus = Bus();
    if (registered_) {
        bus.unregisterObject(QString::fromLatin1(kFocusObjectPath));
    }
    if (ownsName_) {
        bus.unregisterService(QString::fromLatin1(kProgramBusName));
    }
}

// Without a window key there is nothing to compare, so each such call counts as a new window.
void CFocusCallback::WindowActivated(const QString& appId, const QString& title) {
    Report(appId, title, {});
}

void CFocusCallback::WindowActivated(const QString& appId, const QString& title,
                                     const QString& windowKey) {
    // Cut before it is compared and kept, which bounds lastKey_; keys that differ only after 1024
    // characters count as the same window.
    Report(appId, title, windowKey.left(kMaxCallbackText));
}

void CFocusCallback::Report(const QString& appId, const QString& title, const QString& windowKey) {
    // Only a call in a bus message of this user's own connections is taken.
    const QDBusMessage& call = QDBusContext::message();
    QDBusConnectionInterface* names = Bus().interface();
    if (names == nullptr || names->serviceUid(call.service()).value() != ::getuid()) {
        return;
    }
    // The same window again (its title changed) keeps its id: a manual switch holds
    // through it.
    if (windowKey.isEmpty() || windowKey != lastKey_ || lastId_ == 0) {
        ++lastId_;
    }
    lastKey_ = windowKey;
    listener_({.appId = appId.left(kMaxCallbackText).toStdString(),
               .title = title.left(kMaxCallbackText).toStdString(),
               .windowId = lastId_});
}

std::unique_ptr<CFocusBackend> MakeKWinFocusBackend(CFocusBackend::Listener listener,
                                                    const QString& programFolder,
                                                    QString& problem) {
    const QString script = QDir(programFolder).filePath(QString::fromLatin1(kKWinScriptFile));
    if (!QFileInfo::exists(script)) {
        problem = QStringLiteral("the KWin script is missing: ") + script;
        return nullptr;
    }
    auto callback = std::make_unique<CFocusCallback>(std::move(listener));
    // Done before the script is loaded, so that the object is there for the script's first call.
    if (!callback->Register(problem)) {
        return nullptr;
    }
    QDBusInterface scripting(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                             QStringLiteral("org.kde.kwin.Scripting"), Bus());
    const QString name = QString::fromLatin1(kKWinScriptName);
    // A script of an earlier run that ended without unloading it would call twice.
    scripting.call(QStringLiteral("unloadScript"), name);
    const QDBusReply<int> loaded = scripting.call(QStringLiteral("loadScript"), script, name);
    // A negative id is a refusal even though the call itself succeeded. Returning here destroys
    // the callback, which takes its object off the bus again.
    if (!loaded.isValid() || loaded.value() < 0) {
        problem = QStringLiteral("KWin did not load the script: ") + loaded.error().message();
        return nullptr;
    }
    // Loading alone does not run the script; this does.
    scripting.call(QStringLiteral("start"));
    // The undo step copies the name and makes its own interface object, because the locals here
    // are gone when it runs.
    return std::make_unique<CSessionBusFocusBackend>(
        QStringLiteral("KWin script"), std::move(callback), [name] {
            QDBusInterface(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                           QStringLiteral("org.kde.kwin.Scripting"), Bus())
                .call(QStringLiteral("unloadScript"), name);
        });
}

std::unique_ptr<CFocusBackend> MakeGnomeFocusBackend(CFocusBackend::Listener listener,
                                                     QString& problem) {
    QDBusInterface extensions(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                              QStringLiteral("org.gnome.Shell.Extensions"), Bus());
    const QString uuid = QString::fromLatin1(kGnomeExtensionUuid);
    const QDBusReply<QVariantMap> info = extensions.call(QStringLiteral("GetExtensionInfo"), uuid);
    if (!info.isValid()) {
        problem = QStringLiteral("GNOME Shell does not answer: ") + info.error().message();
        return nullptr;
    }
    // A valid but empty answer is taken as an unknown extension, apart from the shell not
    // answering at all.
    if (info.value().isEmpty()) {
        problem = QStringLiteral("the GNOME Shell extension %1 is not installed").arg(uuid);
        return nullptr;
    }
    // GNOME Shell's extension states: 1 is enabled (and running).
    if (info.value().value(QStringLiteral("state")).toDouble() != 1.0) {
        problem = QStringLiteral("the GNOME Shell extension is installed but not enabled; "
                                 "enable it in Extensions, or with: gnome-extensions enable %1")
                      .arg(uuid);
        return nullptr;
    }
    auto callback = std::make_unique<CFocusCallback>(std::move(listener));
    if (!callback->Register(problem)) {
        return nullptr;
    }
    // No undo step: nothing was switched on in the shell here, so only the callback has to go.
    return std::make_unique<CSessionBusFocusBackend>(QStringLiteral("GNOME Shell extension"),
                                                     std::move(callback), nullptr);
}

} // namespace tesselix
