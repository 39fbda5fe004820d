// The real program started twice: the second start hands its request to the first.

#include "core/base/Version.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tesselix {
namespace {

// An upper limit for one wait on a process, not a delay: the waits return as soon as the event
// comes.
constexpr int kTimeoutMs = 20000;

// Runs the built programs as child processes against one temporary folder that plays the user's
// account. Prepare() gives the processes of a test the same surroundings, which is what lets a
// second start meet the first. Googletest makes a new fixture object for each test, and dir_ with
// it.
class InstanceStartTest : public ::testing::Test {
protected:
    // Every start gets the same private home, runtime folder and emulated keyboard.
    void SetUp() override {
        // The runtime folder is used only when it is private to its owner.
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::owner_all);
    }

    // Starts from the environment of the test run and overrides the variables for folders, display
    // and keyboard. `runtimeFolder` moves the runtime folder alone; when empty, the test folder
    // itself serves, which SetUp() made private.
    void Prepare(QProcess& process, const std::filesystem::path& runtimeFolder = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(dir_.Path().string());
        environment.insert("HOME", home);
        environment.insert("XDG_RUNTIME_DIR", runtimeFolder.empty()
                                                  ? home
                                                  : QString::fromStdString(runtimeFolder.string()));
        environment.insert("TMPDIR", home + "/tmp");
        environment.insert("XDG_CONFIG_HOME", home + "/config");
        environment.insert("XDG_DATA_HOME", home + "/data");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DEVPIPE_EMULATE", home + "/keyboard.state");
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(TESSELIX_OUTPUT_DIR "/tesselix"));
    }

    // Starts the program with `arguments` and waits for it to end; its exit code.
    int RunToEnd(const QStringList& arguments, const std::filesystem::path& runtimeFolder = {}) {
        QProcess process;
        Prepare(process, runtimeFolder);
        process.setArguments(arguments);
        process.start();
        // EXPECT_*, since ASSERT_* needs a function that returns void. A process still running
        // after the timeout is killed by QProcess's destructor.
        EXPECT_TRUE(process.waitForFinished(kTimeoutMs)) << arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    test::TempDir dir_;
};

TEST_F(InstanceStartTest, ASecondStartHandsOverAndKillInAnyCaseEndsTheFirst) {
    QProcess first;
    Prepare(first);
    // The unknown argument must not stop the start, or the wait for the socket below would fail.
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
    // Up to 200 polls 50 ms apart, about 10 seconds. The assertion after the loop looks once more
    // and prints the process state and stderr, which tell a slow start from one that ended.
    for (int wait = 0; wait < 200 && !listening(); ++wait) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(listening()) << first.state() << " " << first.readAllStandardError().toStdString();
    // Time for the first instance to find the emulated keyboard.
    QThread::msleep(1500);
    // A plain start must hand over and end with 0; if it stayed as a second instance, RunToEnd()
    // would report a timeout.
    EXPECT_EQ(RunToEnd({}), 0);
    EXPECT_EQ(first.state(), QProcess::Running) << "'OPEN' leaves the first instance running";

    // The mixed case checks that the argument matches in any case. RunToEnd() covers only the
    // process that sends the request, so the first instance's own end is awaited separately.
    EXPECT_EQ(RunToEnd({QStringLiteral("/kILL")}), 0);
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
}

// With no keyboard, opening the window first says that none is connected and waits for the
// person; the second start has handed its request over and ends at once all the same.
TEST_F(InstanceStartTest, ASecondStartEndsAtOnceWhileTheFirstSaysNoKeyboardIsConnected) {
    QProcess first;
    Prepare(first);
    QProcessEnvironment withoutKeyboard = first.processEnvironment();
    withoutKeyboard.remove("DEVPIPE_EMULATE"); // the system's keyboards: none here
    first.setProcessEnvironment(withoutKeyboard);
    first.setArguments({QStringLiteral("/Start")});
    first.start();
    ASSERT_TRUE(first.waitForStarted(kTimeoutMs));
    for (int wait = 0; wait < 200 && first.state() == QProcess::Running; ++wait) {
        QThread::msleep(50);
        bool listening = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            listening = listening || entry.path().filename().string().starts_with("RT42M17C");
        }
        if (listening) {
            break;
        }
    }
    EXPECT_EQ(RunToEnd({}), 0) << "the open request was answered";
    EXPECT_EQ(RunToEnd({}), 0) << "also while the first still asks";
    EXPECT_EQ(RunToEnd({QStringLiteral("/Kill")}), 0);
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
}

