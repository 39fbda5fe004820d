/*
 * Runs the main window: it builds the controls from the skin, starts the device link and turns
 * events into steps on the interface thread. OnInitDialog sets everything up and posts Init, which
 * adds the tray icon and hides the window. Device callbacks cross to the interface thread through
 * SendAndWait or queued calls, and do nothing once shuttingDown_ is set. Clicks go through
 * OnCommand; edits change the active profile's key area and raise configurationChanged_, and Apply
 * saves them and writes them to the keyboard. Shutdown takes the device objects apart on another
 * thread, users before the objects they use.
 */
#include "app/TesselixDlg.h"

#include "app/AboutBox.h"
#include "app/InterfacePrompt.h"
#include "app/InterfaceWait.h"
#include "app/KeyButtonLabel.h"
#include "app/Locks.h"
#include "app/SilentExit.h"
#include "lighting/LightingControlIds.h"
#include "profiles/ProfileFile.h"
#include "profiles/ProfileSync.h"
#include "ui/SkinLayouts.h"
#include "ui/Text.h"
#include "ui/TextFormat.h"
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QThread>
#include <array>
#include <mutex>

namespace tesselix {
namespace {

// Used when the skin names no link address.
constexpr const char* kDefaultLinkAddress = "https://tesselix.example/";

// Pairs a button with the address it opens. CreateImageButtons makes the button only if the skin's
// placed controls contain the id, and OnCommand finds the address in the same table.
struct CommandLink {
    int controlId;
    const char* address;
};
constexpr CommandLink kMakerLinks[] = {
    {1219, "https://tesselix.example/"},
    {1220, "https://tesselix.example/community"},
    {1221, "https://tesselix.example/news"},
};

// Holds a text key and not the text itself, so that LanguageStep can look it up again for each
// language.
struct TextOfControl {
    int controlId;
    const char* textKey;
};
// Captions and tooltips that follow the language.
constexpr TextOfControl kLanguageCaptions[] = {
    {1135, "PROFILE_1"},       {1136, "PROFILE_2"}, {1137, "PROFILE_3"},   {1007, "PROFILE_MACRO"},
    {1138, "PROFILE_DEFAULT"}, {1, "PROFILE_OK"},   {2, "PROFILE_CANCLE"}, {1006, "PROFILE_APPLY"},
};
constexpr TextOfControl kLanguageToolTips[] = {
    {1122, "MAIN_HELP_PROMPT"},
    {1123, "MAIN_MINIMIZE_PROMPT"},
    {1139, "MAIN_MENU_PROMPT"},
    {1124, "MAIN_CLOSE_PROMPT"},
};

// Which key group of the keyboard picture can be clicked, by flip state.
constexpr int kFlipGroup0[] = {1010, 1011, 1012, 1013};
constexpr int kFlipGroup1[] = {1016, 1017, 1018, 1019, 1020, 1021};

// These ids are the keys of buttons_ and, written as decimal numbers, the object names. They have
// to agree with the ids in the skin tables from which the buttons are made.
constexpr int kOkId = 1;
constexpr int kCancelId = 2;
constexpr int kProfileManagerId = 1005;
constexpr int kApplyId = 1006;
constexpr int kMacroEditorId = 1007;
constexpr int kLinkId = 1121;
constexpr int kHelpId = 1122;
constexpr int kMinimiseId = 1123;
constexpr int kCloseId = 1124;
constexpr int kBankIndicatorId = 1128;
constexpr int kFlipIndicatorId = 1129;
constexpr int kFlipLeftId = 1130;
constexpr int kFlipRightId = 1131;
constexpr int kVersionLabelId = 1134;
// The profile buttons have consecutive ids: profile p is on 1135 + p, so profile 2 is on 1137.
constexpr int kFirstProfileButtonId = 1135;
constexpr int kSwitchId = 1144;
constexpr int kG9Id = 1143;
constexpr int kBusyIndicatorId = 1177;
// Macro keys that carry the bank's caption, the others are left without one.
constexpr int kCaptionedGButtons = 5;

constexpr std::string_view kFlipValue = "Flip";

// The buttons of the keyboard picture: macro keys, the key grid and its extra buttons.
bool IsKeyButton(int controlId) {
    // The ranges end just before other controls: 1120 is a key but 1121 is the link, and 1143 is a
    // key but 1144 is the switch button.
    return (controlId >= 1000 && controlId <= 1004) || (controlId >= 1140 && controlId <= 1143) ||
           (controlId >= 1010 && controlId <= 1120) || controlId == 1174 || controlId == 1199;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The same decimal form is used to name widgets and to find them, for example by findChild in
// DisconnectionStep and by the focus check in eventFilter.
QString ControlName(int controlId) {
    return QString::number(controlId);
}

// The busy animation: a ring of ten dots, one lit more brightly in each frame.
QPixmap DrawBusyFrame(int frame, QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    // The 3 pixels leave room for the dots, whose own radius is 2.2. A 32 by 32 picture gets a
    // ring of radius 13, and its dots reach out to 15.2 of the available 16.
    const double radius = std::min(size.width(), size.height()) / 2.0 - 3;
    for (int dot = 0; dot < CTesselixDlg::kBusyFrameCount; ++dot) {
        // The age is the number of frames since the dot was the brightest one. Adding the frame
        // count keeps the remainder from going negative: frame 0 and dot 9 give (0 - 9 + 10) % 10
        // = 1. Age 0 is opaque and age 9 has an alpha of 0.19.
        const int age =
            (frame - dot + CTesselixDlg::kBusyFrameCount) % CTesselixDlg::kBusyFrameCount;
        QColor colour(0x2E, 0xC4, 0xB6);
        colour.setAlphaF(1.0 - age * 0.09);
        painter.save();
        // 36 degrees is a full turn divided by ten dots, so this number has to change along with
        // kBusyFrameCount.
        painter.rotate(dot * 36.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(0, -radius), 2.2, 2.2);
        painter.restore();
    }
    return pixmap;
}

} // namespace

// The base class is initialised first and reads the skin while context is still whole; only then
// is context moved into context_. interfacePrompt_ uses context_.prompt and therefore has to be
// declared after context_ in the class.
CTesselixDlg::CTesselixDlg(MainWindowContext context)
    : CBaseDialog(nullptr, context.paths.mainSkin), context_(std::move(context)),
      interfacePrompt_(std::make_unique<CInterfacePrompt>(context_.prompt)) {
    // Off the task bar until the user opens the window.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setWindowIcon(DrawTrayPicture(TrayPicture::NoKeyboard));
    // At 50 milliseconds a frame, the ten frames make one turn in half a second.
    busyTimer_.setInterval(50);
    connect(&busyTimer_, &QTimer::timeout, this, &CTesselixDlg::OnBusyTimer);
    lightingRereadTimer_.setSingleShot(true);
    connect(&lightingRereadTimer_, &QTimer::timeout, this, &CTesselixDlg::OnLightingRereadTimer);
    previewTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, &CTesselixDlg::OnPreviewTimer);
}

// Also covers a window that never went through Shutdown. After Shutdown the pointers are already
// empty, and resetting them again does nothing.
CTesselixDlg::~CTesselixDlg() {
    qApp->removeEventFilter(this);
    // Set before any waiting starts, so that callbacks from other threads return without asking
    // for this thread.
    shuttingDown_ = true;
    previewTimer_.stop();
    busyTimer_.stop();
    lightingRereadTimer_.stop();
    lighting_.reset();
    presenceForCallbacks_ = nullptr;
    // The presence thread and the library may be waiting for this thread: let them finish
    // while this thread keeps delivering their calls (which now return at once).
    RunOffInterfaceThread([this] {
        // The order follows the dependencies: presence and writer use the commands, and the
        // commands use the link. The link in turn refers to binding_, which is not reset here.
        presence_.reset();
        writer_.reset();
        commands_.reset();
        link_.reset();
    });
}

// ---------------------------------------------------------------- initialisation

bool CTesselixDlg::OnInitDialog() {
    // A false result means that the base, the device link or a picture failed, and the steps after
    // it have not run. Later steps rely on earlier ones, so their order matters.
    if (!CBaseDialog::OnInitDialog()) {
        return false;
    }
    // Hidden while it sets itself up; the 'INIT' step hides it for good.
    setWindowOpacity(0);
    initialised_ = false;
    // Reset before StartDeviceLink, which hands this value to the command set.
    context_.shared.activeProfileCache = -1;
    if (!StartDeviceLink()) {
        return false;
    }
    {
        // The device link is already running at this point, so the image is created under the lock
        // that the other users of the configuration take.
        std::lock_guard lock(ConfigurationLock());
        CreateDefaultImage(context_.configuration);
    }
    if (!LoadStatePictures()) {
        return false;
    }
    // Needed before CreateControls, which puts the address into the link button's tooltip.
    linkAddress_ = Q(Layout().Link(kDefaultLinkAddress));
    CreateControls();
    // Fills places_, from which RefreshProfileLabel gets the profile's name. The language message
    // sent below already calls it.
    PreparePerUserPaths();
    CreateLighting();
    setWindowTitle(Q(Text("MAIN_CAPTION")));
    namedEvents_ = std::make_unique<CNamedEvents>(context_.namedEventPrefix);
    context_.shared.colourSelectionMode = false;
    CaptionSwitchButton();
    // Installed on the application and not on the window, so that it sees key presses before the
    // child widget that has the focus does.
    qApp->installEventFilter(this);

    // A posted event waits for the event loop, so InitStep runs after this method has returned.
    // The queue owns the event and deletes it, which is why it is made with new.
    QCoreApplication::postEvent(this, new CPrivateMessageEvent(PrivateMessage::Init, kTagInit));
    const int languageIndex = CurrentLanguageIndex();
    // Indices above 4 fall back to 0: 4 is kept and 5 becomes 0. Unlike Init, this message is sent
    // and handled at once, before the tray icon exists.
    CPrivateMessageEvent language(PrivateMessage::Language, kTagLanguage,
                                  languageIndex > 4 ? 0 : languageIndex);
    QCoreApplication::sendEvent(this, &language);
    previewTimer_.start(100);
    return true;
}

// Builds the device objects from the bottom up: the link on the binding, the commands on the link,
// then writer and presence on the commands. Teardown goes the other way.
bool CTesselixDlg::StartDeviceLink() {
    DevPipeBindResult bound = context_.bindDevice ? context_.bindDevice() : DevPipeBindResult{};
    // A result without a binding counts as a failure even if it names none, because everything
    // below dereferences the binding.
    if (bound.failure != DevPipeBindFailure::None || bound.binding == nullptr) {
        ExitSilently();
        return false;
    }
    binding_ = std::move(bound.binding);
    link_ = std::make_unique<CDeviceLink>(*binding_, *this, context_.deviceTiming);
    link_->Start();
    commands_ = std::make_unique<CCommandSet>(*link_, context_.shared.activeProfileCache);
    writer_ = std::make_unique<CAssignmentWriter>(*commands_, *interfacePrompt_, keyboardLayout_);
    presence_ =
        std::make_unique<CPresenceHandling>(*commands_, context_.shared, *this, *interfacePrompt_);
    // OnKeyboardCount goes through this pointer and does nothing while it is null. Counts reported
    // before this point are dropped, and the explicit count below makes up for them.
    presenceForCallbacks_ = presence_.get();
    const int count = link_->CountKeyboards();
    presence_->StartPresenceHandling(count);
    // With no keyboard at the start, the first connection counts as handled, through the same flag
    // that the "/Start" switch sets.
    if (count == 0) {
        context_.shared.firstConnectionHandled = true;
    }
    return true;
}

bool CTesselixDlg::LoadStatePictures() {
    const std::string_view faces[] = {kMainNormalPicture, kMainOverPicture, kMainDownPicture,
                                      kMainDisablePicture};
    // The position in faces becomes the slot in pictures_, and AddImageButton later picks slots by
    // MainPicture value. The two orders have to agree.
    for (std::size_t i = 0; i < std::size(faces); ++i) {
        pictures_[i] = LoadStateSurface(faces[i], MissingPicture::EndsProgram);
        if (!pictures_[i]) {
            return false;
        }
    }
    arrowPicture_ = LoadStateSurface(kMainArrowPicture, MissingPicture::EndsProgram);
    colourOff_ = LoadStateSurface(kMainColor0Picture, MissingPicture::EndsProgram);
    colourOn_ = LoadStateSurface(kMainColor1Picture, MissingPicture::EndsProgram);
    return arrowPicture_ && colourOff_ && colourOn_;
}

// The buttons come first: ConnectCommands walks buttons_ once, so a button added later would not
// react to clicks. The last three calls put existing buttons into their starting state: flip as
// stored, bank A, and Apply disabled.
void CTesselixDlg::CreateControls() {
    CreateKeyButtons();
    CreateImageButtons();
    CreateBusyIndicator();
    ConnectCommands();
    ApplyFlipState();
    BankSwitchStep(false);
    SetConfigurationChanged(false);
    // The lighting controls take their places from the skin beside the keyboard picture
    // when they are built; until then that part of the window shows its background.
}

CPngButton* CTesselixDlg::AddImageButton(std::string_view key, int controlId,
                                         const MainFaces& faces) {
    auto* button = new CPngButton(this); // owned by the window
    button->setObjectName(ControlName(controlId));
    const auto surface = [this](MainPicture picture) {
        return pictures_[static_cast<std::size_t>(picture)];
    };
    PlaceImageButton(*button, key,
                     {surface(faces[0]), surface(faces[1]), surface(faces[2]), surface(faces[3]),
                      surface(faces[4])});
    // Made while the window is being shown, so it is not shown along with it.
    button->show();
    // One button per id: a second one with the same id would take over the entry, and the first
    // would no longer be found by Button().
    buttons_[controlId] = button;
    return button;
}

void CTesselixDlg::CreateImageButtons() {
    for (const auto& row : kMainImageButtons) {
        AddImageButton(row.key, row.controlId, row.faces);
    }
    for (const auto& link : kMakerLinks) {
        // A link that the skin does not place gets no button, and no error is raised.
        const auto found = std::find_if(
            std::begin(kMainPlacedControls), std::end(kMainPlacedControls),
            [&](const SkinPlacedControl& control) { return control.controlId == link.controlId; });
        if (found != std::end(kMainPlacedControls)) {
            AddImageButton(found->key, link.controlId, main_faces::kLink);
        }
    }
    SetToolTip(kLinkId, linkAddress_);
    // This button serves as a plain label, so it is disabled and takes no clicks.
    if (CPngButton* version = Button(kVersionLabelId)) {
        version->setText(QString());
        version->setEnabled(false);
    }
}

void CTesselixDlg::CreateKeyButtons() {
    const auto gButtons = GKeyButtonTable();
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        // Skin keys count from 1 while the table counts from 0, so the first entry asks for G key
        // 1.
        AddImageButton(GButtonSkinKey(static_cast<int>(j) + 1), gButtons[j], kMainKeyButtonFaces);
    }
    for (const auto& row : KeyButtonTable()) {
        AddImageButton(KeyButtonSkinKey(KeyIndexOf(row.code)), row.controlId, kMainKeyButtonFaces);
    }
}

