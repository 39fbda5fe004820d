#pragma once

#include "core/base/AppPaths.h"
#include "core/base/AppShared.h"
#include "core/base/Settings.h"
#include "core/base/UserPrompt.h"
#include "core/device/ActiveProfileSource.h"
#include "core/edit/EditSession.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/Configuration.h"
#include "core/profiles/ProfileFolder.h"
#include "gui/main/MainPane.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/WindowState.h"

#include <QDialog>
#include <QPointer>
#include <string>
#include <vector>

namespace tesselix {

class CDeviceCommands;
class CPopupMenus;
class CTesselix_DlgProfile;
class CUserDialogs;

// The profile bar: the profile manager button with the active profile's name, the three
// profile buttons with the active one checked, the default button and the backup and
// restore menu button. It switches the keyboard's active profile (settling unapplied key
// assignments first), resets a profile to its defaults, backs up and restores every key
// assignment and macro as a profile file, and runs the profile manager.
class CProfileBar final : public CMainPane {
    Q_OBJECT

public:
    static constexpr int kProfileManagerId = 1005;
    static constexpr int kFirstProfileButtonId = 1135;
    static constexpr int kDefaultId = 1138;
    static constexpr int kBackupMenuId = 1139;
    static constexpr int kRestoreCommand = 32776;
    static constexpr int kBackupCommand = 32777;

    // What the bar works with; all of it outlives the bar. What the window does for it, the
    // bar asks for with its signals.
    struct Context {
        Configuration& configuration;
        AppShared& shared;
        // A switch is refused while a key assignment dialog is open.
        const WindowState& window;
        CSettingsStore& settings;
        CUserPrompt& prompt;
        CUserDialogs& dialogs;
        CPopupMenus& menus;
        const ProfilePlaces& places;
        SkinFile managerSkin;
        // The keyboard's commands: the bar switches its active profile.
        CDeviceCommands& device;
        CKeyboardUseCases& useCases;
        const CActiveProfileSource& activeProfile;
        // What is unapplied, the switch question, and Apply's writing.
        CEditSession& session;
    };

    CProfileBar(CBaseDialog& window, const MainPictures& pictures, Context context);
    ~CProfileBar() override;

    // Captions and tooltips in a language (an index of the language files).
    void ApplyTexts(int languageIndex);
    // The profile manager button shows the name of the active profile's cache file (or
    // DEFAULT_PROFILE_NAME while the active profile is unknown) and PROFILE_TIP before it
    // in its tooltip.
    void RefreshProfileLabel();
    // Checks the button of `profile` and unchecks the others.
    void CheckProfileButton(int profile);

    // Makes `profile` (3 or more counts as 0) the keyboard's active profile. Refused (0)
    // while a key assignment dialog is open or while the question about unapplied changes
    // is on screen. Unapplied changes are settled first by a question: Yes writes them (a
    // write that fails refuses the switch), No discards them by reading the active
    // profile's assignments from the keyboard again. 1 when switched; 0 also when the
    // program was asked to end during the question.
    int SwitchProfile(int profile);
    // After a failed switch: the buttons and the label show the profile that the keyboard
    // runs, and the lighting is asked to follow it (stayedOnProfile).
    void StayOnKeyboardsProfile();

    // ---- Handlers of the bar's buttons and menu commands.
    void OnProfileButton(int profile);
    void OnDefaultButton();
    void OnBackupMenu();
    void Backup();
    void Restore();
    void OpenProfileManager();
    // The profile manager's Apply: switches the keyboard to `checkedProfile` (none when -1),
    // says why when that fails, and then keyboardSwitchedByManager.
    void SwitchAsTheManagerChose(int checkedProfile);

    // Commands that the window adds to the menu button's menu after the bar's own, in the
    // order added.
    void AddExtraMenuCommands(CMenuCommandSource& commands) {
        extraMenuCommands_.push_back(&commands);
    }

    // The profile manager while it is open (modal to the window); null while it is closed.
    CTesselix_DlgProfile* ProfileManager() const;
    // While the question about unapplied changes is on screen.
    bool IsQuestionShown() const { return context_.session.QuestionShown(); }

signals:
    // The window's Apply (with its busy indicator), run to its end when the signal returns.
    void applyRequested();
    // The default button: the active profile's keys in the current bank lose their
    // assignments, and the lighting, while its view is on, its settings.
    void clearAllRequested();
    // The active profile's keys changed (a switch, a restore): the key buttons show them.
    void keysChanged();
    // A profile button switched the keyboard to `profile`.
    void switchedByButton(int profile);
    // A profile button was clicked: the lighting panel is to show `profile`'s lighting with
    // its user lighting and its lighting view, before and whatever the switch does.
    void lightingOfProfileWanted(int profile);
    // A switch failed and the keyboard stays on `profile`: the lighting panel is to show its
    // lighting unless it does already.
    void stayedOnProfile(int profile);
    // The profile manager switched the keyboard (or only rewrote its list): the window takes
    // up its active profile (assignments, profile button, lighting, label).
    void keyboardSwitchedByManager();
    // The profile manager was made, at its first opening, and is to be wired: its Apply to
    // SwitchAsTheManagerChose, and, as it works on the keyboard's configuration, it closes
    // when the last keyboard leaves.
    void profileManagerMade(CTesselix_DlgProfile* manager);

private:
    int ActiveProfile() const;
    // The profile manager is open with rows not applied.
    bool ManagerUnapplied() const;
    // The edit session's switch question (with the manager's rows); true when settled.
    bool SettleUnappliedChanges();
    void ConnectButtons();
    void MakeProfileManager();

    Context context_;
    std::vector<CMenuCommandSource*> extraMenuCommands_;
    // Made at its first opening and kept (a child of the window) until the window goes, so
    // that no event loop running inside one of its handlers can delete it.
    CTesselix_DlgProfile* manager_ = nullptr;
};

} // namespace tesselix
