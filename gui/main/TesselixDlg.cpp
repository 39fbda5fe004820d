#include "gui/main/TesselixDlg.h"

#include "core/base/FatalProblem.h"
#include "core/base/FileIo.h"
#include "core/base/Locks.h"
#include "core/lighting/LightingControlIds.h"
#include "core/lighting/LightingController.h"
#include "core/profiles/ProfileFile.h"
#include "core/profiles/ProfileList.h"
#include "core/profiles/ProfileSync.h"
#include "core/text/SkinLayouts.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/main/AboutBox.h"
#include "gui/main/AssignmentDialogHook.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/InterfacePrompt.h"
#include "gui/main/InterfaceWait.h"
#include "gui/main/KeyboardPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/profiles/TesselixDlgProfile.h"
#include "gui/tray/TrayIcon.h"
#include "gui/widgets/BusyIndicator.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/FocusOrder.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/ProgramEnd.h"
#include "gui/widgets/QtStrings.h"
#include "platform/Memory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolTip>
#include <array>
#include <mutex>

namespace tesselix {
namespace {

// Used when the skin names no link address.
constexpr const char* kDefaultLinkAddress = "https://tesselix.example/";

struct CommandLink {
    int controlId;
    const char* address;
};
constexpr CommandLink kMakerLinks[] = {
    {1219, "https://tesselix.example/"},
    {1220, "https://tesselix.example/community"},
    {1221, "https://tesselix.example/news"},
};

struct TextOfControl {
    int controlId;
    const char* textKey;
};
// Captions and tooltips that follow the language.
constexpr TextOfControl kLanguageCaptions[] = {
    {1007, "PROFILE_MACRO"},
    {1, "PROFILE_OK"},
    {2, "PROFILE_CANCLE"},
    {1006, "PROFILE_APPLY"},
};
constexpr TextOfControl kLanguageToolTips[] = {
    {1007, "MAIN_MACRO_PROMPT"}, {1219, "MAIN_SITE_PROMPT"}, {1220, "MAIN_COMMUNITY_PROMPT"},
    {1221, "MAIN_NEWS_PROMPT"},  {1122, "MAIN_HELP_PROMPT"}, {1123, "MAIN_MINIMIZE_PROMPT"},
    {1124, "MAIN_CLOSE_PROMPT"}, {1, "MAIN_OK_PROMPT"},      {2, "MAIN_CANCEL_PROMPT"},
};

constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kApplyId = 1006;
constexpr int kMacroEditorId = 1007;
constexpr int kLinkId = 1121;
constexpr int kHelpId = 1122;
constexpr int kMinimiseId = 1123;
constexpr int kCloseId = 1124;
constexpr int kVersionLabelId = 1134;
constexpr int kBusyIndicatorId = 1177;

} // namespace

CTesselixDlg::CTesselixDlg(MainWindowContext context)
    : CBaseDialog(nullptr, context.paths.mainSkin), context_(std::move(context)),
      interfacePrompt_(std::make_unique<CInterfacePrompt>(context_.prompt)),
      session_(*this, *interfacePrompt_),
      keyboardPresence_(std::make_unique<CKeyboardPresence>(keyboardLayout_)),
      commandButtons_(*this, *this, pictures_) {
    SetProgramEnding(false);
    // Children of the window, so that anyone can see which of its timers run.
    for (QTimer* timer : {&lightingRereadTimer_, &previewTimer_}) {
        timer->setParent(this);
    }
    // Off the task bar until the user opens the window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowIcon(DrawTrayPicture(TrayPicture::NoKeyboard));
    lightingRereadTimer_.setSingleShot(true);
    connect(&lightingRereadTimer_, &QTimer::timeout, this, &CTesselixDlg::OnLightingRereadTimer);
    previewTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, &CTesselixDlg::OnPreviewTimer);
}

// Everything is freed here, once no frame of the window is on the stack any more. The panes
// and dialogs (children of the window) go first, while everything they were handed is still
// there; none of them touches the keyboard on the way out. While this body waits below, the
// timers that would reach the keyboard are stopped and the keyboard's presence has ended.
CTesselixDlg::~CTesselixDlg() {
    qApp->removeEventFilter(this);
    shuttingDown_ = true;
    keyboardPresence_->End();
    previewTimer_.stop();
    lightingRereadTimer_.stop();
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    keyboard_ = nullptr;
    profileBar_ = nullptr;
    lighting_ = nullptr;
    busyIndicator_ = nullptr;
    assignmentDialog_ = nullptr;
    // The presence thread and the library may be waiting for this thread: let them finish
    // while this thread keeps delivering their calls (which now return at once).
    RunOffInterfaceThread([this] {
        presence_.reset();
        {
            std::lock_guard configurationLock(ConfigurationLock());
            context_.configuration.image.reset();
            context_.configuration.texts.Release();
            context_.configuration.macros.Release();
        }
        {
            std::lock_guard deviceLock(DeviceWriteLock());
            useCases_.reset();
        }
        commands_.reset();
        link_.reset();
    });
}

// ---------------------------------------------------------------- initialisation

bool CTesselixDlg::Start() {
    if (started_) {
        return startedWell_;
    }
    started_ = true;
    context_.shared.activeProfileCache = -1;
    // Before the device library: the emulated keyboard keeps its state in this folder by
    // default, and the folder is seeded only when made here.
    if (!PreparePerUserPaths() || !StartDeviceLink()) {
        return false;
    }
    {
        std::lock_guard lock(ConfigurationLock());
        CreateDefaultImage(context_.configuration);
    }
    lightingController_ = std::make_unique<CLightingController>(
        *commands_, *this,
        UserLightingPaths{context_.userFolder, context_.paths.userLightingPrefix});
    // Before the window's parts: what other programs change meanwhile is a step of its undo.
    historyActions_ =
        std::make_unique<CEditHistoryActions>(*this, session_, context_.configuration, [this] {
            return context_.shared.activeProfileCache.load();
        });
    // Wired from the start; it shows at the 'INIT' step.
    trayIcon_ = new CTrayIcon(this); // owned by the window
    ConnectParts();

    QCoreApplication::postEvent(this, new CPrivateMessageEvent(PrivateMessage::Init, kTagInit));
    const int languageIndex = CurrentLanguageIndex();
    CPrivateMessageEvent language(PrivateMessage::Language, kTagLanguage,
                                  languageIndex > 4 ? 0 : languageIndex);
    QCoreApplication::sendEvent(this, &language);
    startedWell_ = true;
    return true;
}

