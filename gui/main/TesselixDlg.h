#pragma once

#include "core/base/AppPaths.h"
#include "core/base/AppShared.h"
#include "core/base/Settings.h"
#include "core/base/UserPrompt.h"
#include "core/device/ActiveProfileSource.h"
#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "core/device/PresenceHandling.h"
#include "core/edit/EditSession.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyCatalogue.h"
#include "core/lighting/LightingHost.h"
#include "core/profiles/ChangeMark.h"
#include "core/profiles/ProfileFolder.h"
#include "core/profiles/WriteRecord.h"
#include "core/text/SkinLayouts.h"
#include "gui/main/ImageButtonSet.h"
#include "gui/main/KeyboardPresence.h"
#include "gui/main/LanguageMenu.h"
#include "gui/main/LightingPane.h"
#include "gui/main/MainPictures.h"
#include "gui/widgets/BaseDialog.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/PrivateMessages.h"
#include "gui/widgets/QtTranslations.h"
#include "gui/widgets/WindowState.h"
#include "platform/NamedEvents.h"
#include "platform/Shell.h"

#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesselix {

class CAboutBox;
class CBusyIndicator;
class CEditHistoryActions;
class CKeyboardPane;
class CLightingController;
class CPopupMenus;
class CProfileBar;
class CTrayIcon;
class CUserDialogs;
class Tesselix_DlgComposite;

// How a click on a key button opens the key assignment dialog.
enum class AssignmentDialogUse {
    // None: the click only asks for it (assignmentRequested).
    None,
    // The program's: made at the first click, so that a start into the notification area
    // does not build it; a click returns once the dialog has closed.
    MadeOnFirstUse,
    // Made with the window (tests find it among its children); a click returns once the
    // dialog has closed, or as soon as it shows.
    MadeAtStart,
    MadeAtStartReturningWhenShown,
};

// What the main window works with, handed in by the application (or a test).
struct MainWindowContext {
    AppPaths paths;
    CSettingsStore& settings;
    // Asked on the interface thread only; the window hands questions of other threads over.
    CUserPrompt& prompt;
    const CShell& shell;
    AppShared& shared;
    Configuration& configuration;
    // The per-user data folder: profile files, user lighting files, "wskb.ini".
    std::filesystem::path userFolder;
    // Binds the device library; the program binds it from its own folder.
    std::function<DevPipeBindResult()> bindDevice;
    std::string namedEventPrefix = std::string(kNamedEventPrefix);
    DeviceLinkTiming deviceTiming{};
    // File and colour dialogs and popup menus; null for Qt's own (tests answer them with
    // scripts).
    CUserDialogs* dialogs = nullptr;
    CPopupMenus* menus = nullptr;
    AssignmentDialogUse assignmentDialog = AssignmentDialogUse::None;
};