void CTesselixDlg::CreateBusyIndicator() {
    busyIndicator_ = new QLabel(this); // owned by the window
    busyIndicator_->setObjectName(ControlName(kBusyIndicatorId));
    // Placed before the frames are drawn, because they are drawn to the label's size.
    PlaceControl(*busyIndicator_, "CONTROL_JDTStatic");
    for (int frame = 0; frame < kBusyFrameCount; ++frame) {
        busyFrames_[static_cast<std::size_t>(frame)] = DrawBusyFrame(frame, busyIndicator_->size());
    }
    busyIndicator_->setPixmap(busyFrames_[0]);
    busyIndicator_->hide();
}

void CTesselixDlg::ConnectCommands() {
    for (const auto& [controlId, button] : buttons_) {
        // The id is copied into the lambda, since the loop variable is gone by the time of a
        // click.
        connect(button, &QAbstractButton::clicked, this, [this, id = controlId] { OnCommand(id); });
    }
}

void CTesselixDlg::SetCaption(int controlId, const QString& text) {
    CPngButton* button = Button(controlId);
    if (button == nullptr) {
        return;
    }
    // Starts from the button's present style, so that whatever is not set here, such as margins
    // and alignment of the other buttons, stays as it was.
    ButtonTextStyle style = button->TextStyle();
    style.drawText = true;
    style.pointSize = 9;
    style.faceName = QStringLiteral("DejaVu Sans");
    if (controlId == kProfileManagerId) {
        // The profile name is aligned to the left, with 34 pixels kept free before it and 28 after
        // it.
        style.margins = QMargins(34, 0, 28, 0);
        style.flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    }
    button->SetTextStyle(style);
    button->setText(text);
}

