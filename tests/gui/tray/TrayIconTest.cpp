/*
 * Checks the notification icon from its drawn pictures up to a real tray host. The fixture
 * supplies English and French texts, and the tests then drive a CTrayIcon through its own methods,
 * its menu actions and the signals of the QSystemTrayIcon inside it. Results are read back as tip
 * text, menu items, recorded signals and rendered pixels. Create comes first in each test of the
 * icon, and its result matters only in the last two, which depend on whether a tray host is there.
 */
#include "gui/tray/TrayIcon.h"

#include "tests/support/ScopedTexts.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

// Both sides of a comparison get the same pixel format, since QImage treats images of different
// formats as unequal even when they look alike.
QImage ImageOf(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Reaches the Qt icon through the object tree, so it has to stay a descendant of the CTrayIcon;
// findChild returns null when there is none.
QSystemTrayIcon* SystemIconOf(CTrayIcon& tray) {
    return tray.findChild<QSystemTrayIcon*>();
}

TEST(TrayPictureTest, ThePicturesDifferAtEverySize) {
    const QIcon none = DrawTrayPicture(TrayPicture::NoKeyboard);
    const QIcon keyboard = DrawTrayPicture(TrayPicture::Keyboard);
    const QIcon special = DrawTrayPicture(TrayPicture::SpecialState);
    for (const int size : {16, 22, 32, 48}) {
        // An icon scales its pictures to sizes it lacks, so a rendered image alone would not prove
        // that this size was really supplied.
        EXPECT_TRUE(none.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_NE(ImageOf(none, size), ImageOf(keyboard, size)) << size;
        EXPECT_NE(ImageOf(keyboard, size), ImageOf(special, size)) << size;
        EXPECT_NE(ImageOf(none, size), ImageOf(special, size)) << size;
    }
}

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This is the language the tests start in. The "%s" takes the name of the active profile.
        texts_.WriteTextSection(0x0409, "KEYBOARD_TRAY_DESC=Keyboard settings\n"
                                        "MENU_11=Open\nMENU_22=About\nMENU_33=Exit\n"
                                        "MENU_PROFILE=Profile\nMENU_LANGUAGE=Language\n"
                                        "LANGUAGE_NAME=English\nPROFILE_1=Profile 1\n"
                                        "TRAY_ACTIVE_PROFILE=Active: %s\n");
        // The 200 letters are more than a tip may hold, so the French tip shows where the text is
        // cut. The section has no profile name and no text for the active profile.
        texts_.WriteTextSection(0x040C, "KEYBOARD_TRAY_DESC=" + std::string(200, 'x') +
                                            "\nMENU_11=Ouvrir\nMENU_22=A propos\nMENU_33=Quitter\n"
                                            "MENU_PROFILE=Profil\nMENU_LANGUAGE=Langue\n"
                                            "LANGUAGE_NAME=Français\n");
    }

    // The menu as the user sees it: its item texts, and which are bold.
    static std::vector<std::pair<QString, bool>> ShownMenu(QMenu& menu) {
        // popup returns at once, where exec would wait for a choice. The texts are read while the
        // menu is open, so changes made on showing it are included.
        menu.popup(QPoint(10, 10));
        std::vector<std::pair<QString, bool>> items;
        for (const QAction* action : menu.actions()) {
            items.emplace_back(action->text(), action->font().bold());
        }
        menu.hide();
        return items;
    }

    static bool ShowsPicture(CTrayIcon& tray, TrayPicture picture) {
        // Comparing at 22 pixels can tell the pictures apart because ThePicturesDifferAtEverySize
        // covers that size.
        return ImageOf(SystemIconOf(tray)->icon(), 22) == ImageOf(DrawTrayPicture(picture), 22);
    }

    test::ScopedTexts texts_;
};

