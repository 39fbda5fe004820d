// The floor of the footprint measurement: the least a Qt 6 program in the notification area
// costs. It shows a tray icon with a menu and a hidden window, and does nothing else.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    QPixmap picture(22, 22);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setBrush(QColor(0x2E, 0xC4, 0xB6));
        painter.drawEllipse(2, 2, 18, 18);
    }
    QWidget window;
    window.resize(1184, 484);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"), &window, &QWidget::show);
    menu.addAction(QStringLiteral("Exit"), &application, &QApplication::quit);
    QSystemTrayIcon icon{QIcon(picture)};
    icon.setToolTip(QStringLiteral("tray floor"));
    icon.setContextMenu(&menu);
    icon.show();
    if (application.arguments().contains(QStringLiteral("--show"))) {
        window.show();
    }
    return application.exec();
}
