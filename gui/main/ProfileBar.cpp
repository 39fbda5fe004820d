/*
 * Turns clicks on the bar into profile switches, resets, backups and restores, and reports the
 * results to the window by signals. A click on a profile button goes through SwitchProfile, which
 * settles unapplied edits before the keyboard changes over; its 1 or 0 tells the handler whether
 * to mark the new button or bring the lighting back. A question or file dialog may return while
 * the program is ending, so handlers test ProgramEnding() before they go on to further work.
 * Saving and loading profile files happens under ConfigurationLock, which is released before the
 * result is shown.
 */
#include "gui/main/ProfileBar.h"

#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileList.h"
#include "core/profiles/ProfileValues.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/profiles/ProfileFileQuestions.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/ProgramEnd.h"
#include "gui/widgets/ProposedFile.h"
#include "gui/widgets/QtStrings.h"

#include <QCursor>
#include <mutex>

namespace tesselix {
namespace {

// The file dialogs of backup and restore propose every profile file of the folder.
constexpr const char* kAnyProfileFile = "*.tpx";

} // namespace

CProfileBar::CProfileBar(CBaseDialog& window, const MainPictures& pictures, Context context)
    : CMainPane(window, pictures), context_(std::move(context)) {
    setObjectName(QStringLiteral("ProfileBar"));
    Buttons().AddFromTable({kProfileManagerId, kFirstProfileButtonId, kFirstProfileButtonId + 1,
                            kFirstProfileButtonId + 2, kDefaultId, kBackupMenuId});
    // Must follow AddFromTable: the connections are made by walking the buttons that exist now, so
    // one added later would not react to clicks.
    ConnectButtons();
}

CProfileBar::~CProfileBar() = default;

// A closed manager counts as none although manager_ still points to the hidden dialog, so callers
// need only test for null before using it.
CTesselix_DlgProfile* CProfileBar::ProfileManager() const {
    return manager_ != nullptr && manager_->isVisible() ? manager_ : nullptr;
}

void CProfileBar::ConnectButtons() {
    for (const auto& [controlId, button] : Buttons().All()) {
        connect(button, &QAbstractButton::clicked, this, [this, id = controlId] {
            if (id == kProfileManagerId) {
                OpenProfileManager();
            } else if (id == kDefaultId) {
                OnDefaultButton();
            } else if (id == kBackupMenuId) {
                OnBackupMenu();
            } else {
                // The remaining ids are the three consecutive profile buttons, so 1137 - 1135
                // gives profile 2.
                OnProfileButton(id - kFirstProfileButtonId);
            }
        });
    }
}

// Leaves out the profile manager button: its caption and tooltip contain the profile's name and
// are set by RefreshProfileLabel.
void CProfileBar::ApplyTexts(int languageIndex) {
    const char* const captions[] = {"PROFILE_1", "PROFILE_2", "PROFILE_3"};
    for (int p = 0; p < kProfileCount; ++p) {
        Buttons().SetCaption(kFirstProfileButtonId + p, Q(Text(captions[p], languageIndex)));
        Buttons().SetToolTip(kFirstProfileButtonId + p,
                             Q(Text("MAIN_PROFILE_PROMPT", languageIndex)));
    }
    Buttons().SetCaption(kDefaultId, Q(Text("PROFILE_DEFAULT", languageIndex)));
    Buttons().SetToolTip(kDefaultId, Q(Text("MAIN_RESET_PROMPT", languageIndex)));
    Buttons().SetToolTip(kBackupMenuId, Q(Text("MAIN_MENU_PROMPT", languageIndex)));
}

int CProfileBar::ActiveProfile() const {
    return context_.activeProfile.ActiveProfile();
}

void CProfileBar::RefreshProfileLabel() {
    const int active = ActiveProfile();
    const std::string name = active >= 0 && active < kProfileCount
                                 ? ProfileDisplayName(CachePath(context_.places, active))
                                 : Text("DEFAULT_PROFILE_NAME");
    Buttons().SetCaption(kProfileManagerId, Q(name));
    // The name sits beside the button's icon and its drop-down arrow.
    if (CPngButton* button = Button(kProfileManagerId)) {
        ButtonTextStyle style = button->TextStyle();
        style.margins = QMargins(34, 0, 28, 0);
        style.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        button->SetTextStyle(style);
    }
    Buttons().SetToolTip(kProfileManagerId, Q(Text("PROFILE_TIP") + name));
}

// An index that matches no button, such as -1, leaves all of them unmarked.
void CProfileBar::CheckProfileButton(int profile) {
    for (int p = 0; p < kProfileCount; ++p) {
        if (CPngButton* button = Button(kFirstProfileButtonId + p)) {
            button->SetMarked(p == profile);
        }
    }
}

// ---------------------------------------------------------------- switching

bool CProfileBar::ManagerUnapplied() const {
    return ProfileManager() != nullptr && ProfileManager()->IsApplyEnabled();
}

// An answer that arrives while the program is ending counts as unsettled, so SwitchProfile stops
// before it asks for the switch.
bool CProfileBar::SettleUnappliedChanges() {
    return context_.session.SettleBeforeSwitch(ManagerUnapplied()) == SwitchOutcome::Settled &&
           !ProgramEnding();
}

int CProfileBar::SwitchProfile(int profile) {
    if (profile >= kProfileCount) {
        profile = 0;
    }
    if (ProgramEnding()) {
        return 0;
    }
    if (context_.window.assignmentDialogsOpen > 0) {
        context_.prompt.Ask(Text("PROFILE_SEELCT_PROMPT2"), PromptButtons::Ok, PromptIcon::Warning);
        return 0;
    }
    // Taken before settling, which may clear what it asks about; the value is needed again after
    // the switch, where the open manager is told of the new profile only if nothing had to be
    // settled.
    const bool settling = context_.session.Unapplied() || ManagerUnapplied();
    if (settling && !SettleUnappliedChanges()) {
        return 0;
    }
    const int result = context_.useCases.SwitchProfile(profile);
    if (result != kResultSuccess) {
        // The keys, the label and the lighting stay on the profile the keyboard runs.
        StayOnKeyboardsProfile();
        // Profiles count from 0 in the code and from 1 in the message: index 2 is reported as 3.
        context_.prompt.Ask(
            FormatText(Text("PROFILE_SWITCH_FAILED"), {profile + 1, DeviceResultText(result)}),
            PromptButtons::Ok, PromptIcon::Warning);
        return 0;
    }
    if (!settling) {
        if (CTesselix_DlgProfile* manager = ProfileManager()) {
            manager->ShowSwitchedTo(profile);
        }
    }
    // The profile button is not marked here; OnProfileButton does that itself once it gets the 1.
    emit keysChanged();
    RefreshProfileLabel();
    return 1;
}

void CProfileBar::StayOnKeyboardsProfile() {
    // Asks through the device commands instead of ActiveProfile(); a negative or out-of-range
    // answer leaves the buttons, the label and the lighting as they are.
    const int active = context_.device.GetActiveProfile();
    if (active < 0 || active >= kProfileCount) {
        return;
    }
    CheckProfileButton(active);
    emit stayedOnProfile(active);
    RefreshProfileLabel();
}

// ---------------------------------------------------------------- buttons

void CProfileBar::OnProfileButton(int profile) {
    if (profile < 0 || profile >= kProfileCount) {
        return;
    }
    // Sent before the comparison below, so a click on the profile that already runs still brings
    // up its lighting.
    emit lightingOfProfileWanted(profile);
    if (ActiveProfile() == profile) {
        return;
    }
    if (SwitchProfile(profile) == 0) {
        // The person stayed (or the write failed): the panel edits the profile that runs.
        const int active = ActiveProfile();
        // The first signal has already moved the lighting panel: with profile 0 running and a
        // refused click on 2, this second one takes it from 2 back to 0.
        if (!ProgramEnding() && active >= 0 && active < kProfileCount) {
            emit lightingOfProfileWanted(active);
        }
        return;
    }
    CheckProfileButton(profile);
    emit switchedByButton(profile);
}

void CProfileBar::OnDefaultButton() {
    if (context_.prompt.Ask(Text("MAIN_PROMPT_DEFAULT"), PromptButtons::YesNoDefaultNo,
                            PromptIcon::Question) != PromptAnswer::Yes ||
        ProgramEnding()) {
        return;
    }
    // The order matters: the first signal clears the assignments in the window, the second writes
    // the result to the keyboard.
    emit clearAllRequested();
    emit applyRequested();
}

void CProfileBar::OnBackupMenu() {
    std::vector<MenuCommand> commands{{kRestoreCommand, Q(Text("MENU_1"))},
                                      {kBackupCommand, Q(Text("MENU_2"))}};
    for (const CMenuCommandSource* source : extraMenuCommands_) {
        for (MenuCommand& command : source->MenuCommands()) {
            commands.push_back(std::move(command));
        }
    }
    const auto chosen = context_.menus.Choose(commands, QCursor::pos());
    if (ProgramEnding()) {
        return;
    }
    // The bar's own numbers are tested first, so an extra command numbered 32776 or 32777 would
    // never reach its source.
    if (chosen == kRestoreCommand) {
        Restore();
    } else if (chosen == kBackupCommand) {
        Backup();
    } else if (chosen) {
        for (CMenuCommandSource* source : extraMenuCommands_) {
            if (source->RunMenuCommand(*chosen)) {
                break;
            }
        }
    }
}

void CProfileBar::Backup() {
    const auto chosen = context_.dialogs.AskSaveFile(ProfileFileQuestion(
        QString(), ProposedDatedFile(QStringLiteral("Tesselix"), QStringLiteral("tpx"))));
    if (!chosen || ProgramEnding()) {
        return;
    }
    const std::filesystem::path path = PathOf(*chosen);
    bool saved = false;
    {
        // Held only for the saving, so that the message below does not keep other users of the
        // configuration waiting for an answer.
        std::lock_guard lock(ConfigurationLock());
        saved = SaveProfileFile(context_.configuration, path, false);
    }
    // The person learns where the file went, or that it did not.
    context_.prompt.Ask(FormatText(Text(saved ? "BACKUP_SAVED" : "BACKUP_FAILED"), {path.string()}),
                        PromptButtons::Ok, saved ? PromptIcon::Information : PromptIcon::Warning);
}

void CProfileBar::Restore() {
    const auto chosen = context_.dialogs.AskOpenFile(
        ProfileFileQuestion(QString(), context_.places.profileFolder / kAnyProfileFile));
    if (!chosen || ProgramEnding()) {
        return;
    }
    const std::filesystem::path path = PathOf(*chosen);
    // Loading installs the file only when all of it decodes, so a file that passes the
    // header check but not the decoding leaves the loaded image untouched as well.
    bool loaded = false;
    // Filled by the loading only; after a failed validation it is still empty when
    // RestoreFailureMessage gets it.
    std::vector<std::string> valueProblems;
    // The validator may ask (a format error), so the program may be ending when it returns.
    if (ValidateProfileFile(path, context_.prompt) == kProfileFileValid && !ProgramEnding()) {
        // One lock covers loading and cache, so the active profile's cache file is written from
        // the very configuration just loaded.
        std::lock_guard lock(ConfigurationLock());
        loaded = LoadProfileFile(context_.configuration, path, &valueProblems);
        if (loaded) {
            SaveActiveCache(context_.configuration, context_.places, ActiveProfile(), false);
        }
    }
    if (ProgramEnding()) {
        return;
    }
    if (!loaded) {
        context_.prompt.Ask(RestoreFailureMessage(valueProblems), PromptButtons::Ok,
                            PromptIcon::Warning);
        return;
    }
    emit keysChanged();
    // Every profile's keys and the macros, written as any Apply writes them; what does not
    // reach the keyboard stays unapplied, all three profiles, so that Apply can write it.
    // A failed write tells the person why, and the restore stays to be applied, also over
    // a re-attach.
    context_.session.Replaced();
    context_.session.Apply();
}

void CProfileBar::OpenProfileManager() {
    if (ProfileManager() != nullptr || ProgramEnding()) {
        return;
    }
    if (manager_ == nullptr) {
        MakeProfileManager();
    }
    manager_->open();
}

void CProfileBar::MakeProfileManager() {
    CTesselix_DlgProfile::Context managerContext{
        .places = context_.places,
        .settings = context_.settings,
        .dialogs = context_.dialogs,
        .activeProfile = context_.activeProfile,
        .session = context_.session,
    };
    // Modal to the window, without a local event loop of its own; closing only hides it.
    manager_ = new CTesselix_DlgProfile(&Window(), context_.managerSkin,
                                        std::move(managerContext)); // owned by the window
    // Sent before OpenProfileManager shows the dialog, so the window's connections exist before
    // its Apply can be pressed.
    emit profileManagerMade(manager_);
}

// Goes straight to the use case, without the question that SwitchProfile asks.
void CProfileBar::SwitchAsTheManagerChose(int checkedProfile) {
    if (checkedProfile >= 0) {
        const int result = context_.useCases.SwitchProfile(checkedProfile);
        if (result != kResultSuccess) {
            context_.prompt.Ask(FormatText(Text("PROFILE_SWITCH_FAILED"),
                                           {checkedProfile + 1, DeviceResultText(result)}),
                                PromptButtons::Ok, PromptIcon::Warning);
        }
    }
    // Also sent after a failed switch and for -1, so the window takes up whichever profile is
    // active in each case.
    emit keyboardSwitchedByManager();
}

} // namespace tesselix