bool CTesselixDlg::OnInitDialog() {
    if (!Start() || !CBaseDialog::OnInitDialog()) {
        return false;
    }
    return BuildWindowParts();
}

void CTesselixDlg::EnsureWindowParts() {
    if (Start()) {
        InitialiseOnce();
    }
}

bool CTesselixDlg::BuildWindowParts() {
    if (!keyboardPresence_->WindowInitialised()) {
        // Shown before the 'INIT' step, which hides it for good: unseen while it sets up.
        setWindowOpacity(0);
    }
    if (!pictures_.Load(*this)) {
        return false;
    }
    linkAddress_ = Q(Layout().Link(kDefaultLinkAddress));
    CreateControls();
    ConnectWindowParts();
    ChainTabOrderByReading(*this, lighting_);
    keyboard_->MakeKeysOneTabStop();
    setWindowTitle(Q(Text("MAIN_CAPTION")));
    if (bankB_) {
        keyboard_->SetBank(true);
    }
    for (CMenuCommandSource* source : menuSources_) {
        profileBar_->AddExtraMenuCommands(*source);
    }
    qApp->installEventFilter(this);
    const int languageIndex = CurrentLanguageIndex();
    ApplyWindowTexts(languageIndex > 4 ? 0 : languageIndex);
    // What the keyboard said while the parts were not there.
    if (keyboardAttached_) {
        RefreshAllKeyButtons();
        const int active = ActiveProfile();
        if (active >= 0 && active < kProfileCount) {
            profileBar_->CheckProfileButton(active);
        }
        lighting_->Repaint();
    }
    RefreshProfileLabel();
    UpdatePreviewTimer();
    return true;
}

bool CTesselixDlg::StartDeviceLink() {
    DevPipeBindResult bound = context_.bindDevice ? context_.bindDevice() : DevPipeBindResult{};
    if (bound.failure != DevPipeBindFailure::None || bound.binding == nullptr) {
        EndProgramWithProblem(bound.failure != DevPipeBindFailure::None
                                  ? DescribeBindFailure(bound)
                                  : std::string("no device library was given"));
        return false;
    }
    binding_ = std::move(bound.binding);
    link_ = std::make_unique<CDeviceLink>(*binding_, *keyboardPresence_, context_.deviceTiming);
    link_->Start();
    commands_ = std::make_unique<CCommandSet>(*link_, context_.shared.activeProfileCache);
    writeRecord_ = std::make_unique<CWriteRecord>(places_);
    useCases_ = std::make_unique<CKeyboardUseCases>(context_.configuration, *commands_,
                                                    *interfacePrompt_, keyboardLayout_);
    useCases_->SetChangeMark(ChangeMarkPath(places_.profileFolder),
                             QCoreApplication::applicationPid());
    useCases_->SetWriteJournal(writeRecord_.get());
    // Its calls reach the window through the interface thread's event loop, so none is
    // handled before ConnectParts has run.
    presence_ = std::make_unique<CPresenceHandling>(*commands_, context_.shared, *keyboardPresence_,
                                                    *interfacePrompt_);
    keyboardPresence_->HandCountsTo(*presence_);
    const int count = link_->CountKeyboards();
    presence_->StartPresenceHandling(count);
    if (count == 0) {
        context_.shared.firstConnectionHandled = true;
    }
    return true;
}

void CTesselixDlg::CreateControls() {
    keyboard_ =
        new CKeyboardPane(*this, pictures_, // owned by the window
                          {context_.configuration, context_.shared, context_.settings, *this});
    CreateLighting();
    CreateProfileBar();
    CreateCommandButtons();
    CreateBusyIndicator();
    lighting_->raise();
    commandButtons_.SetToolTip(kApplyId, historyActions_->ApplyText());
    if (CPngButton* apply = Button(kApplyId)) {
        apply->setEnabled(session_.Unapplied());
    }
}

void CTesselixDlg::CreateCommandButtons() {
    commandButtons_.AddFromTable({kLinkId, kMacroEditorId, kOkId, kCancelId, kHelpId, kCloseId,
                                  kMinimiseId, kApplyId, kVersionLabelId});
    for (const auto& link : kMakerLinks) {
        const auto found = std::find_if(
            std::begin(kMainPlacedControls), std::end(kMainPlacedControls),
            [&](const SkinPlacedControl& control) { return control.controlId == link.controlId; });
        if (found != std::end(kMainPlacedControls)) {
            commandButtons_.Add(found->key, link.controlId, main_faces::kLink);
        }
    }
    commandButtons_.SetToolTip(kLinkId, linkAddress_);
    if (CPngButton* version = Button(kVersionLabelId)) {
        version->setText(QString());
        version->setEnabled(false);
    }
}

void CTesselixDlg::CreateBusyIndicator() {
    busyIndicator_ = new CBusyIndicator(this); // owned by the window
    busyIndicator_->setObjectName(ControlName(kBusyIndicatorId));
    PlaceControl(*busyIndicator_, "CONTROL_JDTStatic");
    busyIndicator_->DrawFrames();
}