// From a shell without any display the program runs off screen and says so in one line,
// with nothing of the platform's besides; a second start and "/Kill" need no display and
// say nothing of it.
TEST_F(InstanceStartTest, WithoutADisplayOnlyTheRunningProgramSaysSoInOneLine) {
    const auto prepareWithoutDisplay = [this](QProcess& process) {
        Prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        process.setProcessEnvironment(environment);
    };
    QProcess first;
    prepareWithoutDisplay(first);
    first.start();
    ASSERT_TRUE(first.waitForStarted(kTimeoutMs));
    // It shows its window (off screen) once it has read the keyboard's profile.
    const std::filesystem::path cache = dir_ / "data" / "QD-731" / "$Profile0";
    for (int wait = 0; wait < 200 && !std::filesystem::exists(cache); ++wait) {
        QThread::msleep(50);
    }
    ASSERT_TRUE(std::filesystem::exists(cache)) << first.readAllStandardError().toStdString();
    QThread::msleep(500);
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("/Kill")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess next;
        prepareWithoutDisplay(next);
        next.setArguments(arguments);
        next.start();
        ASSERT_TRUE(next.waitForFinished(kTimeoutMs));
        EXPECT_EQ(next.exitCode(), 0);
        EXPECT_EQ(next.readAllStandardError().toStdString(), "");
    }
    ASSERT_TRUE(first.waitForFinished(kTimeoutMs)) << "/Kill ended the first";
    const QString said = QString::fromLocal8Bit(first.readAllStandardError());
    EXPECT_EQ(said.count(QLatin1Char('\n')), 1) << said.toStdString();
    EXPECT_TRUE(said.startsWith(QLatin1String("tesselix: no display found"))) << said.toStdString();
}

// "/Kill" when the running instance cannot be reached: it never starts a second instance
// (that would not end the first); it fails with a message, also when something took the
// request but never answered it.
TEST_F(InstanceStartTest, KillThatCannotReachAnInstanceStartsNone) {
    namespace fs = std::filesystem;
    const fs::path sharedFolder = dir_ / "shared";
    const fs::path privateFolder = dir_ / "private";
    const fs::path linkedFolder = dir_ / "linked";
    fs::create_directory(sharedFolder);
    fs::permissions(sharedFolder, fs::perms::all);
    fs::create_directory(privateFolder);
    fs::permissions(privateFolder, fs::perms::owner_all);
    fs::create_directory_symlink(privateFolder, linkedFolder);
    // Qt's own fallback for an unusable runtime folder, below TMPDIR: open to others too.
    const fs::path fallbackFolder =
        dir_ / "tmp" / ("runtime-" + std::string(::getpwuid(::getuid())->pw_name));
    fs::create_directories(fallbackFolder);
    fs::permissions(fallbackFolder, fs::perms::all);
    const fs::path channelName = privateFolder / ("RT42M17C-" + std::to_string(::getuid()));

    // Something that takes the request and hangs up without answering.
    const auto listenSilently = [&] {
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", channelName.c_str());
        EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        return std::jthread([listener](std::stop_token stop) {
            pollfd waiting{listener, POLLIN, 0};
            while (!stop.stop_requested() && ::poll(&waiting, 1, 50) == 0) {
            }
            if (!stop.stop_requested()) {
                const int connection = ::accept(listener, nullptr, nullptr);
                char request[4];
                (void)::read(connection, request, sizeof request);
                ::close(connection);
            }
            ::close(listener);
        });
    };
    struct Case {
        const char* name;
        fs::path runtimeFolder;
        std::function<std::jthread()> prepare;
        int exitCode;
        QStringList arguments{QStringLiteral("/Kill")};
    };
    const Case cases[] = {
        {"runtime folder open to others", sharedFolder, [] { return std::jthread(); }, 1},
        {"runtime folder is a link", linkedFolder, [] { return std::jthread(); }, 1},
        {"a file planted at the channel's name", privateFolder,
         [&] {
             std::ofstream(channelName) << "planted";
             return std::jthread();
         },
         1},
        // Not answered is not handed over, whether it was /Kill or a plain start.
        {"taken without an answer", privateFolder, listenSilently, 1},
        {"a start taken without an answer", privateFolder, listenSilently, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(channelName);
        std::jthread listener = c.prepare();
        const auto before = fs::is_regular_file(channelName) ? fs::file_size(channelName) : 0;
        QProcess process;
        Prepare(process, c.runtimeFolder);
        process.setArguments(c.arguments);
        process.start();
        ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << "a second instance was started";
        const std::string errors = process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), c.exitCode) << errors;
        if (c.exitCode != 0) {
            EXPECT_NE(errors.find("tesselix: "), std::string::npos) << "no message on stderr";
        }
        EXPECT_TRUE(fs::is_empty(sharedFolder));
        EXPECT_TRUE(fs::is_empty(fallbackFolder));
        if (fs::is_regular_file(channelName)) {
            EXPECT_EQ(fs::file_size(channelName), before) << "the planted file was changed";
        }
    }
}