void CTesselixDlg::SetToolTip(int controlId, const QString& text) {
    if (CPngButton* button = Button(controlId)) {
        button->SetToolTipText(text, true);
    }
}

QString CTesselixDlg::ToolTipTextOf(int controlId) const {
    const CPngButton* button = Button(controlId);
    return button != nullptr ? button->toolTip() : QString();
}

void CTesselixDlg::PreparePerUserPaths() {
    places_ = {context_.userFolder, context_.paths.mainSkin.folder};
    EnsureProfileFolder(places_);
}

void CTesselixDlg::CreateLighting() {
    // The pane keeps no button table of its own; it finds buttons through the function passed
    // here. It also needs commands_, so StartDeviceLink has to come first.
    lighting_ = std::make_unique<CLightingPane>(
        *commands_, *this,
        UserLightingPaths{context_.userFolder, context_.paths.userLightingPrefix},
        [this](int controlId) { return Button(controlId); });
}

void CTesselixDlg::CreateTrayIcon() {
    // A repeated Init message keeps the icon that is there and does not connect its signals twice.
    if (trayIcon_ != nullptr) {
        return;
    }
    trayIcon_ = new CTrayIcon(this); // owned by the window
    trayIcon_->Create();
    connect(trayIcon_, &CTrayIcon::openRequested, this, &CTesselixDlg::ShowStep);
    connect(trayIcon_, &CTrayIcon::aboutRequested, this, &CTesselixDlg::OpenAboutBox);
    connect(trayIcon_, &CTrayIcon::exitRequested, this, &CTesselixDlg::Shutdown);
}