void CTesselixDlg::ConnectParts() {
    lastChangeMark_ = ReadChangeMark(ChangeMarkPath(places_.profileFolder));
    changeWatcher_.addPath(QString::fromStdString(places_.profileFolder.string()));
    connect(&changeWatcher_, &QFileSystemWatcher::directoryChanged, this,
            &CTesselixDlg::OnProfileFolderChanged);
    // The keyboard's presence: the blocking signals return to the presence thread once
    // handled here.
    const CKeyboardPresence* keyboard = keyboardPresence_.get();
    connect(keyboard, &CKeyboardPresence::keyboardAttached, this,
            [this] { TakeUpActiveProfile(ProfileTakeUp::Attach); });
    connect(keyboard, &CKeyboardPresence::lastKeyboardGone, this, &CTesselixDlg::DisconnectionStep);
    connect(keyboard, &CKeyboardPresence::hideRequested, this, &QWidget::hide);
    connect(keyboard, &CKeyboardPresence::presenceIconChanged, this,
            &CTesselixDlg::ShowPresenceIcon);
    connect(keyboard, &CKeyboardPresence::openRequested, this, &CTesselixDlg::ShowStep);
    connect(keyboard, &CKeyboardPresence::macroBankSwitched, this, &CTesselixDlg::BankSwitchStep);
    connect(keyboard, &CKeyboardPresence::keyboardLightingChanged, this,
            [this] { lightingRereadTimer_.start(0); });
    connect(keyboard, &CKeyboardPresence::specialStateChanged, this,
            &CTesselixDlg::ShowSpecialState);

    // The edit session: Apply is enabled exactly while something is unapplied.
    session_.SetListener([this](bool unapplied) {
        if (CPngButton* apply = Button(kApplyId)) {
            // Greyed out, Apply lets go of the focus rather than handing it on along the Tab
            // order (to the lighting panel's text boxes, which would take Ctrl+Z as their own).
            if (!unapplied && apply->hasFocus()) {
                apply->clearFocus();
            }
            apply->setEnabled(unapplied);
        }
    });
    lightingController_->SetEditRecorder([this](std::shared_ptr<CWrittenEdit> edit) {
        session_.RecordWrittenEdit(std::move(edit));
        emit scriptStateChanged(false, false);
    });

    // The edit history; what its steps repaint in the panes is wired with them.
    connect(historyActions_.get(), &CEditHistoryActions::copyRestored, this,
            [this] { emit scriptStateChanged(false, false); });
    connect(historyActions_.get(), &CEditHistoryActions::applyTextChanged, this,
            [this](const QString& text) { commandButtons_.SetToolTip(kApplyId, text); });
    connect(historyActions_.get(), &CEditHistoryActions::stepsDropped, this,
            [this](const QString& notice) {
                CPngButton* apply = Button(kApplyId);
                if (apply != nullptr && isVisible()) {
                    QToolTip::showText(apply->mapToGlobal(apply->rect().center()), notice, apply);
                }
            });

    // The notification-area icon.
    connect(trayIcon_, &CTrayIcon::openRequested, this, &CTesselixDlg::ShowStep);
    connect(trayIcon_, &CTrayIcon::aboutRequested, this, &CTesselixDlg::OpenAboutBox);
    connect(trayIcon_, &CTrayIcon::exitRequested, this, &CTesselixDlg::ExitAfterAsking);
    connect(trayIcon_, &CTrayIcon::languageChosen, this, &CTesselixDlg::UseLanguage);
    // As the profile button would: the question about unapplied edits, the lighting.
    connect(trayIcon_, &CTrayIcon::profileChosen, this, &CTesselixDlg::OnTrayProfileChosen);
}

void CTesselixDlg::ConnectWindowParts() {
    // The panes.
    connect(keyboard_, &CKeyboardPane::keyButtonClicked, this,
            [this](int controlId) { OnKeyButton(controlId); });
    connect(keyboard_, &CKeyboardPane::bankSwitchClicked, this, [this] {
        if (link_ != nullptr) {
            link_->SwitchBank();
        }
    });
    connect(lighting_, &CLightingPane::lightingViewChanged, this,
            &CTesselixDlg::UpdatePreviewTimer);
    connect(profileBar_, &CProfileBar::applyRequested, this, &CTesselixDlg::Apply);
    connect(profileBar_, &CProfileBar::clearAllRequested, this, [this] {
        ClearAllAssignments();
        lighting_->ResetToDefaults();
    });
    connect(profileBar_, &CProfileBar::keysChanged, this, [this] {
        std::lock_guard lock(ConfigurationLock());
        RefreshAllKeyButtons();
        ShowActiveProfileInTray();
    });
    connect(profileBar_, &CProfileBar::switchedByButton, keyboard_,
            &CKeyboardPane::EndColourSelection);
    connect(profileBar_, &CProfileBar::lightingOfProfileWanted, lighting_,
            &CLightingPane::ShowProfile);
    connect(profileBar_, &CProfileBar::stayedOnProfile, lighting_, &CLightingPane::FollowProfile);
    connect(profileBar_, &CProfileBar::keyboardSwitchedByManager, this,
            [this] { TakeUpActiveProfile(ProfileTakeUp::Switch); });
    connect(profileBar_, &CProfileBar::profileManagerMade, this,
            [this](CTesselix_DlgProfile* manager) {
                connect(manager, &CTesselix_DlgProfile::applied, profileBar_,
                        &CProfileBar::SwitchAsTheManagerChose);
                CloseWhenKeyboardLeaves(manager);
            });
    connect(profileBar_, &CProfileBar::switchedByButton, this,
            &CTesselixDlg::profileSwitchedByButton);
    connect(profileBar_, &CProfileBar::keyboardSwitchedByManager, this,
            &CTesselixDlg::profileSwitchedByManager);

    // The edit history: its steps repaint the panes, and its menu commands join the
    // window's menu with the language's.
    connect(historyActions_.get(), &CEditHistoryActions::copyRestored, keyboard_,
            &CKeyboardPane::RefreshKeyButtonLabels);
    connect(historyActions_.get(), &CEditHistoryActions::copyRestored, lighting_,
            &CLightingPane::Repaint);
    profileBar_->AddExtraMenuCommands(*historyActions_);
    profileBar_->AddExtraMenuCommands(languageMenu_);

    // The key assignment dialog, wired as it is made.
    const auto makeAssignmentDialog = [this] {
        assignmentDialog_ = MakeAssignmentDialog(
            *this, {context_.configuration, context_.shared, windowState_, context_.shell,
                    context_.settings, context_.prompt, context_.paths});
        connect(assignmentDialog_, &Tesselix_DlgComposite::recordWritten, this,
                &CTesselixDlg::ShowKeyAssignments);
        // It works on the keyboard's configuration, so it goes when the keyboard does.
        CloseWhenKeyboardLeaves(assignmentDialog_);
    };
    const AssignmentDialogUse use = context_.assignmentDialog;
    if (use == AssignmentDialogUse::MadeAtStart ||
        use == AssignmentDialogUse::MadeAtStartReturningWhenShown) {
        makeAssignmentDialog();
    }
    if (use != AssignmentDialogUse::None) {
        connect(this, &CTesselixDlg::assignmentRequested, this,
                [this, use, makeAssignmentDialog](int keyIndex, bool macroEditor) {
                    if (assignmentDialog_ == nullptr) {
                        makeAssignmentDialog();
                    }
                    OpenAssignmentDialog(*this, *assignmentDialog_, keyIndex, macroEditor,
                                         use != AssignmentDialogUse::MadeAtStartReturningWhenShown);
                });
    }

    // The window's own commands.
    for (const auto& [controlId, button] : commandButtons_.All()) {
        connect(button, &QAbstractButton::clicked, this, [this, id = controlId] { OnCommand(id); });
    }
}