// A start that cannot go on ends with a failure code and one line on stderr saying why.
TEST_F(InstanceStartTest, AStartThatCannotGoOnFailsWithItsReason) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(QProcessEnvironment&)> spoil;
        const char* reason;
    };
    const QString home = QString::fromStdString(dir_.Path().string());
    const Case cases[] = {
        {"a damaged state file",
         [&](QProcessEnvironment&) { std::ofstream(dir_ / "keyboard.state") << "no keyboard"; },
         "is not a state file of the emulated keyboard"},
        {"a file where the state file's folder belongs",
         [&](QProcessEnvironment& environment) {
             std::ofstream(dir_ / "blocked") << "a file";
             environment.insert("DEVPIPE_EMULATE", home + "/blocked/keyboard.state");
         },
         "cannot read the emulated keyboard's state file"},
        {"another user's link on the way to the state file",
         [&](QProcessEnvironment& environment) {
             fs::create_directory(dir_ / "elsewhere");
             fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "planted");
             // Only root can give a link away; others see the refusal of their own folder.
             if (::lchown((dir_ / "planted").c_str(), 65534, 65534) != 0) {
                 fs::remove(dir_ / "planted");
                 std::ofstream(dir_ / "planted") << "a file";
             }
             environment.insert("DEVPIPE_EMULATE", home + "/planted/new/keyboard.state");
         },
         // Another user's link is refused before anything is tried; a file when it is met.
         ::geteuid() == 0 ? "a folder on its way is a symbolic link" : "cannot create the folder"},
        {"a file where the per-user folder belongs",
         [&](QProcessEnvironment&) {
             fs::create_directories(dir_ / "data");
             std::ofstream(dir_ / "data" / "QD-731") << "a file";
         },
         "cannot create the per-user folder"},
        {"a per-user folder that others may write",
         [&](QProcessEnvironment&) {
             fs::create_directories(dir_ / "data" / "QD-731");
             fs::permissions(dir_ / "data" / "QD-731", static_cast<fs::perms>(0777));
         },
         "may be written by others"},
        {"another user's per-user folder",
         [&](QProcessEnvironment&) {
             fs::create_directories(dir_ / "data" / "QD-731");
             // Only root can give a folder away; others see a folder others may write.
             if (::chown((dir_ / "data" / "QD-731").c_str(), 65534, 65534) != 0) {
                 fs::permissions(dir_ / "data" / "QD-731", static_cast<fs::perms>(0770));
             }
         },
         "belongs to another user"},
        {"a link planted at the emulated keyboard's state path",
         [&](QProcessEnvironment& environment) {
             fs::create_directory(dir_ / "shared");
             fs::create_directory(dir_ / "victim");
             fs::create_symlink(dir_ / "victim" / "created", dir_ / "shared" / "keyboard.state");
             fs::permissions(dir_ / "shared", static_cast<fs::perms>(01777));
             environment.insert("DEVPIPE_EMULATE", home + "/shared/keyboard.state");
         },
         "shared/keyboard.state"},
        {"a settings file far too long to read",
         [&](QProcessEnvironment&) {
             fs::create_directories(dir_ / "config");
             std::ofstream(dir_ / "config" / "QD-731.conf") << "[General]\n"
                                                            << std::string(1024 * 1024, ';');
         },
         "QD-731.conf is larger than"},
        {"a display that cannot be opened",
         [](QProcessEnvironment& environment) {
             environment.insert("QT_QPA_PLATFORM", "xcb");
             environment.insert("DISPLAY", ":4999");
         },
         "cannot open the display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(dir_.Path())) {
            fs::remove_all(entry.path());
        }
        QProcess process;
        Prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        c.spoil(environment);
        process.setProcessEnvironment(environment);
        process.start();
        ASSERT_TRUE(process.waitForFinished(kTimeoutMs)) << "the program went on";
        const QStringList said = QString::fromLocal8Bit(process.readAllStandardError())
                                     .split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(QStringLiteral("^tesselix: ")));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1) << said.join('\n').toStdString();
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said[0].contains(QLatin1String(c.reason))) << said[0].toStdString();
        EXPECT_FALSE(fs::exists(dir_ / "victim" / "created")) << "nothing made through a link";
    }
}

