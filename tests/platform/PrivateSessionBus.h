#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tesselix::test {

// A session bus of the test's own (a dbus-daemon of its own), stopped with the object, so
// that a test never reaches the person's bus or another test's.
class CPrivateSessionBus {
public:
    CPrivateSessionBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(kTimeoutMs)) {
            return;
        }
        QElapsedTimer waited;
        waited.start();
        while (!daemon_.canReadLine() && waited.elapsed() < kTimeoutMs) {
            daemon_.waitForReadyRead(100);
        }
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
    }
    ~CPrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    CPrivateSessionBus(const CPrivateSessionBus&) = delete;
    CPrivateSessionBus& operator=(const CPrivateSessionBus&) = delete;

    // The bus's address; empty when the daemon did not start or named none.
    const QString& Address() const { return address_; }

private:
    static constexpr int kTimeoutMs = 5000;
    QProcess daemon_;
    QString address_;
};

} // namespace tesselix::test