bool CTesselixDlg::PreparePerUserPaths() {
    places_ = {context_.userFolder, context_.paths.mainSkin.folder};
    const std::optional<std::string> problem = PrepareProfileFolder(places_);
    if (problem) {
        EndProgramWithProblem(*problem);
    }
    return !problem;
}

void CTesselixDlg::CreateLighting() {
    lighting_ = new CLightingPane(
        *this, pictures_, *lightingController_, // owned by the window
        [this](int controlId) { return Button(controlId); }, Dialogs());
}

CUserDialogs& CTesselixDlg::Dialogs() {
    if (context_.dialogs != nullptr) {
        return *context_.dialogs;
    }
    if (qtDialogs_ == nullptr) {
        qtDialogs_ = std::make_unique<CQtUserDialogs>(this);
    }
    return *qtDialogs_;
}

CPopupMenus& CTesselixDlg::Menus() {
    if (context_.menus != nullptr) {
        return *context_.menus;
    }
    if (qtMenus_ == nullptr) {
        qtMenus_ = std::make_unique<CQtPopupMenus>();
    }
    return *qtMenus_;
}

void CTesselixDlg::CreateProfileBar() {
    CProfileBar::Context bar{
        .configuration = context_.configuration,
        .shared = context_.shared,
        .window = windowState_,
        .settings = context_.settings,
        .prompt = *interfacePrompt_,
        .dialogs = Dialogs(),
        .menus = Menus(),
        .places = places_,
        .managerSkin = context_.paths.profileSkin,
        .device = *commands_,
        .useCases = *useCases_,
        .activeProfile = *this,
        .session = session_,
    };
    profileBar_ = new CProfileBar(*this, pictures_, std::move(bar)); // owned by the window
}

void CTesselixDlg::CreateTrayIcon() {
    trayIcon_->Create();
}

CPngButton* CTesselixDlg::Button(int controlId) const {
    if (CPngButton* own = commandButtons_.Find(controlId)) {
        return own;
    }
    const CMainPane* panes[] = {keyboard_, profileBar_, lighting_};
    for (const CMainPane* pane : panes) {
        CPngButton* button = pane != nullptr ? pane->Button(controlId) : nullptr;
        if (button != nullptr) {
            return button;
        }
    }
    return nullptr;
}

int CTesselixDlg::ActiveProfile() const {
    return commands_ != nullptr ? commands_->GetActiveProfile() : -1;
}

GKeyBank CTesselixDlg::Bank() const {
    if (keyboard_ != nullptr) {
        return keyboard_->Bank();
    }
    return bankB_ ? GKeyBank::B : GKeyBank::A;
}

// ---------------------------------------------------------------- messages

bool CTesselixDlg::event(QEvent* event) {
    if (CPrivateMessageEvent::IsPrivateMessage(*event)) {
        HandlePrivateMessage(static_cast<const CPrivateMessageEvent&>(*event));
        return true;
    }
    const bool handled = CBaseDialog::event(event);
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
        event->type() == QEvent::WindowStateChange) {
        UpdatePreviewTimer();
    }
    if (event->type() == QEvent::Show && rereadWhenShown_) {
        rereadWhenShown_ = false;
        QTimer::singleShot(0, this, &CTesselixDlg::TakeUpOtherProgramsChange);
    }
    if (event->type() == QEvent::Hide && !isVisible()) {
        ReleaseWhileHidden();
    }
    return handled;
}

void CTesselixDlg::ReleaseWhileHidden() {
    // In the notification area the window's pictures and the parsed language file would be
    // held for nothing; both are read again when next needed.
    pictures_.Release();
    ReleaseBackgroundWhileHidden();
    ReleaseLanguageFiles();
    ReturnFreedMemoryToSystem();
}

void CTesselixDlg::HandlePrivateMessage(const CPrivateMessageEvent& message) {
    const std::uint32_t tag = message.Tag();
    switch (message.Message()) {
    case PrivateMessage::Init:
        if (tag == kTagInit) {
            InitStep();
        }
        break;
    case PrivateMessage::Language:
        if (tag == kTagLanguage) {
            LanguageStep(static_cast<int>(message.Parameter()));
        }
        break;
    case PrivateMessage::Open:
        if (tag == kTagOpen) {
            ShowStep();
        }
        break;
    case PrivateMessage::Kill:
        if (tag == kTagKill) {
            Shutdown();
        }
        break;
    }
}

void CTesselixDlg::InitStep() {
    CreateTrayIcon();
    // Once the icon is up: nothing waits on them, and making 210 of them takes a while.
    QMetaObject::invokeMethod(
        this, [this] { namedEvents_ = std::make_unique<CNamedEvents>(context_.namedEventPrefix); },
        Qt::QueuedConnection);
    RefreshProfileLabel();
    keyboardPresence_->MarkWindowInitialised();
    // The window was only shown to set itself up; from here on it paints when shown.
    hideOnPaintCount_ = 0;
    hide();
    setWindowOpacity(1);
    ReleaseWhileHidden();
}

