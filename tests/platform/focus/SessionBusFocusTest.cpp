#include "platform/focus/SessionBusFocus.h"

#include "tests/platform/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

// The callback that the KWin script and the GNOME Shell extension call, on a private
// session bus, called as they call it: a method call from another connection.
TEST(SessionBusFocusTest, WindowActivatedReachesTheListener) {
    const test::CPrivateSessionBus bus;
    const QString address = bus.Address();
    ASSERT_FALSE(address.isEmpty()) << "no dbus-daemon of the test's own";
    // The session bus connection is made at its first use, from this variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());

    std::vector<FocusedWindow> seen;
    QString problem;
    {
        CFocusCallback callback([&](const FocusedWindow& window) { seen.push_back(window); });
        ASSERT_TRUE(callback.Register(problem)) << problem.toStdString();
        EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(kProgramBusName)));

        QDBusConnection script = QDBusConnection::connectToBus(address, QStringLiteral("script"));
        ASSERT_TRUE(script.isConnected());
        // The script's calls: a window, its title change (the same key), another window,
        // and two calls of an older script, which names no window.
        const struct {
            const char* appId;
            QString title;
            const char* windowKey;
        } calls[] = {{"org.kde.dolphin", QStringLiteral("home"), "w1"},
                     {"org.kde.dolphin", QStringLiteral("Downloads"), "w1"},
                     {"steam_app_42", QString(2000, QLatin1Char('t')), "w2"},
                     {"steam_app_42", QString(), nullptr},
                     {"steam_app_42", QString(), nullptr}};
        for (const auto& sent : calls) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QString::fromLatin1(kProgramBusName), QString::fromLatin1(kFocusObjectPath),
                QString::fromLatin1(kFocusInterface), QStringLiteral("WindowActivated"));
            call << QString::fromLatin1(sent.appId) << sent.title;
            if (sent.windowKey != nullptr) {
                call << QString::fromLatin1(sent.windowKey);
            }
            script.asyncCall(call);
        }
        QElapsedTimer clock;
        clock.start();
        while (seen.size() < std::size(calls) && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("script"));
    }
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].appId, "org.kde.dolphin");
    EXPECT_EQ(seen[1].title, "Downloads");
    EXPECT_EQ(seen[2].appId, "steam_app_42");
    EXPECT_EQ(seen[2].title.size(), 1024u);
    EXPECT_EQ(seen[0].windowId, seen[1].windowId) << "a title change is the same window";
    EXPECT_NE(seen[1].windowId, seen[2].windowId);
    EXPECT_NE(seen[2].windowId, seen[3].windowId) << "a call without a key is another window";
    EXPECT_NE(seen[3].windowId, seen[4].windowId) << "each call without a key";
    // Gone with the callback: the name is free for the program's own bus interface.
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(kProgramBusName)));
}

} // namespace
} // namespace tesselix
