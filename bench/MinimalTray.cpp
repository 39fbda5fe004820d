// The smallest Qt program that lives in the notification area: a tray icon and a hidden
// window, nothing else. preview-cpu.sh measures it beside the program, as the floor that any
// Qt tray program pays while it idles.

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QWidget window;
    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.show();
    return application.exec();
}
