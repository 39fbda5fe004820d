// tesselix-focus-client APP_ID: one plain window whose Wayland app id (and X11 class) is
// APP_ID and whose title is "focus-APP_ID", for the focus checks on real desktops
// (scripts/check-focus-desktops.sh). It prints "shown" once its window was first drawn, and
// "active" or "inactive" whenever the desktop gives its window the keyboard focus or takes
// it away: the scripts' own view of where the focus is, beside the one the program gets.
// Each line on its standard input becomes the window's title. It runs until killed.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

void Say(const char* what) {
    std::puts(what);
    std::fflush(stdout);
}

class CPlainWindow final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkGray);
        if (!shown_) {
            shown_ = true;
            Say("shown");
        }
    }

private:
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tesselix-focus-client APP_ID\n", stderr);
        return 2;
    }
    const QString appId = QString::fromLocal8Bit(argv[1]);
    // The app id comes from the desktop file name on Wayland, from the program name on X11.
    QGuiApplication::setDesktopFileName(appId);
    argv[0] = argv[1];
    QGuiApplication application(argc, argv);
    CPlainWindow window;
    window.setTitle(QStringLiteral("focus-") + appId);
    window.resize(320, 200);
    QObject::connect(&window, &QWindow::activeChanged,
                     [&window] { Say(window.isActive() ? "active" : "inactive"); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            window.setTitle(QString::fromUtf8(pending.left(end)));
            pending.remove(0, end + 1);
        }
    });
    window.show();
    return application.exec();
}