// Gives null for an id without a button, for instance one the skin does not place, so callers
// check the result.
CPngButton* CTesselixDlg::Button(int controlId) const {
    const auto found = buttons_.find(controlId);
    return found == buttons_.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- messages

bool CTesselixDlg::event(QEvent* event) {
    // Private messages end here, and the base class sees only the other events.
    if (CPrivateMessageEvent::IsPrivateMessage(*event)) {
        HandlePrivateMessage(static_cast<const CPrivateMessageEvent&>(*event));
        return true;
    }
    return CBaseDialog::event(event);
}

// The tag has to fit the message, otherwise it is dropped without notice. KeyboardGone is the
// exception: it is sent with tag 0 and accepted with any tag.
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
    case PrivateMessage::KeyboardAttached:
        if (tag == kTagProfile) {
            KeyboardAttachStep();
        }
        break;
    case PrivateMessage::KeyboardGone:
        DisconnectionStep();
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
    case PrivateMessage::BankSwitched:
        if (tag == kTagLed) {
            BankSwitchStep(message.Parameter() != 0);
        }
        break;
    }
}

// Completes what OnInitDialog began, once the event loop runs. initialised_ is set after the tray
// icon exists, so whoever asks IsMainWindowInitialised and gets true can count on the icon.
void CTesselixDlg::InitStep() {
    CreateTrayIcon();
    RefreshProfileLabel();
    initialised_ = true;
    // The window was only shown to set itself up; from here on it paints when shown.
    hideOnPaintCount_ = 0;
    // Hidden first and made opaque afterwards; the other way round the window could flash up.
    hide();
    setWindowOpacity(1);
}

void CTesselixDlg::LanguageStep(int languageIndex) {
    if (aboutBox_ != nullptr) {
        aboutBox_->ApplyTexts();
    }
    for (const auto& caption : kLanguageCaptions) {
        SetCaption(caption.controlId, Q(Text(caption.textKey, languageIndex)));
    }
    for (const auto& tip : kLanguageToolTips) {
        SetToolTip(tip.controlId, Q(Text(tip.textKey, languageIndex)));
    }
    CaptionSwitchButton();
    RefreshProfileLabel();
    RefreshKeyButtonLabels();
    // The first language message arrives during OnInitDialog, before InitStep has made the icon.
    if (trayIcon_ != nullptr) {
        trayIcon_->ApplyTexts();
    }
}

// Runs on the interface thread while the thread that reported the keyboard waits in
// SendMessageAndWait. The default key map used here is the one OnDefaultKeyMapRead stored last.
void CTesselixDlg::KeyboardAttachStep() {
    if (commands_ == nullptr) {
        return;
    }
    keyboardLayout_.SetMacroCapacity(
        static_cast<std::size_t>(context_.shared.macroCapacity.load()));
    ReloadActiveProfile(*commands_, keyboardLayout_.DefaultKeyMap(), places_,
                        context_.configuration, [this] { RefreshAllKeyButtons(); });
    const int active = commands_->GetActiveProfile();
    // A profile number outside the range leaves the marks as they are; the lighting pane is still
    // given the number.
    if (active >= 0 && active < kProfileCount) {
        CheckProfileButton(active);
    }
    lighting_->ReadOnAttach(active);
    // The caption follows the keyboard that is now attached.
    RefreshProfileLabel();
}

void CTesselixDlg::DisconnectionStep() {
    CloseSubDialogs();
    // Apply is asked last and so gets the focus if it can. A disabled button does not take it, and
    // the focus then stays with the effect list.
    if (auto* effectList = findChild<QWidget*>(ControlName(lightingcontrol::kEffectList))) {
        effectList->setFocus();
    }
    if (CPngButton* apply = Button(kApplyId)) {
        apply->setFocus();
    }
}

// The About box is only hidden, because aboutBox_ keeps it for the next time. Other visible
// dialogs are rejected, which ends a modal one as if it had been cancelled.
void CTesselixDlg::CloseSubDialogs() {
    if (aboutBox_ != nullptr) {
        aboutBox_->hide();
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != this && dialog != aboutBox_.get() &&
            dialog->isVisible()) {
            dialog->reject();
        }
    }
}

