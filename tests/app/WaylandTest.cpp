// The real program under a native Wayland compositor.

#include "tests/app/ProgramRun.h"

#include <QDir>
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using test::CProgramRun;
using test::kTimeoutMs;
using test::WaitFor;

// A compositor of its own: weston without any output device, drawing with pixman so that
// its screenshooter can read the screen back.
class CHeadlessWeston {
public:
    // The process id in the socket name keeps test processes that run side by side apart: process
    // 4242 asks for tesselix-test-4242.
    explicit CHeadlessWeston(const std::filesystem::path& runtimeFolder)
        : socket_(QStringLiteral("tesselix-test-%1").arg(QCoreApplication::applicationPid())),
          runtimeFolder_(runtimeFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeFolder.string()));
        // Nothing of the desktop session around the test is passed on. Screenshot() starts from
        // this same environment, so the removal holds for the screenshooter too.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        weston_.setProcessEnvironment(environment);
        // Merged, so that Output() also returns what weston writes to its error stream, where a
        // failed start is explained.
        weston_.setProcessChannelMode(QProcess::MergedChannels);
        // --debug lets weston-screenshooter take the picture.
        weston_.start(QStringLiteral("weston"),
                      {QStringLiteral("--backend=headless-backend.so"),
                       QStringLiteral("--use-pixman"), QStringLiteral("--socket=") + socket_,
                       QStringLiteral("--debug"), QStringLiteral("--width=1280"),
                       QStringLiteral("--height=1024")});
    }
    // Asks first and kills after five seconds. The second wait lets the process end before its
    // QProcess member and the runtime folder go away.
    ~CHeadlessWeston() {
        weston_.terminate();
        if (!weston_.waitForFinished(5000)) {
            weston_.kill();
            weston_.waitForFinished(5000);
        }
    }
    CHeadlessWeston(const CHeadlessWeston&) = delete;
    CHeadlessWeston& operator=(const CHeadlessWeston&) = delete;

    // Ready once the socket file exists and weston still runs. The wait also ends when weston has
    // stopped, so a missing or failing weston is reported at once and not after the full timeout;
    // the state check afterwards tells the two endings apart.
    bool Ready() {
        return WaitFor([this] {
                   return std::filesystem::exists(runtimeFolder_ / socket_.toStdString()) ||
                          weston_.state() == QProcess::NotRunning;
               }) &&
               weston_.state() == QProcess::Running;
    }
    QString Socket() const { return socket_; }
    QString Output() { return QString::fromLocal8Bit(weston_.readAll()); }

    // The whole screen, or a null picture.
    QImage Screenshot(const std::filesystem::path& folder) {
        const QString where = QString::fromStdString(folder.string());
        // Emptied before each picture: the name is left to the screenshooter, so a picture of an
        // earlier call could otherwise be taken for the new one.
        QDir(where).removeRecursively();
        QDir().mkpath(where);
        QProcess shooter;
        QProcessEnvironment environment = weston_.processEnvironment();
        // Clients look the socket name up in XDG_RUNTIME_DIR, which is already the private folder
        // in weston's own environment.
        environment.insert("WAYLAND_DISPLAY", socket_);
        shooter.setProcessEnvironment(environment);
        shooter.setWorkingDirectory(where);
        shooter.start(QStringLiteral("weston-screenshooter"), {});
        if (!shooter.waitForFinished(10000)) {
            shooter.kill();
            shooter.waitForFinished();
            return {};
        }
        const QStringList taken = QDir(where).entryList({QStringLiteral("*.png")});
        return taken.isEmpty() ? QImage() : QImage(where + QLatin1Char('/') + taken.first());
    }

private:
    QString socket_;
    std::filesystem::path runtimeFolder_;
    QProcess weston_;
};

// Pixels of the main window's dark face; the compositor's own background is a light pattern.
int DarkPixels(const QImage& screen) {
    int dark = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QColor colour = screen.pixelColor(x, y);
            // A pixel is dark when its brightest channel is below 48: (40, 40, 47) counts, (10,
            // 10, 60) does not.
            dark += std::max({colour.red(), colour.green(), colour.blue()}) < 48 ? 1 : 0;
        }
    }
    return dark;
}

TEST(Wayland, TheWindowIsDrawnUnderANativeCompositor) {
    test::TempDir dir;
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    // The folder is given as XDG_RUNTIME_DIR, which must belong to its user alone;
    // create_directory would leave the umask's choice.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    CHeadlessWeston weston(runtime);
    ASSERT_TRUE(weston.Ready()) << "weston did not start:\n" << weston.Output().toStdString();

    test::TempDir home;
    // Declared after weston, so it is destroyed first: the client ends before its compositor does.
    CProgramRun program(home);
    program.Environment().insert("QT_QPA_PLATFORM", "wayland");
    program.Environment().insert("WAYLAND_DISPLAY", weston.Socket());
    // Replaces the home folder that the constructor of CProgramRun entered here; the compositor's
    // socket is in this one.
    program.Environment().insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    program.Environment().remove("DISPLAY");
    program.Start({});
    ASSERT_TRUE(WaitFor([&] { return program.FoundTheKeyboard(); }))
        << program.Process().readAllStandardError().toStdString();

    // The main window is about 1190 x 480: most of it must be on the screen.
    QImage screen;
    const bool drawn = WaitFor(
        [&] {
            screen = weston.Screenshot(dir / "shots");
            // 1190 x 480 is 571200 pixels, so the limit asks for a little more than half of the
            // window. A null picture means another try.
            return !screen.isNull() && DarkPixels(screen) > 300000;
        },
        20000);
    // The last picture is kept whether or not it passed, so that a failure can be looked at.
    if (!screen.isNull()) {
        screen.save(QStringLiteral(TESSELIX_REVIEW_DIR "/wayland-main-window.png"));
    }
    // -1 stands for no picture at all, as against a picture without dark pixels.
    EXPECT_TRUE(drawn) << "dark pixels: " << (screen.isNull() ? -1 : DarkPixels(screen)) << "\n"
                       << program.Process().readAllStandardError().toStdString();
    EXPECT_EQ(program.Process().state(), QProcess::Running);
}

} // namespace
} // namespace tesselix