void CTesselixDlg::LanguageStep(int languageIndex) {
    const CTextSnapshot snapshot; // several hundred texts, one look at the language file
    qtTranslations_.Use(languageIndex);
    if (aboutBox_ != nullptr) {
        aboutBox_->ApplyTexts();
    }
    // The skinned sub-dialogs (the key assignment dialog) set their own texts.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != this && qobject_cast<CBaseDialog*>(widget) != nullptr) {
            CPrivateMessageEvent message(PrivateMessage::Language, kTagLanguage, languageIndex);
            QCoreApplication::sendEvent(widget, &message);
        }
    }
    if (WindowPartsBuilt()) {
        ApplyWindowTexts(languageIndex);
    }
    RefreshProfileLabel();
    if (trayIcon_ != nullptr) {
        trayIcon_->ApplyTexts();
    }
}

void CTesselixDlg::ApplyWindowTexts(int languageIndex) {
    for (const auto& caption : kLanguageCaptions) {
        commandButtons_.SetCaption(caption.controlId, Q(Text(caption.textKey, languageIndex)));
    }
    for (const auto& tip : kLanguageToolTips) {
        commandButtons_.SetToolTip(tip.controlId, Q(Text(tip.textKey, languageIndex)));
    }
    profileBar_->ApplyTexts(languageIndex);
    keyboard_->CaptionSwitchButton();
    keyboard_->ApplyToolTips(languageIndex);
    keyboard_->RefreshKeyButtonLabels();
    lighting_->ApplyTexts(languageIndex);
    historyActions_->ApplyTexts();
}

void CTesselixDlg::ShowActiveProfileInWindow(int active) {
    if (!WindowPartsBuilt()) {
        lightingController_->ReadOnAttach(active);
        return;
    }
    if (active >= 0 && active < kProfileCount) {
        profileBar_->CheckProfileButton(active);
    }
    lighting_->ReadOnAttach(active);
}

void CTesselixDlg::OfferToFinishAnUnfinishedWrite() {
    // The file alone first: an attach without a record asks the keyboard nothing more.
    if (RecordedWriteState(places_) == UnfinishedWriteState::None || shuttingDown_) {
        return;
    }
    UnfinishedWrite found;
    RunOffInterfaceThread([this, &found] { found = FindUnfinishedWrite(places_, *commands_); });
    // A damaged record is tesselixctl's to tell and remove (finish); nothing can finish it.
    if (shuttingDown_ || found.state != UnfinishedWriteState::Unfinished ||
        interfacePrompt_->Ask(Text("WRITE_UNFINISHED"), PromptButtons::YesNoDefaultNo,
                              PromptIcon::Question) != PromptAnswer::Yes ||
        shuttingDown_) {
        return;
    }
    int result = kResultSuccess;
    RunOffInterfaceThread([this, &result] { result = FinishUnfinishedWrite(places_, *commands_); });
    if (result != kResultSuccess && !shuttingDown_) {
        interfacePrompt_->Ask(FormatText(Text("WRITE_FINISH_FAILED"), {DeviceResultText(result)}),
                              PromptButtons::Ok, PromptIcon::Warning);
    }
}

void CTesselixDlg::ReloadKeys(bool keepEdits, bool byOtherProgram) {
    if (commands_ == nullptr) {
        return;
    }
    if (!keepEdits || !session_.Unapplied() || !useCases_->HasBase()) {
        ReloadActiveProfile();
        return;
    }
    // A restore replaces what the keyboard holds, whatever that is now.
    if (session_.Replacing()) {
        RefreshAllKeyButtons();
        return;
    }
    CKeyboardUseCases::ReloadReport report;
    RunOffInterfaceThread([this, &report] { report = useCases_->Reload(true); });
    if (shuttingDown_) {
        return;
    }
    RefreshAllKeyButtons();
    if (!byOtherProgram || report.result != kResultSuccess || !report.keyboardChanged) {
        return;
    }
    // The keys both changed are named now: the next Apply puts them over what the other
    // program wrote, and sees nothing left to report.
    interfacePrompt_->Ask(
        report.overwritten.empty()
            ? Text("KEYBOARD_CHANGED_ELSEWHERE")
            : FormatText(Text("KEYBOARD_CHANGED_YOUR_KEYS"),
                         {DescribeProfileKeys(report.overwritten, ActiveProfile())}),
        PromptButtons::Ok, PromptIcon::Information);
}

void CTesselixDlg::ReloadActiveProfile() {
    if (commands_ == nullptr) {
        return;
    }
    const bool read =
        tesselix::ReloadActiveProfile(*commands_, keyboardLayout_.DefaultKeyMap(), places_,
                                      context_.configuration, [this] { RefreshAllKeyButtons(); });
    // What is shown now is what the keyboard holds (or a fresh image when it could not be
    // read): an edit made before must not be applied over it, nor a pending write of all
    // three profiles' key maps from the window's copy. A fresh image is never written.
    if (read) {
        useCases_->TakeBase();
        session_.Loaded();
    } else {
        session_.LoadFailed();
    }
}

void CTesselixDlg::ReloadFromKeyboard() {
    ReloadActiveProfile();
}

void CTesselixDlg::TakeUpActiveProfile(ProfileTakeUp why) {
    if (commands_ == nullptr || shuttingDown_) {
        return;
    }
    if (why == ProfileTakeUp::Attach) {
        keyboardAttached_ = true;
        keyboardLayout_.SetMacroCapacity(
            static_cast<std::size_t>(context_.shared.macroCapacity.load()));
        OfferToFinishAnUnfinishedWrite();
    }
    if (why == ProfileTakeUp::Switch) {
        ReloadActiveProfile();
    } else {
        // Unapplied edits (a failed write's, edits made meanwhile) stay over what the keyboard
        // holds: the person still wants them.
        ReloadKeys(true, why == ProfileTakeUp::OtherProgram);
    }
    // The questions and reads above ran event loops.
    if (shuttingDown_) {
        return;
    }
    const int active = commands_->GetActiveProfile();
    // The lighting panel edits the profile the keyboard now runs; an attach reads the
    // keyboard's lighting also when its active profile could not be read.
    if ((active >= 0 && active < kProfileCount) || why == ProfileTakeUp::Attach) {
        ShowActiveProfileInWindow(active);
    }
    // The caption follows the keyboard and its profile.
    RefreshProfileLabel();
}