void CTesselixDlg::BankSwitchStep(bool bankB) {
    // Has to be set before the refresh, which picks the macro keys' records by bank_.
    bank_ = bankB ? GKeyBank::B : GKeyBank::A;
    RefreshGButtonLooks();
    if (CPngButton* indicator = Button(kBankIndicatorId)) {
        using enum MainPicture;
        const MainFaces faces = bankB ? MainFaces{H, H, H, H, N} : MainFaces{N, N, N, N, H};
        const auto surface = [this](MainPicture picture) {
            return pictures_[static_cast<std::size_t>(picture)];
        };
        indicator->SetFaces({surface(faces[0]), surface(faces[1]), surface(faces[2]),
                             surface(faces[3]), surface(faces[4])});
        indicator->update();
    }
    // The macro keys carry the bank's names as their captions; the skin's key caps show
    // their own G legends, so the captions are kept but not drawn over them.
    const auto gButtons = GKeyButtonTable();
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        const int position = static_cast<int>(j);
        if (CPngButton* button = Button(gButtons[j])) {
            // The first key on bank B gets "B1" and the fifth gets "B5"; from position 5 on the
            // text is empty.
            button->setText(position < kCaptionedGButtons
                                ? Q(FormatText("%s%d", {bankB ? "B" : "A", position + 1}))
                                : QString());
        }
    }
}

// Runs call on the interface thread and returns when it is done, from whichever thread it is used.
// During shutdown the call is dropped, so callers cannot rely on it having happened.
void CTesselixDlg::SendAndWait(const std::function<void()>& call) {
    if (shuttingDown_) {
        return;
    }
    // A blocking queued call to the caller's own thread would wait for itself forever, so the call
    // is made directly.
    if (QThread::currentThread() == thread()) {
        call();
        return;
    }
    // Capturing call by reference is valid only because the calling thread is blocked until the
    // lambda has finished.
    QMetaObject::invokeMethod(
        this,
        [this, &call] {
            // Checked a second time, because shutdown may have begun while the call was waiting in
            // the queue.
            if (!shuttingDown_) {
                call();
            }
        },
        Qt::BlockingQueuedConnection);
}

void CTesselixDlg::SendMessageAndWait(PrivateMessage message, std::uint32_t tag,
                                      std::intptr_t parameter) {
    SendAndWait([this, message, tag, parameter] {
        // The event can live on the stack, since sendEvent has handled it by the time it returns.
        CPrivateMessageEvent event(message, tag, parameter);
        QCoreApplication::sendEvent(this, &event);
    });
}

// ---------------------------------------------------------------- presence and device

bool CTesselixDlg::IsMainWindowInitialised() {
    return initialised_.load();
}

void CTesselixDlg::OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) {
    // The bytes are copied because the span only points into the caller's buffer.
    KeyMapBytes bytes{};
    std::copy(keyMap.begin(), keyMap.end(), bytes.begin());
    keyboardLayout_.SetDefaultKeyMap(bytes);
}

void CTesselixDlg::OnKeyboardAttached() {
    SendMessageAndWait(PrivateMessage::KeyboardAttached, kTagProfile);
}

void CTesselixDlg::OnLastKeyboardGone() {
    SendMessageAndWait(PrivateMessage::KeyboardGone, 0);
}

void CTesselixDlg::HideMainWindow() {
    SendAndWait([this] { hide(); });
}

void CTesselixDlg::ShowPresenceIcon(int iconId) {
    SendAndWait([this, iconId] {
        // There is no icon until InitStep has run, and a request before that is dropped. Any id
        // other than the keyboard's selects icon 0.
        if (trayIcon_ != nullptr) {
            trayIcon_->SetBaseIcon(iconId == kTrayIconKeyboard ? 1 : 0);
        }
    });
}

// Posted and not sent: the caller goes on at once and does not wait for the window to open.
void CTesselixDlg::PostOpen() {
    if (!shuttingDown_) {
        QCoreApplication::postEvent(this, new CPrivateMessageEvent(PrivateMessage::Open, kTagOpen));
    }
}

void CTesselixDlg::OnKeyboardCount(int count) {
    // Read once into a local, so that the check and the call use the same pointer even if another
    // thread clears it in between.
    if (CPresenceHandling* presence = presenceForCallbacks_.load()) {
        presence->StartPresenceHandling(count);
    }
}

void CTesselixDlg::OnMacroBankSwitched(bool bankB) {
    SendMessageAndWait(PrivateMessage::BankSwitched, kTagLed, bankB ? 1 : 0);
}

void CTesselixDlg::OnKeyboardLightingChanged() {
    if (!shuttingDown_) {
        // The timer may only be started on its own thread, hence the queued call. Notices close
        // together restart the same single-shot timer and can end in a single re-read.
        QMetaObject::invokeMethod(
            this, [this] { lightingRereadTimer_.start(0); }, Qt::QueuedConnection);
    }
}

void CTesselixDlg::OnSpecialState(bool active) {
    if (shuttingDown_) {
        return;
    }
    // Queued without waiting, so the reporting thread is not held up. The icon is checked inside
    // the lambda, on the thread that creates it.
    QMetaObject::invokeMethod(
        this,
        [this, active] {
            if (trayIcon_ == nullptr) {
                return;
            }
            active ? trayIcon_->ShowSpecialState() : trayIcon_->RestoreBaseIcon();
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- painting and input

void CTesselixDlg::paintEvent(QPaintEvent* event) {
    // While the count is above zero, a paint request hides the window and draws nothing. InitStep
    // sets the count to zero, which turns this off.
    if (hideOnPaintCount_ > 0) {
        --hideOnPaintCount_;
        hide();
        return;
    }
    CBaseDialog::paintEvent(event);
}

// Returning true swallows the key. Keys meant for other windows, such as the dialogs, pass through
// untouched.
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
        // QDialog would turn these keys into a press of its default button or into reject(), so
        // they stop here.
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Arrow keys are swallowed only while the effect list has the focus, and reach every other
        // widget of the window.
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && focus->objectName() == ControlName(lightingcontrol::kEffectList);
    }
    case Qt::Key_F1:
        // Help opens on the press only, but the release is swallowed as well.
        if (event->type() == QEvent::KeyPress) {
            OpenHelp();
        }
        return true;
    default:
        return false;
    }
}