TEST_F(TrayIconTest, TipAndMenuTextsFollowTheLanguageWhenShown) {
    CTrayIcon tray;
    // The result is ignored: tip, menu and pictures are checked without needing a tray host.
    tray.Create();
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Keyboard settings"));
    using Items = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(ShownMenu(*tray.Menu()), (Items{{QStringLiteral("Open"), true},
                                              {QStringLiteral("About"), false},
                                              {QStringLiteral("Profile"), false},
                                              {QStringLiteral("Language"), false},
                                              {QStringLiteral("Exit"), false}}));

    // The menu is read before ApplyTexts is called, so it must turn French without that call. The
    // tip is checked only after it.
    texts_.SwitchLanguage(0x040C);
    EXPECT_EQ(ShownMenu(*tray.Menu()), (Items{{QStringLiteral("Ouvrir"), true},
                                              {QStringLiteral("A propos"), false},
                                              {QStringLiteral("Profil"), false},
                                              {QStringLiteral("Langue"), false},
                                              {QStringLiteral("Quitter"), false}}));
    tray.ApplyTexts();
    // The description alone is 200 letters, so exactly the first kTrayTipMaxLength of them remain.
    EXPECT_EQ(tray.ToolTip(), QString(kTrayTipMaxLength, QLatin1Char('x')));

    tray.SetDefaultCommand(TrayCommand::About);
    // Bold marks the default command, so it has to move from item 0 to item 1 and not appear on
    // both.
    EXPECT_EQ(ShownMenu(*tray.Menu())[1].second, true);
    EXPECT_EQ(ShownMenu(*tray.Menu())[0].second, false);
}

TEST_F(TrayIconTest, MenuItemsAndTheDoubleClickRequestTheirCommands) {
    CTrayIcon tray;
    tray.Create();
    QSignalSpy open(&tray, &CTrayIcon::openRequested);
    QSignalSpy about(&tray, &CTrayIcon::aboutRequested);
    QSignalSpy exit(&tray, &CTrayIcon::exitRequested);

    // The order differs from the menu's, and each count must be exactly 1, so an action tied to
    // the wrong signal or to two of them shows up.
    tray.Action(TrayCommand::About)->trigger();
    tray.Action(TrayCommand::Exit)->trigger();
    tray.Action(TrayCommand::Open)->trigger();
    EXPECT_EQ((std::array{open.count(), about.count(), exit.count()}),
              (std::array<qsizetype, 3>{1, 1, 1}));

    // The test emits the Qt icon's own signal, which stands for the click and needs no tray host.
    emit SystemIconOf(tray)->activated(QSystemTrayIcon::Trigger);
    emit SystemIconOf(tray)->activated(QSystemTrayIcon::DoubleClick);
    // One request came from the menu action and one from the double click; the Trigger before it
    // must add none.
    EXPECT_EQ(open.count(), 2) << "a single click does nothing, a double click opens";

    // The double click follows the default command: the About count goes from 1, left by the menu
    // action, to 2.
    tray.SetDefaultCommand(TrayCommand::About);
    emit SystemIconOf(tray)->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(about.count(), 2);
}

TEST_F(TrayIconTest, TheTipNamesTheActiveProfileAndTheSubmenusChooseProfileAndLanguage) {
    CTrayIcon tray;
    tray.Create();
    tray.SetActiveProfile(0, QStringLiteral("Gaming"));
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Keyboard settings\nActive: Gaming"));
    // An index of -1 means that no profile is known, and the tip loses its second line instead of
    // keeping the old name.
    tray.SetActiveProfile(-1, QString());
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Keyboard settings")) << "unknown: not named";

    // The profile is set again because the call with -1 took it away, and the check marks below
    // need an active one.
    tray.SetActiveProfile(0, QStringLiteral("Gaming"));
    // Called only to show the menu once; the returned items are not used.
    ShownMenu(*tray.Menu());
    const QList<QAction*> profiles = tray.ProfileActions();
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(profiles.size(), 3);
    EXPECT_EQ(profiles[0]->text(), QStringLiteral("Profile 1"));
    EXPECT_TRUE(profiles[0]->isChecked());
    EXPECT_FALSE(profiles[1]->isChecked());
    const QList<QAction*> languages = tray.LanguageActions();
    ASSERT_EQ(languages.size(), 4);
    EXPECT_EQ(languages[0]->text(), QStringLiteral("English"));
    // The current language is still English, so this name has to come from the French section.
    EXPECT_EQ(languages[3]->text(), QStringLiteral("Français")) << "each by its own name";
    EXPECT_TRUE(languages[0]->isChecked());

    QSignalSpy profile(&tray, &CTrayIcon::profileChosen);
    QSignalSpy language(&tray, &CTrayIcon::languageChosen);
    profiles[2]->trigger();
    languages[3]->trigger();
    ASSERT_EQ(profile.count(), 1);
    // The signal carries the index counted from 0, so the third profile, "Profile 3" to the user,
    // arrives as 2.
    EXPECT_EQ(profile.at(0).at(0).toInt(), 2);
    ASSERT_EQ(language.count(), 1);
    EXPECT_EQ(language.at(0).at(0).toInt(), 3);
}