void CTesselixDlg::OnProfileFolderChanged() {
    const std::optional<KeyboardChangeMark> mark =
        ReadChangeMark(ChangeMarkPath(places_.profileFolder));
    if (!mark || mark == lastChangeMark_) {
        return;
    }
    lastChangeMark_ = mark;
    if (mark->writer == QCoreApplication::applicationPid()) {
        return;
    }
    if (isVisible() || readProfileWhileHidden_) {
        NoteOtherProgramsProfile();
    }
    if (!isVisible()) {
        rereadWhenShown_ = true;
        return;
    }
    TakeUpOtherProgramsChange();
}

void CTesselixDlg::NoteOtherProgramsProfile() {
    if (commands_ == nullptr || shuttingDown_) {
        return;
    }
    const int before = commands_->GetActiveProfile();
    // The other program may have switched profiles, which this program's cache cannot know.
    context_.shared.activeProfileCache.store(-1);
    const int active = commands_->GetActiveProfile();
    if (active >= 0 && active < kProfileCount && active != before) {
        emit profileSwitchedElsewhere();
    }
}

void CTesselixDlg::TakeUpOtherProgramsChange() {
    if (commands_ == nullptr || shuttingDown_ || takingUpChange_) {
        return;
    }
    takingUpChange_ = true;
    // The other program may have switched profiles, which this program's cache cannot know.
    context_.shared.activeProfileCache.store(-1);
    TakeUpActiveProfile(ProfileTakeUp::OtherProgram);
    takingUpChange_ = false;
    emit scriptStateChanged(true, true);
}

void CTesselixDlg::DisconnectionStep() {
    keyboardAttached_ = false;
    CloseSubDialogs();
    if (auto* effectList = findChild<QWidget*>(ControlName(lightingcontrol::kEffectList))) {
        effectList->setFocus();
    }
    if (CPngButton* apply = Button(kApplyId)) {
        apply->setFocus();
    }
    emit scriptStateChanged(false, false);
}

void CTesselixDlg::CloseSubDialogs() {
    if (aboutBox_ != nullptr) {
        aboutBox_->hide();
    }
    // Only the dialogs that work on the keyboard; a question that someone waits for stays
    // open until the user answers it.
    for (const QPointer<QDialog>& dialog : closedWhenKeyboardLeaves_) {
        if (dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    std::erase_if(closedWhenKeyboardLeaves_,
                  [](const QPointer<QDialog>& dialog) { return dialog == nullptr; });
}

void CTesselixDlg::CloseWhenKeyboardLeaves(QDialog* dialog) {
    closedWhenKeyboardLeaves_.emplace_back(dialog);
}

void CTesselixDlg::BankSwitchStep(bool bankB) {
    bankB_ = bankB;
    if (keyboard_ != nullptr) {
        keyboard_->SetBank(bankB);
    }
}

void CTesselixDlg::ShowPresenceIcon(int iconId) {
    if (trayIcon_ != nullptr) {
        trayIcon_->SetBaseIcon(iconId == kTrayIconKeyboard ? 1 : 0);
    }
}

void CTesselixDlg::ShowSpecialState(bool active) {
    if (trayIcon_ == nullptr) {
        return;
    }
    active ? trayIcon_->ShowSpecialState() : trayIcon_->RestoreBaseIcon();
}

// ---------------------------------------------------------------- painting and input

void CTesselixDlg::paintEvent(QPaintEvent* event) {
    if (hideOnPaintCount_ > 0) {
        --hideOnPaintCount_;
        hide();
        return;
    }
    CBaseDialog::paintEvent(event);
}

bool CTesselixDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && focus->objectName() == ControlName(lightingcontrol::kEffectList);
    }
    case Qt::Key_F1:
        if (event->type() == QEvent::KeyPress) {
            OpenHelp();
        }
        return true;
    default:
        return false;
    }
}

void CTesselixDlg::accept() {
    hide();
}

void CTesselixDlg::reject() {
    hide();
}

// ---------------------------------------------------------------- commands

void CTesselixDlg::OnCommand(int controlId) {
    switch (controlId) {
    case kOkId:
        Apply();
        hide();
        return;
    case kCancelId:
        hide();
        return;
    case kApplyId:
        Apply();
        return;
    case kMacroEditorId:
        OnKeyButton(CKeyboardPane::kG9Id);
        return;
    case kLinkId:
        OpenLink(linkAddress_);
        return;
    case kHelpId:
        OpenHelp();
        return;
    case kMinimiseId:
        showMinimized();
        return;
    case kCloseId:
        ExitAfterAsking();
        return;
    default:
        break;
    }
    for (const auto& link : kMakerLinks) {
        if (link.controlId == controlId) {
            OpenLink(QString::fromLatin1(link.address));
            return;
        }
    }
}

void CTesselixDlg::Apply() {
    if (session_.Unapplied()) {
        session_.Apply();
        return;
    }
    // Nothing to write: the indicator still shows a moment, so that Apply is seen to happen.
    ShowBusy(true);
    WaitWithoutInput(100);
    if (!shuttingDown_) {
        ShowBusy(false);
    }
}