// Closing the dialog in either way only hides it; the program goes on until Shutdown.
void CTesselixDlg::accept() {
    hide();
}

void CTesselixDlg::reject() {
    hide();
}

// ---------------------------------------------------------------- commands

void CTesselixDlg::OnCommand(int controlId) {
    // Fixed commands are tried first, then the maker links, then the key buttons. An id that fits
    // none of them does nothing.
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
        // Takes the same path as a click on that key, so OnKeyButton decides what happens.
        OnKeyButton(kG9Id);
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
        Shutdown();
        return;
    case kFlipLeftId:
    case kFlipRightId:
        ToggleFlip();
        return;
    case kSwitchId:
        ToggleColourSelection();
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
    if (IsKeyButton(controlId)) {
        OnKeyButton(controlId);
    }
}

// Saves the active profile and writes it to the keyboard if there are unsaved changes; without
// any, only the busy indicator is seen.
void CTesselixDlg::Apply() {
    ShowBusy(true);
    bool written = false;
    if (configurationChanged_ && commands_ != nullptr) {
        // Done on another thread because device callbacks may need this one through SendAndWait.
        // The lambda writes to a local variable, so the call has to have finished before the
        // result is read below.
        RunOffInterfaceThread([this, &written] {
            std::lock_guard lock(ConfigurationLock());
            const int active = commands_->GetActiveProfile();
            // The file is saved first, and the keyboard is written only if that worked. written is
            // true only when both succeeded.
            written = SaveActiveCache(context_.configuration, places_, active, false) &&
                      writer_->WriteAssignmentsToKeyboard(context_.configuration, false) ==
                          kResultSuccess;
        });
    }
    // The indicator stays a moment, so that even a quick Apply is seen to happen.
    WaitWithoutInput(100);
    ShowBusy(false);
    // After a failure the changes still count as unsaved and Apply stays enabled, so the user can
    // try again.
    if (written) {
        SetConfigurationChanged(false);
    }
}

void CTesselixDlg::SetConfigurationChanged(bool changed) {
    configurationChanged_ = changed;
    if (CPngButton* apply = Button(kApplyId)) {
        apply->setEnabled(changed);
    }
}

void CTesselixDlg::ShowBusy(bool shown) {
    if (busyIndicator_ == nullptr) {
        return;
    }
    if (shown) {
        ++busyShows_;
        // Starts each showing from the first frame, not from where the last one stopped.
        busyFrame_ = 0;
        busyIndicator_->setPixmap(busyFrames_[0]);
        busyIndicator_->show();
        busyTimer_.start();
    } else {
        busyTimer_.stop();
        busyIndicator_->hide();
    }
}

void CTesselixDlg::OnBusyTimer() {
    busyFrame_ = (busyFrame_ + 1) % kBusyFrameCount;
    busyIndicator_->setPixmap(busyFrames_[static_cast<std::size_t>(busyFrame_)]);
}

std::string CTesselixDlg::NoKeyboardText() const {
    // A keyboard whose node the system refused to open is not counted; tell the user
    // which node and how to fix it rather than that nothing is connected.
    if (binding_ != nullptr && binding_->Functions().debug(DEVPIPE_DEBUG_OPEN_PROBLEM, nullptr,
                                                           0) == DEVPIPE_PROBLEM_ACCESS_DENIED) {
        std::array<char, 512> node{};
        binding_->Functions().debug(DEVPIPE_DEBUG_OPEN_PROBLEM, node.data(),
                                    static_cast<int>(node.size()));
        // Ends the text even if the library filled the whole buffer, so at most 511 characters are
        // used.
        node.back() = '\0';
        return FormatText(Text("MAIN_NO_ACCESS_PROMPT"), {std::string(node.data())});
    }
    return Text("MAIN_NO_DEVICE_PROMPT");
}

void CTesselixDlg::ShowStep() {
    // With no keyboard counted the window stays closed, and the user gets the reason instead.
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
}

int CTesselixDlg::FlipState() const {
    const auto stored = context_.settings.ReadString(kProfilesSection, kFlipValue);
    // A missing or unreadable value counts as 0. The state is read from the settings each time, so
    // no copy in memory can differ from it.
    return static_cast<int>(ParseDword(stored.value_or("0")).value_or(0));
}

void CTesselixDlg::ToggleFlip() {
    // Any stored value other than 0 counts as flipped, so a stored "2" turns into "0".
    context_.settings.WriteString(kProfilesSection, kFlipValue, FlipState() == 0 ? "1" : "0");
    ApplyFlipState();
}

void CTesselixDlg::ApplyFlipState() {
    // Exactly one of the two groups is enabled: the first when not flipped, the second when
    // flipped.
    const bool flipped = FlipState() != 0;
    for (const int id : kFlipGroup0) {
        if (CPngButton* button = Button(id)) {
            button->setEnabled(!flipped);
        }
    }
    for (const int id : kFlipGroup1) {
        if (CPngButton* button = Button(id)) {
            button->setEnabled(flipped);
        }
    }
    if (CPngButton* indicator = Button(kFlipIndicatorId)) {
        indicator->SetMarked(flipped);
    }
}

void CTesselixDlg::ToggleColourSelection() {
    const bool enabled = !context_.shared.colourSelectionMode.load();
    // Stored before the caption is set, because CaptionSwitchButton reads the flag again.
    context_.shared.colourSelectionMode = enabled;
    CaptionSwitchButton();
    ShowSelectionMarks(enabled);
}

void CTesselixDlg::CaptionSwitchButton() {
    SetCaption(kSwitchId,
               Q(Text(context_.shared.colourSelectionMode.load() ? "MAIN_SWITCH_COLOR_TEXT"
                                                                 : "MAIN_SWITCH_FUNCTION_TEXT")));
}