TEST_F(TrayIconTest, TheSpecialStateReturnsToTheRememberedBasePicture) {
    CTrayIcon tray;
    tray.Create();
    // Before any SetBaseIcon call the icon shows that there is no keyboard.
    EXPECT_TRUE(ShowsPicture(tray, TrayPicture::NoKeyboard));

    tray.SetBaseIcon(1);
    EXPECT_TRUE(ShowsPicture(tray, TrayPicture::Keyboard));
    // The special picture covers the base picture without replacing it; RestoreBaseIcon below
    // brings back whichever base was set last.
    tray.ShowSpecialState();
    EXPECT_TRUE(ShowsPicture(tray, TrayPicture::SpecialState));
    // The keyboard leaves while the special state shows: remembered, shown afterwards.
    tray.SetBaseIcon(0);
    EXPECT_EQ(tray.CurrentPicture(), TrayPicture::SpecialState);
    tray.RestoreBaseIcon();
    EXPECT_EQ(tray.CurrentPicture(), TrayPicture::NoKeyboard);
    EXPECT_TRUE(ShowsPicture(tray, TrayPicture::NoKeyboard));
}

TEST_F(TrayIconTest, WithoutATrayHostTheIconIsNotVisibleAndEverythingElseWorks) {
    CTrayIcon tray;
    // The tray host test may run beside this one on the same display.
    if (tray.Create()) {
        GTEST_SKIP() << "this display has a tray host";
    }
    EXPECT_FALSE(tray.IsVisible());
    // Base 2 gives the same picture as base 1, and it is kept although nothing displays it.
    tray.SetBaseIcon(2);
    EXPECT_EQ(tray.CurrentPicture(), TrayPicture::Keyboard);
    EXPECT_EQ(tray.ToolTip(), QStringLiteral("Keyboard settings"));
    tray.Remove();
    EXPECT_FALSE(tray.IsVisible());
}

// A real tray host on the X server of the test (Debian's "trayer").
TEST_F(TrayIconTest, ATrayHostTakesTheIcon) {
    // findExecutable returns an empty string when the program is not in the search path, and the
    // test is then skipped.
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (QGuiApplication::platformName() != QLatin1String("xcb") || trayer.isEmpty()) {
        GTEST_SKIP() << "needs the xcb platform and trayer";
    }
    QProcess host;
    host.start(trayer, {});
    ASSERT_TRUE(host.waitForStarted());
    // The host needs time to claim the tray after its process has started. qWait runs the event
    // loop between the checks, so Qt can take in the change.
    const QDeadlineTimer deadline(10000);
    while (!QSystemTrayIcon::isSystemTrayAvailable() && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    // The loop also ends when the ten seconds are over, so the result is checked once more.
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());

    CTrayIcon tray;
    EXPECT_TRUE(tray.Create());
    EXPECT_TRUE(tray.IsVisible());
    tray.SetBaseIcon(1);
    EXPECT_TRUE(ShowsPicture(tray, TrayPicture::Keyboard));
    tray.Remove();
    EXPECT_FALSE(tray.IsVisible());

    // The host is asked to end and waited for, since a QProcess destroyed while still running
    // kills its process.
    host.terminate();
    host.waitForFinished();
}

} // namespace
} // namespace tesselix