bool CTesselixDlg::WriteToKeyboard(bool /*allProfiles*/) {
    // Which profiles to write follows from what differs from the keyboard's memory.
    if (commands_ == nullptr) {
        return false;
    }
    ShowBusy(true);
    ApplyReport report;
    const ApplyMode mode = session_.Replacing() ? ApplyMode::Replace : ApplyMode::Merge;
    useCases_->SetCacheFolder(places_);
    RunOffInterfaceThread([this, mode, &report] { report = useCases_->Apply(mode); });
    if (shuttingDown_) {
        return false;
    }
    // The indicator stays a moment, so that even a quick Apply is seen to happen.
    WaitWithoutInput(100);
    // Both waits ran event loops: /Kill may have come meanwhile (the session checks too).
    if (shuttingDown_) {
        return false;
    }
    ShowBusy(false);
    RefreshAllKeyButtons();
    return ReportApply(report);
}

bool CTesselixDlg::ReportApply(const ApplyReport& report) {
    // The messages wait for the user, so they come once the worker has let go of the
    // configuration; the interface may need it meanwhile (a bank switch, an attach).
    if (report.notice) {
        interfacePrompt_->Ask(Text(*report.notice), PromptButtons::Ok, PromptIcon::Warning);
        if (report.result == kResultMacrosTooLong || shuttingDown_) {
            return false;
        }
    }
    if (report.result == kResultLayoutUnknown) {
        const char* part = report.missing == CKeyboardLayout::Missing::DefaultKeyMap
                               ? "APPLY_PART_DEFAULT_MAP"
                               : "APPLY_PART_MACRO_MEMORY";
        if (interfacePrompt_->Ask(FormatText(Text("APPLY_NOT_READ"), {Text(part)}),
                                  PromptButtons::YesNoDefaultNo,
                                  PromptIcon::Warning) == PromptAnswer::Yes &&
            !shuttingDown_) {
            RunOffInterfaceThread([this] {
                CScriptedPrompt unread;
                RefreshKeyboardLayout(*commands_, unread, keyboardLayout_);
            });
            if (!shuttingDown_) {
                ReloadKeys(true);
            }
        }
        return false;
    }
    if (!report.Succeeded()) {
        interfacePrompt_->Ask(FormatText(Text("APPLY_FAILED"), {DeviceResultText(report.result)}),
                              PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    if (!report.overwritten.empty()) {
        interfacePrompt_->Ask(
            FormatText(Text("APPLY_OVERWROTE"),
                       {DescribeProfileKeys(report.overwritten, ActiveProfile())}),
            PromptButtons::Ok, PromptIcon::Information);
    }
    if (report.macrosOverwritten && !shuttingDown_) {
        interfacePrompt_->Ask(Text("APPLY_MACROS_OVERWRITTEN"), PromptButtons::Ok,
                              PromptIcon::Information);
    }
    if (!report.cacheSaved && !shuttingDown_) {
        interfacePrompt_->Ask(FormatText(Text("APPLY_CACHE_NOT_SAVED"),
                                         {CachePath(places_, ActiveProfile()).string()}),
                              PromptButtons::Ok, PromptIcon::Warning);
    }
    emit scriptStateChanged(true, false);
    return true;
}

void CTesselixDlg::ShowBusy(bool shown) {
    if (busyIndicator_ == nullptr) {
        return;
    }
    if (shown) {
        emit busyIndicatorShown();
        busyIndicator_->Start();
    } else {
        busyIndicator_->Stop();
    }
}

std::string CTesselixDlg::NoKeyboardText() const {
    // A keyboard whose node the system refused to open is not counted; tell the user
    // which node and how to fix it rather than that nothing is connected.
    if (binding_ != nullptr && binding_->Functions().debug(DEVPIPE_DEBUG_OPEN_PROBLEM, nullptr,
                                                           0) == DEVPIPE_PROBLEM_ACCESS_DENIED) {
        std::array<char, 512> node{};
        binding_->Functions().debug(DEVPIPE_DEBUG_OPEN_PROBLEM, node.data(),
                                    static_cast<int>(node.size()));
        node.back() = '\0';
        return FormatText(Text("MAIN_NO_ACCESS_PROMPT"), {std::string(node.data())});
    }
    return Text("MAIN_NO_DEVICE_PROMPT");
}

void CTesselixDlg::ShowStep() {
    if (context_.shared.lastDeviceCount.load() == 0) {
        interfacePrompt_->Ask(NoKeyboardText(), PromptButtons::Ok, PromptIcon::Information);
        return;
    }
    // Opened by the user, the window gets its task-bar entry.
    if (windowFlags().testFlag(Qt::Tool)) {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    }
    showNormal();
    raise();
    activateWindow();
    // The keyboard picture is what the window is for: from the keyboard, it comes first.
    if (keyboard_ != nullptr) {
        keyboard_->FocusTabKey();
    }
}

void CTesselixDlg::OpenAboutBox() {
    if (aboutBox_ == nullptr) {
        aboutBox_ = std::make_unique<CAboutBox>(linkAddress_, context_.shell);
    }
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

void CTesselixDlg::OpenHelp() {
    const std::filesystem::path page = context_.paths.helpFolder / "index.html";
    if (!context_.shell.OpenFile(page)) {
        SayNothingOpened(page.string());
    }
}

void CTesselixDlg::OpenLink(const QString& address) {
    if (!context_.shell.OpenLink(address)) {
        SayNothingOpened(address.toStdString());
    }
}

void CTesselixDlg::SayNothingOpened(const std::string& what) {
    // Without a browser the click would do nothing visible; the person can still go there.
    interfacePrompt_->Ask(FormatText(Text("MAIN_NOTHING_OPENED"), {what}), PromptButtons::Ok,
                          PromptIcon::Information);
}

void CTesselixDlg::ExitAfterAsking() {
    if (shuttingDown_) {
        return;
    }
    if (session_.Unapplied()) {
        const PromptAnswer answer = interfacePrompt_->Ask(
            Text("MAIN_EXIT_UNAPPLIED_PROMPT"), PromptButtons::YesNoCancel, PromptIcon::Question);
        // The question's event loop may have let /Kill end the program meanwhile.
        if (shuttingDown_ || answer == PromptAnswer::Cancel ||
            (answer == PromptAnswer::Yes && session_.Apply() != ApplyOutcome::Written)) {
            return;
        }
    }
    Shutdown();
}

void CTesselixDlg::Shutdown() {
    if (shuttingDown_) {
        return;
    }
    // First, so that the questions and dialogs closed below, and every one still open
    // further up the stack, return without starting anything.
    shuttingDown_ = true;
    SetProgramEnding(true);
    // No keyboard count reaches the presence handling any more; a presence thread that is
    // running finds every call into the window returning at once.
    keyboardPresence_->End();
    session_.End();
    hide();
    CloseSubDialogs();
    previewTimer_.stop();
    lightingRereadTimer_.stop();
    if (busyIndicator_ != nullptr) {
        busyIndicator_->Stop();
    }
    if (namedEvents_ != nullptr) {
        namedEvents_->Close();
    }
    if (trayIcon_ != nullptr) {
        trayIcon_->Remove();
    }
    emit shutdownFinished();
}

// ---------------------------------------------------------------- lighting

void CTesselixDlg::OnLightingRereadTimer() {
    lightingRereadTimer_.stop();
    if (lightingController_ == nullptr || shuttingDown_) {
        return;
    }
    if (lighting_ != nullptr) {
        lighting_->ReadAgain();
    } else {
        lightingController_->ReadLighting();
    }
    emit scriptStateChanged(false, false);
}

void CTesselixDlg::OnPreviewTimer() {
    if (lighting_ == nullptr || shuttingDown_) {
        return;
    }
    lighting_->OnPreviewTimer();
    previewTimer_.start(50);
    UpdatePreviewTimer();
}

void CTesselixDlg::UpdatePreviewTimer() {
    const bool wanted = !shuttingDown_ && lighting_ != nullptr && lighting_->LightingViewOn() &&
                        isVisible() && !isMinimized();
    if (!wanted) {
        previewTimer_.stop();
    } else if (!previewTimer_.isActive()) {
        previewTimer_.start(100);
    }
}

// ---------------------------------------------------------------- profiles

void CTesselixDlg::RefreshProfileLabel() {
    if (profileBar_ != nullptr) {
        profileBar_->RefreshProfileLabel();
    }
    ShowActiveProfileInTray();
    emit scriptStateChanged(false, false);
}

void CTesselixDlg::ShowActiveProfileInTray() {
    if (trayIcon_ != nullptr) {
        const int active = ActiveProfile();
        trayIcon_->SetActiveProfile(active, active >= 0 && active < kProfileCount
                                                ? Q(ProfileDisplayName(CachePath(places_, active)))
                                                : QString());
    }
}

void CTesselixDlg::UseLanguage(int languageIndex) {
    if (shuttingDown_ || !ChooseLanguage(languageIndex)) {
        return;
    }
    // As at the start: the window and every skinned dialog read their texts again.
    CPrivateMessageEvent message(PrivateMessage::Language, kTagLanguage, languageIndex);
    QCoreApplication::sendEvent(this, &message);
}

void CTesselixDlg::AddMenuCommands(CMenuCommandSource& source) {
    menuSources_.push_back(&source);
    if (profileBar_ != nullptr) {
        profileBar_->AddExtraMenuCommands(source);
    }
}

int CTesselixDlg::SwitchProfile(int profile) {
    if (!WindowPartsBuilt() && !session_.Unapplied()) {
        return SwitchProfileInTray(profile);
    }
    // Unapplied edits are settled first, in a question that the profile bar asks.
    EnsureWindowParts();
    return profileBar_ != nullptr ? profileBar_->SwitchProfile(profile) : 0;
}

int CTesselixDlg::SwitchProfileInTray(int profile) {
    if (profile >= kProfileCount) {
        profile = 0;
    }
    if (ProgramEnding() || useCases_ == nullptr) {
        return 0;
    }
    const int result = useCases_->SwitchProfile(profile);
    if (result != kResultSuccess) {
        interfacePrompt_->Ask(
            FormatText(Text("PROFILE_SWITCH_FAILED"), {profile + 1, DeviceResultText(result)}),
            PromptButtons::Ok, PromptIcon::Warning);
        return 0;
    }
    // The lighting follows the profile the keyboard now runs, as after an attach.
    lightingController_->ReadOnAttach(ActiveProfile());
    RefreshProfileLabel();
    return 1;
}

void CTesselixDlg::OnTrayProfileChosen(int profile) {
    if (profileBar_ != nullptr) {
        // As the profile button would: the question about unapplied edits, the lighting.
        profileBar_->OnProfileButton(profile);
    } else if (profile >= 0 && profile < kProfileCount && profile != ActiveProfile() &&
               SwitchProfile(profile) == 1) {
        emit profileSwitchedByButton(profile);
    }
}

// ---------------------------------------------------------------- key buttons

void CTesselixDlg::RefreshAllKeyButtons() {
    if (keyboard_ != nullptr) {
        keyboard_->RefreshAllKeyButtons();
    }
}

void CTesselixDlg::ShowKeyAssignments() {
    if (keyboard_ != nullptr) {
        keyboard_->RefreshKeyButtonLabels();
    }
}

void CTesselixDlg::ClearAllAssignments() {
    {
        std::lock_guard lock(ConfigurationLock());
        session_.ClearAll(context_.configuration, ActiveProfile(), Bank());
    }
    keyboard_->RefreshKeyButtonLabels();
}

int CTesselixDlg::OnKeyButton(int controlId) {
    const auto key = KeyOfButton(controlId, Bank());
    // Marking comes first, so that keys can be marked in the per-key lighting too. A mark is
    // no key assignment: Apply has nothing to write for it.
    if (key && keyboard_->ColourSelectionOn()) {
        keyboard_->ToggleColourMark(controlId, *key);
        return 0;
    }
    if (lighting_ != nullptr &&
        lighting_->OnKeyButtonClicked(controlId, keyboard_->MarkedWith(controlId))) {
        return 0;
    }
    const bool macroEditor = controlId == CKeyboardPane::kG9Id;
    if (!key) {
        return -1;
    }
    emit assignmentRequested(key->keyIndex, macroEditor);
    return 0;
}

} // namespace tesselix