void CTesselixDlg::OpenAboutBox() {
    // Made on first use and then kept; LanguageStep renews its texts when the language changes.
    if (aboutBox_ == nullptr) {
        aboutBox_ = std::make_unique<CAboutBox>(linkAddress_);
    }
    aboutBox_->show();
    aboutBox_->raise();
    aboutBox_->activateWindow();
}

void CTesselixDlg::OpenHelp() {
    context_.shell.OpenFile(context_.paths.helpFolder / "index.html");
}

void CTesselixDlg::OpenLink(const QString& address) {
    context_.shell.OpenLink(address);
}

void CTesselixDlg::Shutdown() {
    // The wait further down keeps delivering calls to this thread, so a second request to exit can
    // arrive while the first is still at work. It returns here.
    if (shuttingDown_) {
        return;
    }
    hide();
    CloseSubDialogs();
    shuttingDown_ = true;
    previewTimer_.stop();
    lightingRereadTimer_.stop();
    if (namedEvents_ != nullptr) {
        namedEvents_->Close();
    }
    if (trayIcon_ != nullptr) {
        trayIcon_->Remove();
    }
    // Unsaved changes are dropped here and not written to the keyboard.
    SetConfigurationChanged(false);
    lighting_.reset();
    // Cleared before the object is destroyed, so that a count reported from now on finds null and
    // does not start the presence handling again.
    presenceForCallbacks_ = nullptr;
    RunOffInterfaceThread([this] {
        // Presence goes first, then the configuration is emptied under its own lock. The writer is
        // destroyed under the device lock, which waits for whoever holds that lock. The commands
        // and the link, on which the others were built, go last.
        presence_.reset();
        {
            std::lock_guard configurationLock(ConfigurationLock());
            context_.configuration.image.reset();
            context_.configuration.texts.Release();
            context_.configuration.macros.Release();
        }
        {
            std::lock_guard deviceLock(DeviceWriteLock());
            writer_.reset();
        }
        commands_.reset();
        link_.reset();
    });
    // Sent when everything is taken apart; CTesselixApp::Run connects it to the application's
    // quit.
    emit shutdownFinished();
}

// ---------------------------------------------------------------- lighting

void CTesselixDlg::OnLightingRereadTimer() {
    lightingRereadTimer_.stop();
    // The timer can fire when there is no lighting pane, since Shutdown releases it.
    if (lighting_ != nullptr) {
        lighting_->ReadAgain();
    }
}

void CTesselixDlg::OnPreviewTimer() {
    if (lighting_ == nullptr) {
        return;
    }
    lighting_->OnPreviewTimer();
    // Started again only after the work is done, so a slow preview delays the next one and does
    // not pile up. Without a lighting pane the chain ends at the return above.
    previewTimer_.start(50);
}

// ---------------------------------------------------------------- profiles

void CTesselixDlg::RefreshProfileLabel() {
    const int active = commands_ != nullptr ? commands_->GetActiveProfile() : -1;
    // The name is the profile's file name without folder and extension, so a file "Work.dat" shows
    // as "Work". Without commands the number is -1, which leads to the default name.
    const std::string caption = active >= 0 && active < kProfileCount
                                    ? CachePath(places_, active).stem().string()
                                    : Text("DEFAULT_PROFILE_NAME");
    SetCaption(kProfileManagerId, Q(caption));
    SetToolTip(kProfileManagerId, Q(Text("PROFILE_TIP") + caption));
}

void CTesselixDlg::CheckProfileButton(int profile) {
    for (int p = 0; p < kProfileCount; ++p) {
        if (CPngButton* button = Button(kFirstProfileButtonId + p)) {
            // Marks one button and clears the others in the same pass, so two profiles are never
            // marked together.
            button->SetMarked(p == profile);
        }
    }
}

int CTesselixDlg::SwitchProfile(int profile) {
    // Refuses with 0 while there are unsaved changes, which would otherwise be left behind in the
    // old profile.
    if (commands_ == nullptr || configurationChanged_) {
        return 0;
    }
    // A number past the last profile becomes 0, so a step beyond the end comes round to the first.
    // Negative numbers are passed on unchanged.
    commands_->SetActiveProfile(profile >= kProfileCount ? 0 : profile);
    {
        // RefreshAllKeyButtons takes this lock again further down, so it has to be one that the
        // same thread may lock more than once.
        std::lock_guard lock(ConfigurationLock());
        RefreshAllKeyButtons();
    }
    RefreshProfileLabel();
    return 1;
}

// ---------------------------------------------------------------- key buttons

KeyArea* CTesselixDlg::ActiveArea() {
    if (commands_ == nullptr || context_.configuration.image == nullptr) {
        return nullptr;
    }
    const int active = commands_->GetActiveProfile();
    if (active < 0 || active >= kProfileCount) {
        return nullptr;
    }
    return &context_.configuration.image->areas[static_cast<std::size_t>(active)];
}

void CTesselixDlg::SetButtonLabel(int controlId, const std::string& name, const KeyRecord& record) {
    CPngButton* button = Button(controlId);
    if (button == nullptr) {
        return;
    }
    // The macros are passed in as well because a record's label can depend on them. The result
    // gives both the tooltip and whether the key is marked as assigned.
    const KeyButtonLabel label = LabelOfKeyRecord(name, record, context_.configuration.macros);
    SetToolTip(controlId, Q(label.toolTip));
    button->SetMarked(label.assigned);
}

void CTesselixDlg::LabelGButton(int position) {
    const KeyArea* area = ActiveArea();
    // The same button has a record for each bank, and bank_ selects it. Without an active area an
    // empty record is used, which clears an old label.
    const KeyRecord record = area != nullptr
                                 ? (*area)[static_cast<std::size_t>(GKeyIndex(position, bank_))]
                                 : KeyRecord{};
    SetButtonLabel(GKeyButtonTable()[static_cast<std::size_t>(position)], GButtonName(position),
                   record);
}