// The main window: the hub of its panes (the keyboard picture, the lighting panel, the
// profile bar) and of the window's own commands (OK, Cancel, Apply, help, links); the
// keyboard's presence (CKeyboardPresence) and a second program start talk to it. It sets
// itself up in order, routes the private messages, runs the timers and Apply. It lives
// mostly hidden; see the notification-area icon.
//
// Its panes and dialogs get what they work with as objects that live as long as the window
// (the edit session, the keyboard's commands, the window as the source of the active
// profile) and report with signals; no pane holds another. ConnectParts wires the parts
// that live from the start (the tray shows before the window is built), ConnectWindowParts
// the panes, dialogs and buttons once the window's parts are built: nothing is wired
// anywhere else.
//
// Lifetimes: a question (CUserPrompt::Ask), a file dialog (CUserDialogs) and the busy wait
// run event loops, during which the keyboard may leave (a dialog that works on its
// configuration is rejected) and the program may be asked to end. Ending frees nothing
// (Shutdown), so every frame up the stack returns into parts that are all still there; each
// such call is followed by a check (ProgramEnding(), the dialog still open) before the
// caller goes on. The destructor, which runs once no frame of the window is on the stack,
// frees the panes first and then the services they used.
class CTesselixDlg final : public CBaseDialog,
                           public CActiveProfileSource,
                           public CLightingHost,
                           private CEditTarget {
    Q_OBJECT

public:
    // Timers of the window.
    static constexpr int kBusyTimerId = 1050;
    static constexpr int kLightingRereadTimerId = 1051;
    static constexpr int kPreviewTimerId = 1052;

    explicit CTesselixDlg(MainWindowContext context);
    ~CTesselixDlg() override;

    // ---- Start. What the program needs in the notification area comes first; the window's
    // own parts (its skin, controls, pictures and lighting panel) wait until it is first
    // shown, so that a program that stays in the tray never builds them.
    // Sets up the per-user folder, the device link, the keyboard's presence, the lighting
    // (read at an attach), the edit history and, posted, the tray icon. Runs once; the first
    // show runs it too. False when the program cannot go on (it was told why,
    // EndProgramWithProblem).
    bool Start();
    // Builds the window's parts now, while it is hidden, for callers that need them (an
    // undo asked by another program, a profile switch over unapplied edits). Once built
    // they stay.
    void EnsureWindowParts();
    bool WindowPartsBuilt() const { return keyboard_ != nullptr; }

    // ---- Commands.
    // Writes what the edit session holds unapplied (see CEditSession::Apply), with the busy
    // indicator; with nothing unapplied it only shows the indicator a moment.
    void Apply();
    void ShowStep();
    std::string NoKeyboardText() const;
    void OpenAboutBox();
    // The person chose a language (the menu button's menu, the tray's): it is kept for the
    // next start, and every window shows its texts in it at once.
    void UseLanguage(int languageIndex);
    void OpenHelp();
    // Ends the program: hides the window, closes everything it opened, asks nothing more of
    // the user and lets every event loop end (shutdownFinished). It frees nothing: a
    // question or file dialog further up the stack returns into a window whose parts are
    // all still there. The destructor frees them and the configuration.
    void Shutdown();
    // The close button and the tray's Exit: with unapplied edits it first asks whether to
    // write them (Yes), discard them (No) or stay (Cancel, and when the write fails).
    void ExitAfterAsking();
    bool ShuttingDown() const { return shuttingDown_.load(); }

    // ---- Key buttons.
    // What a click on a key button does: paints the key's colour, marks it for colouring or
    // opens its assignment. 0 when handled, -1 for a control id of neither key table.
    int OnKeyButton(int controlId);
    void RefreshAllKeyButtons() override;
    // Clears the assignments of the active profile's keys in the current bank (the edit
    // session's clear-all) and shows them.
    void ClearAllAssignments();

    // ---- Profiles (the profile bar's).
    void RefreshProfileLabel();
    // Loads what the keyboard holds for its active profile (a fresh image when it cannot be
    // read), refreshes the key buttons and marks the configuration unchanged.
    void ReloadActiveProfile();
    int SwitchProfile(int profile);
    // While set, another program's change mark has the active profile read at once also
    // while the window is hidden (the automatic switch must know it); otherwise a hidden
    // window reads nothing until it is shown.
    void SetReadProfileWhileHidden(bool read) { readProfileWhileHidden_ = read; }
    // Why the window takes up the keyboard's active profile.
    enum class ProfileTakeUp {
        // A keyboard attached: an unfinished write is offered, and edits that a failed write
        // left unapplied stay over what the keyboard holds.
        Attach,
        // This program switched the keyboard (the profile manager, a script) or only
        // rewrote the profile list: the keys are read afresh.
        Switch,
        // Another program changed the keyboard: unapplied edits stay over what it holds,
        // and the person is told when the keyboard holds something else (ReloadKeys).
        OtherProgram,
    };
    // The window takes up the keyboard's active profile: its assignments, its profile
    // button, its lighting and the label.
    void TakeUpActiveProfile(ProfileTakeUp why = ProfileTakeUp::Switch);

    // A dialog that works on the keyboard's configuration (the key assignment dialog, the
    // profile manager): it is closed (rejected) when the last keyboard leaves. Other
    // dialogs, a question that someone waits for among them, stay open.
    void CloseWhenKeyboardLeaves(QDialog* dialog);

    // The file and colour dialogs and the popup menus handed in, or the window's own Qt
    // ones; the sub-dialogs use them too.
    CUserDialogs& Dialogs();
    CPopupMenus& Menus();

    // ---- State.
    CPngButton* Button(int controlId) const;
    // From the window's attach step to its disconnection step.
    bool KeyboardAttached() const { return keyboardAttached_; }
    // What the window's parts share about the window (the open assignment dialogs).
    const WindowState& State() const { return windowState_; }
    // The keyboard's active profile, -1 while unknown or before the device link started.
    int ActiveProfile() const override;
    // What is unapplied, and everything that changes it: the Apply button follows it.
    CEditSession& Session() { return session_; }
    bool ConfigurationChanged() const { return session_.Unapplied(); }
    GKeyBank Bank() const;
    CTrayIcon* TrayIcon() const { return trayIcon_; }
    CProfileBar* ProfileBar() const { return profileBar_; }
    CLightingPane* Lighting() const { return lighting_; }
    // The lighting that the panel shows, read from the keyboard also while the panel is not
    // built; null before Start().
    CLightingController* LightingController() const { return lightingController_.get(); }
    CEditHistoryActions* EditHistory() const { return historyActions_.get(); }
    // Adds commands to the window's menu after its own; `source` lives as long as the window.
    void AddMenuCommands(CMenuCommandSource& source);
    CDeviceCommands* Device() const { return commands_.get(); }
    const CKeyboardLayout& KeyboardLayout() const { return keyboardLayout_; }

signals:
    // Shutdown has finished; the application ends its event loop.
    void shutdownFinished();
    // A click on a key button (or the macro editor button, `macroEditor`) asks for the key
    // assignment dialog of the key (see AssignmentDialogUse).
    void assignmentRequested(int keyIndex, bool macroEditor);
    // The busy indicator was shown (an Apply).
    void busyIndicatorShown();
    // What other programs see of the window may have changed (the keyboard, its profile,
    // its lighting); `configurationChanged`: keys or macros were written, by this program
    // or (`byOtherProgram`) another one.
    void scriptStateChanged(bool configurationChanged, bool byOtherProgram);
    // The person switched the keyboard's profile with a profile button (`profile`) or in the
    // profile manager.
    void profileSwitchedByButton(int profile);
    void profileSwitchedByManager();
    // The keyboard's active profile was switched past the profile bar: by a script or
    // tesselixctl over the session bus (CWindowScriptTarget), or by another program that
    // left its change mark. ActiveProfile() is the new one.
    void profileSwitchedElsewhere();

public slots:
    // OK and Cancel (and the window system's close) only hide the window.
    void accept() override;
    void reject() override;
    // A key's record was written into the copy: the key buttons show the assignments.
    void ShowKeyAssignments();

protected:
    bool OnInitDialog() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ---- CEditTarget, for the edit session.
    bool WriteToKeyboard(bool allProfiles) override;
    void ReloadFromKeyboard() override;

    // ---- Initialisation, in the order it runs.
    bool StartDeviceLink();
    // The window's parts, on the first show (OnInitDialog) or when asked for.
    bool BuildWindowParts();
    void CreateControls();
    void CreateCommandButtons();
    void CreateBusyIndicator();
    // The keyboard's presence, the edit session, the lighting, the edit history and the tray
    // icon to the window's handlers, from the start.
    void ConnectParts();
    // Every signal of the panes, the command buttons, the profile manager and the key
    // assignment dialog (the last two as they are made), once the window's parts are built.
    void ConnectWindowParts();
    // Shows the tray icon, made and wired with the parts that live from the start.
    void CreateTrayIcon();
    // The tray's tip and profile menu name the keyboard's active profile.
    void ShowActiveProfileInTray();
    // False, and the program ends with the reason, when the per-user folder cannot be made.
    bool PreparePerUserPaths();
    void CreateLighting();
    void CreateProfileBar();

    // ---- Private messages.
    void HandlePrivateMessage(const CPrivateMessageEvent& message);
    void InitStep();
    void LanguageStep(int languageIndex);
    void ApplyWindowTexts(int languageIndex);
    // The profile buttons and the lighting follow the keyboard's active profile (`active`,
    // read from the keyboard); while the window's parts are not built only the lighting is
    // read, and they show it when built.
    void ShowActiveProfileInWindow(int active);
    // A profile switch while the window's parts are not built and nothing is unapplied:
    // the keyboard, the tray and other programs follow; the panes read it when built.
    int SwitchProfileInTray(int profile);
    void OnTrayProfileChosen(int profile);
    // When the record of an earlier write says the keyboard lacks part of it, asks whether
    // to finish it and does (one conversation each for the look and the write).
    void OfferToFinishAnUnfinishedWrite();
    // Reads the keyboard's key assignments and macros into the window's copy. With
    // `keepEdits` and something unapplied, the unapplied edits stay on top of what the
    // keyboard holds (an attach after a failed write, another program's change);
    // `byOtherProgram`: another program's mark led here, and when the keyboard then holds
    // something else than was loaded, the person is told that their edits were kept.
    void ReloadKeys(bool keepEdits, bool byOtherProgram = false);
    // Tells the person what an Apply could not do, or overwrote; true when it wrote.
    bool ReportApply(const ApplyReport& report);
    // The per-user folder changed: when another program left a new change mark, the keys,
    // the active profile and its lighting are read again (at once while the window shows,
    // else when it is shown next, so that a hidden window reads nothing).
    void OnProfileFolderChanged();
    void TakeUpOtherProgramsChange();
    // Re-reads the active profile after another program's change mark (also while hidden,
    // when the rest waits for the window to show), and tells when it differs.
    void NoteOtherProgramsProfile();
    void DisconnectionStep();
    void BankSwitchStep(bool bankB);
    void ShowPresenceIcon(int iconId);
    void ShowSpecialState(bool active);
    void CloseSubDialogs();

    // ---- Commands.
    void OnCommand(int controlId);
    void OpenLink(const QString& address);
    void SayNothingOpened(const std::string& what);
    void ShowBusy(bool shown);
    void OnLightingRereadTimer();
    void OnPreviewTimer();
    // The preview ticks only while someone can see it: the window shown (not minimised)
    // and the lighting view on. Otherwise no timer runs.
    void UpdatePreviewTimer();
    void ReleaseWhileHidden();

    MainWindowContext context_;
    CQtTranslations qtTranslations_;
    std::unique_ptr<CUserPrompt> interfacePrompt_;
    CEditSession session_;
    CKeyboardLayout keyboardLayout_;
    // Made with the window and kept until the device link and the presence handling, which
    // call it, are gone.
    std::unique_ptr<CKeyboardPresence> keyboardPresence_;
    std::unique_ptr<CDevPipeBinding> binding_;
    std::unique_ptr<CDeviceLink> link_;
    std::unique_ptr<CCommandSet> commands_;
    std::unique_ptr<CPresenceHandling> presence_;
    std::unique_ptr<CWriteRecord> writeRecord_; // the use cases' journal; outlives them
    std::unique_ptr<CKeyboardUseCases> useCases_;
    std::unique_ptr<CLightingController> lightingController_; // outlives the panel
    CLightingPane* lighting_ = nullptr;                       // child of the window
    std::unique_ptr<CNamedEvents> namedEvents_;
    std::unique_ptr<CAboutBox> aboutBox_;
    std::unique_ptr<CUserDialogs> qtDialogs_;
    std::unique_ptr<CPopupMenus> qtMenus_;
    ProfilePlaces places_;
    WindowState windowState_;

    MainPictures pictures_;
    CImageButtonSet commandButtons_;
    CKeyboardPane* keyboard_ = nullptr;                 // child of the window
    CProfileBar* profileBar_ = nullptr;                 // child of the window
    CBusyIndicator* busyIndicator_ = nullptr;           // child of the window
    CTrayIcon* trayIcon_ = nullptr;                     // child of the window
    Tesselix_DlgComposite* assignmentDialog_ = nullptr; // child of the window, once made
    QFileSystemWatcher changeWatcher_;
    std::optional<KeyboardChangeMark> lastChangeMark_;
    bool readProfileWhileHidden_ = false;
    bool rereadWhenShown_ = false;
    bool takingUpChange_ = false;
    bool keyboardAttached_ = false;
    QTimer lightingRereadTimer_;
    QTimer previewTimer_;

    std::atomic<bool> shuttingDown_{false};
    bool started_ = false;
    bool startedWell_ = false;
    // The keyboard's macro-key bank as last reported, for key buttons built later.
    bool bankB_ = false;
    // Added to the window's menu, which the profile bar holds, once it is built.
    std::vector<CMenuCommandSource*> menuSources_;
    int hideOnPaintCount_ = 2;
    QString linkAddress_;
    std::vector<QPointer<QDialog>> closedWhenKeyboardLeaves_;
    CLanguageMenu languageMenu_{[this](int languageIndex) { UseLanguage(languageIndex); }};
    // Attached to session_ while it lives, so it goes first.
    std::unique_ptr<CEditHistoryActions> historyActions_;
};

} // namespace tesselix
