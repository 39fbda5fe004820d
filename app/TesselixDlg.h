#pragma once

#include "app/AppPaths.h"
#include "app/AppShared.h"
#include "app/LightingPane.h"
#include "app/PrivateMessages.h"
#include "app/Settings.h"
#include "app/UserPrompt.h"
#include "device/CommandSet.h"
#include "device/DevPipeBinding.h"
#include "device/DeviceLink.h"
#include "device/PresenceHandling.h"
#include "keys/AssignmentWriter.h"
#include "keys/Configuration.h"
#include "keys/KeyCatalogue.h"
#include "lighting/LightingHost.h"
#include "platform/NamedEvents.h"
#include "platform/Shell.h"
#include "profiles/ProfileFolder.h"
#include "ui/BaseDialog.h"
#include "ui/PngButton.h"
#include "ui/SkinLayouts.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tesselix {

class CAboutBox;
class CTrayIcon;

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
};

// The main window: the keyboard picture with its key buttons, the profile and command
// buttons, the lighting; the hub that the device link, the presence handling and a second
// program start talk to. It lives mostly hidden; see the notification-area icon.
class CTesselixDlg final : public CBaseDialog,
                           public CPresenceListener,
                           public CDeviceEventSink,
                           public CLightingHost {
    Q_OBJECT

public:
    // Timers of the window.
    static constexpr int kBusyTimerId = 1050;
    static constexpr int kLightingRereadTimerId = 1051;
    static constexpr int kPreviewTimerId = 1052;
    static constexpr int kBusyFrameCount = 10;

    explicit CTesselixDlg(MainWindowContext context);
    ~CTesselixDlg() override;

    // Opens the key assignment dialog for a key index; `macroEditor` when it comes from the
    // macro editor button. Installed by the assignment dialog once it exists; until then a
    // click on a key changes nothing.
    using AssignmentOpener = std::function<void(int keyIndex, bool macroEditor)>;
    void SetAssignmentOpener(AssignmentOpener opener) { openAssignment_ = std::move(opener); }

    // ---- Commands.
    void Apply();
    void ShowStep();
    std::string NoKeyboardText() const;
    void ToggleFlip();
    void ToggleColourSelection();
    void OpenAboutBox();
    void OpenHelp();
    // Ends the program: hides the window, closes everything it opened, frees the
    // configuration and lets the application's event loop end.
    void Shutdown();

    // ---- Key buttons.
    // 0 when handled, -1 for a control id of neither key table.
    int OnKeyButton(int controlId);
    void RefreshAllKeyButtons() override;
    void RefreshKeyButtonLabels();
    void ResetKeyButtonLabel(int keyIndex);
    void ClearAllAssignments();
    void ShowSelectionMarks(bool enabled);
    void RefreshGButtonLooks();

    // ---- Profiles.
    void RefreshProfileLabel();
    // Until the profile buttons come with their question about unsaved key assignments, a
    // switch is refused (0) while assignments are unapplied, so that none are lost.
    int SwitchProfile(int profile) override;

    // ---- State.
    CPngButton* Button(int controlId) const;
    // The tooltip text a button shows when the pointer rests on it.
    QString ToolTipTextOf(int controlId) const;
    bool IsInitialised() const { return initialised_.load(); }
    bool ConfigurationChanged() const { return configurationChanged_; }
    // Enables or disables Apply, which is what marks assignments as unapplied.
    void SetConfigurationChanged(bool changed);
    GKeyBank Bank() const { return bank_; }
    int FlipState() const;
    CTrayIcon* TrayIcon() const { return trayIcon_; }
    CAboutBox* AboutBox() const { return aboutBox_.get(); }
    CLightingPane* Lighting() const { return lighting_.get(); }
    CDeviceCommands* Device() const { return commands_.get(); }
    CPresenceHandling* Presence() const { return presence_.get(); }
    const CKeyboardLayout& KeyboardLayout() const { return keyboardLayout_; }
    QLabel* BusyIndicator() const { return busyIndicator_; }
    // How often the busy indicator was shown since construction.
    int BusyIndicatorShows() const { return busyShows_; }
    const ProfilePlaces& Places() const { return places_; }

signals:
    // Shutdown has finished; the application ends its event loop.
    void shutdownFinished();

public slots:
    // OK and Cancel (and the window system's close) only hide the window.
    void accept() override;
    void reject() override;

protected:
    bool OnInitDialog() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // ---- CPresenceListener, on a presence thread.
    bool IsMainWindowInitialised() override;
    void OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) override;
    void OnKeyboardAttached() override;
    void OnLastKeyboardGone() override;
    void HideMainWindow() override;
    void ShowPresenceIcon(int iconId) override;
    void PostOpen() override;

    // ---- CDeviceEventSink, on a library thread.
    void OnKeyboardCount(int count) override;
    void OnMacroBankSwitched(bool bankB) override;
    void OnKeyboardLightingChanged() override;
    void OnSpecialState(bool active) override;

    // Runs `call` on the interface thread and waits for it; nothing once shutting down.
    void SendAndWait(const std::function<void()>& call);
    void SendMessageAndWait(PrivateMessage message, std::uint32_t tag, std::intptr_t parameter = 0);

    // ---- Initialisation, in the order it runs.
    bool StartDeviceLink();
    bool LoadStatePictures();
    void CreateControls();
    void CreateImageButtons();
    void CreateKeyButtons();
    void CreateBusyIndicator();
    void ConnectCommands();
    void CreateTrayIcon();
    void PreparePerUserPaths();
    void CreateLighting();

    CPngButton* AddImageButton(std::string_view key, int controlId, const MainFaces& faces);
    void SetCaption(int controlId, const QString& text);
    void SetToolTip(int controlId, const QString& text);

    // ---- Private messages.
    void HandlePrivateMessage(const CPrivateMessageEvent& message);
    void InitStep();
    void LanguageStep(int languageIndex);
    void KeyboardAttachStep();
    void DisconnectionStep();
    void BankSwitchStep(bool bankB);
    void CloseSubDialogs();

    // ---- Commands.
    void OnCommand(int controlId);
    void OpenLink(const QString& address);
    void ApplyFlipState();
    void CaptionSwitchButton();
    void ShowBusy(bool shown);
    void OnBusyTimer();
    void OnLightingRereadTimer();
    void OnPreviewTimer();
    void CheckProfileButton(int profile);

    // ---- Key buttons.
    KeyArea* ActiveArea();
    void LabelGButton(int position);
    void LabelKeyButton(int position);
    void SetButtonLabel(int controlId, const std::string& name, const KeyRecord& record);

    MainWindowContext context_;
    std::unique_ptr<CUserPrompt> interfacePrompt_;
    std::unique_ptr<CDevPipeBinding> binding_;
    std::unique_ptr<CDeviceLink> link_;
    std::unique_ptr<CCommandSet> commands_;
    std::unique_ptr<CPresenceHandling> presence_;
    std::atomic<CPresenceHandling*> presenceForCallbacks_{nullptr};
    CKeyboardLayout keyboardLayout_;
    std::unique_ptr<CAssignmentWriter> writer_;
    std::unique_ptr<CLightingPane> lighting_;
    std::unique_ptr<CNamedEvents> namedEvents_;
    std::unique_ptr<CAboutBox> aboutBox_;
    ProfilePlaces places_;

    SkinSurface pictures_[4];
    SkinSurface colourOff_;
    SkinSurface colourOn_;
    SkinSurface arrowPicture_;
    std::map<int, CPngButton*> buttons_; // owned by the window
    QLabel* busyIndicator_ = nullptr;
    std::array<QPixmap, kBusyFrameCount> busyFrames_;
    int busyFrame_ = 0;
    int busyShows_ = 0;
    CTrayIcon* trayIcon_ = nullptr; // child of the window
    QTimer busyTimer_;
    QTimer lightingRereadTimer_;
    QTimer previewTimer_;

    std::atomic<bool> initialised_{false};
    std::atomic<bool> shuttingDown_{false};
    bool configurationChanged_ = false;
    int hideOnPaintCount_ = 2;
    GKeyBank bank_ = GKeyBank::A;
    QString linkAddress_;
    AssignmentOpener openAssignment_;
};

} // namespace tesselix