void CTesselixDlg::LabelKeyButton(int position) {
    const KeyButtonRow& row = KeyButtonTable()[static_cast<std::size_t>(position)];
    const KeyArea* area = ActiveArea();
    // Unlike the G keys, these keys have one record whatever the bank, found by key code.
    const KeyRecord record =
        area != nullptr ? (*area)[static_cast<std::size_t>(KeyIndexOf(row.code))] : KeyRecord{};
    SetButtonLabel(row.controlId, KeyName(row.code), record);
}

void CTesselixDlg::RefreshKeyButtonLabels() {
    // Held over both loops, so that all labels come from the same state of the configuration.
    std::lock_guard lock(ConfigurationLock());
    for (int j = 0; j < kGKeyCount; ++j) {
        LabelGButton(j);
    }
    for (int position = 0; position < kKeyButtonCount; ++position) {
        LabelKeyButton(position);
    }
}

void CTesselixDlg::RefreshAllKeyButtons() {
    RefreshKeyButtonLabels();
    ShowSelectionMarks(context_.shared.colourSelectionMode.load());
    update();
}

// Resets only what the button shows; the record in the configuration stays as it is.
void CTesselixDlg::ResetKeyButtonLabel(int keyIndex) {
    // Looked up with the current bank, and a key that has no button gets nothing to reset.
    const auto controlId = ButtonOfKey(keyIndex, bank_);
    if (!controlId) {
        return;
    }
    const auto key = KeyOfButton(*controlId, bank_);
    if (!key) {
        return;
    }
    const std::string name =
        key->isGKey ? GButtonName(key->position) : KeyName(KeyCodeOf(keyIndex));
    SetButtonLabel(*controlId, name, KeyRecord{});
}

void CTesselixDlg::ClearAllAssignments() {
    {
        std::lock_guard lock(ConfigurationLock());
        // Without an active profile nothing is cleared, and the early return leaves the unsaved
        // state alone.
        KeyArea* area = ActiveArea();
        if (area == nullptr) {
            return;
        }
        // Clears the G keys of the current bank only; the other bank keeps its assignments.
        for (int j = 0; j < kGKeyCount; ++j) {
            (*area)[static_cast<std::size_t>(GKeyIndex(j, bank_))] = KeyRecord{};
            LabelGButton(j);
        }
        for (int position = 0; position < kKeyButtonCount; ++position) {
            const KeyCode code = KeyButtonTable()[static_cast<std::size_t>(position)].code;
            (*area)[static_cast<std::size_t>(KeyIndexOf(code))] = KeyRecord{};
            LabelKeyButton(position);
        }
    }
    SetConfigurationChanged(true);
}

void CTesselixDlg::ShowSelectionMarks(bool enabled) {
    std::lock_guard lock(ConfigurationLock());
    const KeyArea* area = ActiveArea();
    const auto show = [&](int controlId, std::size_t record) {
        CPngButton* button = Button(controlId);
        if (button == nullptr) {
            return;
        }
        if (enabled) {
            // Without an active area the buttons still change to the selection look, and all of
            // them appear unmarked.
            button->SetTwoStateFaces(colourOn_, colourOff_,
                                     area != nullptr && (*area)[record].mark != 0);
        } else {
            button->ClearTwoStateFaces();
        }
    };
    const auto gButtons = GKeyButtonTable();
    // The marks of bank B's G keys lie kGKeyCount records after those of bank A.
    const std::size_t bankOffset = bank_ == GKeyBank::B ? kGKeyCount : 0;
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        show(gButtons[j], j + bankOffset);
    }
    const auto keyButtons = KeyButtonTable();
    for (std::size_t position = 0; position < keyButtons.size(); ++position) {
        show(keyButtons[position].controlId, position);
    }
}

void CTesselixDlg::RefreshGButtonLooks() {
    std::lock_guard lock(ConfigurationLock());
    // BankSwitchStep also runs while the window is being built, when there may be no active
    // profile yet; the labels are then left alone.
    if (ActiveArea() == nullptr) {
        return;
    }
    // The tooltips follow the bank too, so that they name what the keys now do.
    for (int j = 0; j < kGKeyCount; ++j) {
        LabelGButton(j);
    }
}

int CTesselixDlg::OnKeyButton(int controlId) {
    // The lighting pane sees the click first, and if it uses the click, the key's assignment is
    // not touched.
    if (lighting_ != nullptr && lighting_->OnKeyButtonClicked(controlId)) {
        return 0;
    }
    const bool macroEditor = controlId == kG9Id;
    const auto key = KeyOfButton(controlId, bank_);
    // -1 reports a button that stands for no key on this bank; handled clicks return 0.
    if (!key) {
        return -1;
    }
    // In selection mode a click turns the key's mark on or off and opens no assignment.
    if (context_.shared.colourSelectionMode.load()) {
        {
            std::lock_guard lock(ConfigurationLock());
            KeyArea* area = ActiveArea();
            if (area == nullptr) {
                return 0;
            }
            const std::size_t record = key->isGKey ? static_cast<std::size_t>(key->position) +
                                                         (bank_ == GKeyBank::B ? kGKeyCount : 0)
                                                   : static_cast<std::size_t>(key->position);
            KeyRecord& marked = (*area)[record];
            marked.mark = marked.mark != 0 ? 0 : 1;
            if (CPngButton* button = Button(controlId)) {
                button->SetTwoStateFaces(colourOn_, colourOff_, marked.mark != 0);
            }
        }
        // A mark counts as a change like any other: it enables Apply, and SwitchProfile refuses
        // until it has been applied.
        SetConfigurationChanged(true);
        return 0;
    }
    // An empty function means that no assignment dialog is installed, and the click has no effect.
    // ConfigurationLock is not held by this method during the call.
    if (openAssignment_) {
        openAssignment_(key->keyIndex, macroEditor);
    }
    return 0;
}

} // namespace tesselix
