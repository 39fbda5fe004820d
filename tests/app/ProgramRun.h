#pragma once

// The real program started as a test's child, in a private home of its own.

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <functional>

namespace tesselix::test {

inline constexpr int kTimeoutMs = 30000;

// Waits, delivering this process's events, until `done` holds or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kTimeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

// The program in a private home of its own, started /Start so that it sits in the
// notification area, with the emulated keyboard.
class CProgramRun {
public:
    explicit CProgramRun(const TempDir& dir) : dir_(dir) {
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
        const QString home = QString::fromStdString(dir_.Path().string());
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert("HOME", home);
        environment_.insert("XDG_RUNTIME_DIR", home);
        environment_.insert("XDG_CONFIG_HOME", home + "/config");
        environment_.insert("XDG_DATA_HOME", home + "/data");
        environment_.insert("DEVPIPE_EMULATE", home + "/keyboard.state");
    }
    ~CProgramRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kTimeoutMs);
        }
    }
    CProgramRun(const CProgramRun&) = delete;
    CProgramRun& operator=(const CProgramRun&) = delete;

    QProcessEnvironment& Environment() { return environment_; }
    QProcess& Process() { return process_; }

    void Start(const QStringList& arguments) {
        process_.setProcessEnvironment(environment_);
        process_.setProgram(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselix"));
        process_.setArguments(arguments);
        process_.start();
    }

    // True once the program has read the keyboard's active profile.
    bool FoundTheKeyboard() const {
        return std::filesystem::exists(dir_ / "data" / "QD-731" / "$Profile0");
    }

private:
    const TempDir& dir_;
    QProcessEnvironment environment_;
    QProcess process_;
};

} // namespace tesselix::test
