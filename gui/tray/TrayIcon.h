#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QAction;

namespace tesselix {

// The pictures of the notification-area icon, by their historical resource numbers.
enum class TrayPicture : int {
    NoKeyboard = 128,   // no keyboard connected (also the window icon)
    Keyboard = 141,     // a keyboard is connected
    SpecialState = 142, // while the keyboard signals its special state
};

// The menu commands of the icon, by their command ids.
enum class TrayCommand : int { Open = 32771, About = 32773, Exit = 32774 };

// Tip texts longer than this are cut.
inline constexpr int kTrayTipMaxLength = 127;

// A picture drawn at 16, 22, 32 and 48 pixels: a small keyboard, grey and crossed out
// without a keyboard, lit with a keyboard, and with an amber accent in the special state.
QIcon DrawTrayPicture(TrayPicture picture);

// The program's icon in the notification area, on QSystemTrayIcon. Qt re-registers the
// icon by itself when the tray host restarts, with its current picture and tip.
//
// Menu: open (bold, the default), about, the active profile and the language (each a
// submenu with the current one checked), exit, relabelled from "MENU_11", "MENU_22",
// "MENU_PROFILE", "MENU_LANGUAGE" and "MENU_33" each time just before it is shown; the tip
// is "KEYBOARD_TRAY_DESC" and the active profile's name.
// Double click = the default command (open). A single click does nothing.
//
// All methods run on the GUI thread; workers change the picture through a queued call,
// e.g. QMetaObject::invokeMethod(tray, [tray] { tray->ShowSpecialState(); }).
class CTrayIcon final : public QObject {
    Q_OBJECT

public:
    explicit CTrayIcon(QObject* parent = nullptr);
    // Removes the icon.
    ~CTrayIcon() override;

    // Shows the icon with the picture in use (NoKeyboard unless a base or special picture
    // was set before), the tip and the menu. Returns whether a tray host took it
    // (IsVisible()). Without a tray host the icon is marked not visible; the state
    // (pictures, tip, menu) is still kept, so that a tray host appearing later shows the
    // current one.
    bool Create();
    // Deletes the icon from the notification area and marks it not visible.
    void Remove();
    // Whether the icon was shown in a tray host and not removed since.
    bool IsVisible() const { return visible_; }

    // Base picture: Keyboard when `keyboardCount` > 0, else NoKeyboard; the shown picture
    // changes only when it differs from the one in use. While the special state is shown the
    // new base is remembered and shown when the special state ends.
    void SetBaseIcon(int keyboardCount);
    // Shows SpecialState until RestoreBaseIcon().
    void ShowSpecialState();
    void RestoreBaseIcon();
    TrayPicture CurrentPicture() const { return current_; }
    TrayPicture BasePicture() const { return base_; }

    // Re-reads the tip in the current language (after a language change); cut to 127
    // characters.
    void ApplyTexts();
    // The keyboard's active profile (0 to 2, -1 while unknown) and its name: the tip names
    // it and the profile submenu checks it.
    void SetActiveProfile(int profile, const QString& name);
    QString ToolTip() const;
    // A line after the tip saying why the keyboard has its active profile (the automatic
    // switch's reason); empty for none.
    void SetProfileReason(const QString& reason);
    // A passing message from the icon, when a tray host shows it.
    void ShowNotice(const QString& text);

    // A checkable entry above "exit", labelled from the text `textKey` like the others (for
    // a switch of another part: pausing the automatic profile switch). The caller keeps
    // its state.
    QAction* AddCheckEntry(std::string textKey);

    // The command run by a double click; Open unless set.
    void SetDefaultCommand(TrayCommand command) { defaultCommand_ = command; }

    // The context menu; its texts are set when it is about to show.
    QMenu* Menu() const { return menu_.get(); }
    // The menu's action of a command.
    QAction* Action(TrayCommand command) const;
    // The entries of the profile and language submenus, in order.
    QList<QAction*> ProfileActions() const;
    QList<QAction*> LanguageActions() const;

signals:
    void openRequested();
    void aboutRequested();
    void exitRequested();
    // The person chose an onboard profile (0 to 2) or a language (an index of the
    // language files) from the menu.
    void profileChosen(int profile);
    void languageChosen(int languageIndex);

private:
    void ShowPicture(TrayPicture picture);
    void RelabelMenu();
    void CheckActiveProfile();
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    void RunCommand(TrayCommand command);

    std::unique_ptr<QMenu> menu_;
    QMenu* profileMenu_ = nullptr;  // child of menu_
    QMenu* languageMenu_ = nullptr; // child of menu_
    int activeProfile_ = -1;
    QString activeProfileName_;
    QAction* openAction_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    QSystemTrayIcon* icon_ = nullptr; // child of this
    QString reason_;
    std::vector<std::pair<QAction*, std::string>> checkEntries_; // actions of menu_
    bool visible_ = false;
    bool specialState_ = false;
    TrayPicture current_ = TrayPicture::NoKeyboard;
    TrayPicture base_ = TrayPicture::NoKeyboard;
    TrayCommand defaultCommand_ = TrayCommand::Open;
};

} // namespace tesselix
