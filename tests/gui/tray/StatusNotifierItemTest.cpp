// The real program's notification icon in a notification area that speaks StatusNotifierItem
// over D-Bus (what KDE Plasma and GNOME's AppIndicator extension show), on a private bus.

#include "tests/app/ProgramRun.h"
#include "tests/platform/PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::CProgramRun;
using test::kTimeoutMs;
using test::WaitFor;

// A notification area of the StatusNotifierItem kind: it takes the items that register.
class CStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    // Answers yes so that an item asking whether anything displays registered icons finds a host;
    // nothing is really drawn.
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const { return items_; }

public slots:
    // Keeps the text as it arrived, service alone or service with path, and splits nothing. A
    // second registration adds a second entry, and the test reads the first.
    void RegisterStatusNotifierItem(const QString& service) { items_ << service; }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

// The program may call the watcher while it answers: this thread keeps serving meanwhile.
QDBusMessage CallWhileServing(QDBusConnection& connection, const QDBusMessage& call) {
    // A blocking call from this thread would keep the watcher's slots from being served, and a
    // program that waits for the watcher before it answers would then wait until the timeout.
    const QDBusPendingCall pending = connection.asyncCall(call, kTimeoutMs);
    WaitFor([&] { return pending.isFinished(); });
    // If the wait ran out first, Qt returns a message of type InvalidMessage here, so callers
    // check the type or the values they take from it.
    return pending.reply();
}

// One labelled item of the menu: the id that an Event call must name, and the text without its
// access key marks.
struct MenuEntry {
    int id = 0;
    QString label;
};

// The entries of a com.canonical.dbusmenu layout, (ia{sv}av), depth first.
void ReadMenuEntries(const QDBusArgument& argument, QList<MenuEntry>& entries) {
    // A QDBusArgument is read strictly forward, so the calls below must follow the signature: open
    // the structure, take id and properties, then go through the children.
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    if (properties.contains(QStringLiteral("label"))) {
        // dbusmenu marks an access key with an underscore, so "_Open" becomes "Open". An entry
        // without a label, such as the root, is left out, but its children are still read below.
        entries << MenuEntry{id, properties.value(QStringLiteral("label")).toString().remove('_')};
    }
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Each child is a variant that holds a structure of the same form, so the recursion puts a
        // submenu's entries directly behind their parent.
        ReadMenuEntries(child.variant().value<QDBusArgument>(), entries);
    }
    argument.endArray();
    argument.endStructure();
}

