// The real program started twice: the second start hands its request to the first.

#include "core/base/Version.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

constexpr int kTimeoutMs = 20000;

class InstanceStartTest : public ::testing::Test {
protected:
    // Every start gets the same private home, runtime folder and emulated keyboard.
    void SetUp() override {
        // The runtime folder is used only when it is private to its owner.
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
    }

    void Prepare(QProcess& process) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(dir_.Path().string());
        environment.insert("HOME", home);
        environment.insert("XDG_RUNTIME_DIR", home);
        environment.insert("XDG_CONFIG_HOME", home + "/config");
        environment.insert("XDG_DATA_HOME", home + "/data");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DEVPIPE_EMULATE", home + "/keyboard.state");
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselix"));
    }

    // Starts the program with `arguments` and waits for it to end; its exit code.
    int RunToEnd(const QStringList& arguments) {
        QProcess process;
        Prepare(process);
        process.setArguments(arguments);
        process.start();
        EXPECT_TRUE(process.waitForFinished(kTimeoutMs)) << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    test::TempDir dir_;
};

TEST_F(InstanceStartTest, ASecondStartHandsOverAndKillInAnyCaseEndsTheFirst) {
    QProcess first;
    Prepare(first);
    first.setArguments({QStringLiteral("/Start"), QStringLiteral("--unknown")});
    first.start();
    ASSERT_TRUE(first.waitForStarted(kTimeoutMs));
    // The runtime folder holds the instance's socket once it listens.
    const auto listening = [this] {
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            if (entry.path().filename().string().starts_with("RT42M17C")) {
                return true;
            }
        }
        return false;
    };
    for (int wait = 0; wait < 200 && !listening(); ++wait) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(listening()) << first.state() << " " << first.readAllStandardError().toStdString();
    // Time for the first instance to find the emulated keyboard.
    QThread::msleep(1500);
    EXPECT_EQ(RunToEnd({}), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "'OPEN' leaves the first instance running";

    EXPECT_EQ(RunToEnd({QStringLiteral("/kILL")}), 0);
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// Both programs print the version from the one place the build keeps it, without a display
// and without starting an instance.
TEST_F(InstanceStartTest, TheProgramAndTheCommandLineToolPrintTheSameVersion) {
    const auto versionOf = [this](const QString& program) {
        QProcess process;
        Prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        environment.remove("DISPLAY");
        environment.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments({QStringLiteral("--version")});
        process.start();
        EXPECT_TRUE(process.waitForFinished(kTimeoutMs));
        EXPECT_EQ(process.exitCode(), 0);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    const QString program = versionOf(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselix"));
    const QString tool = versionOf(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselixctl"));
    const QString version =
        QString::fromUtf8(kTesselixVersion.data(), static_cast<qsizetype>(kTesselixVersion.size()));
    EXPECT_EQ(program, QStringLiteral("tesselix ") + version);
    EXPECT_EQ(tool, QStringLiteral("tesselixctl ") + version);
}

} // namespace
} // namespace tesselix