// A new account has none of the folders, nor any XDG_* variable: the program makes the
// per-user folder private, seeds it, and the emulated keyboard's state file appears there.
TEST_F(InstanceStartTest, AFreshAccountGetsItsFoldersAndTheEmulatedKeyboard) {
    namespace fs = std::filesystem;
    QProcess process;
    Prepare(process);
    QProcessEnvironment environment = process.processEnvironment();
    // Removes the variables Prepare() set as well as those of the test run, so the data folder
    // falls back to .local/share below HOME. keys() returns a separate list, which the removals do
    // not disturb.
    for (const QString& name : environment.keys()) {
        if (name.startsWith(QLatin1String("XDG_"))) {
            environment.remove(name);
        }
    }
    const fs::path userFolder = dir_ / ".local" / "share" / "QD-731";
    const fs::path state = userFolder / "emulated-keyboard.state";
    environment.insert("DEVPIPE_EMULATE", QString::fromStdString(state.string()));
    process.setProcessEnvironment(environment);
    process.setArguments({QStringLiteral("/Start")});
    process.start();
    ASSERT_TRUE(process.waitForStarted(kTimeoutMs));
    // Only this file is waited for. The others are checked once afterwards, so the test counts on
    // them being there by the time "$Profile0" appears.
    const fs::path cache = userFolder / "$Profile0";
    for (int wait = 0; wait < 200 && !fs::exists(cache); ++wait) {
        QThread::msleep(50);
    }
    EXPECT_EQ(process.state(), QProcess::Running) << process.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_regular_file(state));
    EXPECT_TRUE(fs::is_regular_file(cache)) << "the keyboard's profile was never read";
    EXPECT_TRUE(fs::is_regular_file(userFolder / "UserDengColor_0.userd"));
    // The two outer folders are checked too. The comparison is exact: 0700 passes, while 0755, the
    // usual result of a umask of 022, fails.
    for (const fs::path& folder : {dir_ / ".local", dir_ / ".local" / "share", userFolder}) {
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder;
    }
    // Nothing asks this instance to end, so it is killed; the wait makes sure that it is gone
    // before the fixture is taken down.
    process.kill();
    process.waitForFinished(kTimeoutMs);
}

// Both programs print the version from the one place the build keeps it, without a display
// and without starting an instance.
TEST_F(InstanceStartTest, TheProgramAndTheCommandLineToolPrintTheSameVersion) {
    const auto versionOf = [this](const QString& program) {
        QProcess process;
        Prepare(process);
        QProcessEnvironment environment = process.processEnvironment();
        // The offscreen platform would hide an attempt to open a display, so it is removed along
        // with DISPLAY.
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
    // The expected text is built from the constant, so a new version number needs no change here.
    const QString version =
        QString::fromUtf8(kTesselixVersion.data(), static_cast<qsizetype>(kTesselixVersion.size()));
    EXPECT_EQ(program, QStringLiteral("tesselix ") + version);
    EXPECT_EQ(tool, QStringLiteral("tesselixctl ") + version);
}

} // namespace
} // namespace tesselix