TEST(StatusNotifierItem, TheIconRegistersWithItsTitleAndMenu) {
    const test::CPrivateSessionBus bus;
    const QString address = bus.Address();
    ASSERT_FALSE(address.isEmpty()) << "no dbus-daemon of the test's own";
    {
        // The connection object lives in this inner block because Qt closes a named connection
        // only after the last object that refers to it is gone; disconnectFromBus follows the
        // block.
        QDBusConnection connection = QDBusConnection::connectToBus(address, "tray-test");
        ASSERT_TRUE(connection.isConnected()) << address.toStdString();
        CStatusNotifierWatcher watcher;
        // The object is exported before the service name is claimed, so a client that sees the
        // name can call the path at once.
        ASSERT_TRUE(connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                              QDBusConnection::ExportAllContents));
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));

        // Declared before the program, so the directory is destroyed after it.
        test::TempDir home;
        CProgramRun program(home);
        // A process gets its environment when it starts, so these entries have to be made before
        // Start.
        program.Environment().insert("DBUS_SESSION_BUS_ADDRESS", address);
        program.Environment().insert("QT_QPA_PLATFORM", "xcb");
        // Qt's D-Bus menu keeps a few objects of its own to the end (the leak checker of the
        // sanitised build would turn Exit's code 0 into 1); the program's own leaks are
        // checked by the tests that start it without a D-Bus notification area.
        program.Environment().insert("ASAN_OPTIONS", "detect_leaks=0");
        program.Start({QStringLiteral("/Start")});
        // Registration arrives as a D-Bus call to the watcher in this thread, so it is waited for;
        // on a timeout the program's error output is shown.
        ASSERT_TRUE(WaitFor([&] { return !watcher.RegisteredStatusNotifierItems().isEmpty(); }))
            << program.Process().readAllStandardError().toStdString();

        // The item names its service, or its service and path.
        QString service = watcher.RegisteredStatusNotifierItems().first();
        QString path = QStringLiteral("/StatusNotifierItem");
        // ":1.42/Item" gives service ":1.42" and path "/Item". Without a slash the default path
        // above stays, and a slash at position 0 is not split because it would leave no service
        // name.
        if (const qsizetype slash = service.indexOf('/'); slash > 0) {
            path = service.mid(slash);
            service = service.left(slash);
        }
        // Get wraps its result in a variant, which is unpacked here. A reply that holds no variant
        // yields an invalid QVariant, so the text read from it is empty and the checks below fail
        // instead of crashing.
        const auto property = [&](const QString& name) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            get << QStringLiteral("org.kde.StatusNotifierItem") << name;
            return CallWhileServing(connection, get)
                .arguments()
                .value(0)
                .value<QDBusVariant>()
                .variant();
        };
        EXPECT_EQ(property(QStringLiteral("Title")).toString().toStdString(), "Tesselix");
        const QString menuPath = property(QStringLiteral("Menu")).value<QDBusObjectPath>().path();
        ASSERT_FALSE(menuPath.isEmpty());

        const auto menuCall = [&](const QString& method) {
            return QDBusMessage::createMethodCall(service, menuPath,
                                                  QStringLiteral("com.canonical.dbusmenu"), method);
        };
        QDBusMessage getLayout = menuCall(QStringLiteral("GetLayout"));
        // Parent 0 is the root, depth -1 asks for all levels, and the empty list asks for all
        // properties.
        getLayout << 0 << -1 << QStringList();
        const QDBusMessage layout = CallWhileServing(connection, getLayout);
        ASSERT_EQ(layout.type(), QDBusMessage::ReplyMessage) << layout.errorMessage().toStdString();
        // The reply holds a revision number and then the layout, which is why the layout is read
        // at index 1.
        ASSERT_EQ(layout.arguments().size(), 2);
        QList<MenuEntry> entries;
        ReadMenuEntries(layout.arguments().at(1).value<QDBusArgument>(), entries);
        QStringList labels;
        for (const MenuEntry& entry : entries) {
            labels << entry.label;
        }
        // Depth first order puts the three profiles right after "Active profile" and the four
        // languages right after "Language", before the next item of the top level.
        EXPECT_EQ(labels,
                  (QStringList{QStringLiteral("Open Tesselix"), QStringLiteral("About Tesselix"),
                               QStringLiteral("Active profile"), QStringLiteral("Profile 1"),
                               QStringLiteral("Profile 2"), QStringLiteral("Profile 3"),
                               QStringLiteral("Language"), QStringLiteral("English"),
                               QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
                               QStringLiteral("Français"),
                               QStringLiteral("Pause automatic profile switching"),
                               QStringLiteral("Exit")}));

        // Exit from the menu ends the program as the local menu would.
        if (!entries.isEmpty()) {
            // Exit is the last item of the top level and has no children, so depth first it is
            // also the last entry read.
            QDBusMessage clicked = menuCall(QStringLiteral("Event"));
            // Event takes the id, the event name, a variant and an unsigned timestamp.
            // QDBusVariant makes the 0 travel as a variant, and 0u keeps the timestamp unsigned; a
            // plain 0 would be sent as a signed integer.
            clicked << entries.last().id << QStringLiteral("clicked")
                    << QVariant::fromValue(QDBusVariant(QVariant(0))) << 0u;
            // The reply is not looked at: what counts is that the process ends, and with code 0.
            CallWhileServing(connection, clicked);
            EXPECT_TRUE(WaitFor([&] { return program.Process().state() == QProcess::NotRunning; }))
                << "Exit did not end it";
            EXPECT_EQ(program.Process().exitCode(), 0)
                << program.Process().readAllStandardError().toStdString();
        }
        connection.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    QDBusConnection::disconnectFromBus("tray-test");
}

} // namespace
} // namespace tesselix

#include "StatusNotifierItemTest.moc"
