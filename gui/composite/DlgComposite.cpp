/*
 * Runs the dialog that assigns a function to one keyboard key, or that serves as the macro editor
 * alone. Begin notes the key and shows the window; OnInitDialog loads pictures and lists and opens
 * choice_ from the key's stored record. From then on the handlers change choice_ first, and
 * ShowPage or ShowSingleKeyChoice copies it to the controls, so choice_ and not the widgets holds
 * what will be written. Key presses reach it through capture_ while the key field has the focus,
 * and macros through macroPage_. Apply commits the macro list and writes the composed record;
 * Close undoes what opening did and runs on OK, Cancel and destruction.
 */
#include "gui/composite/DlgComposite.h"

#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/geometry/DialogPlacement.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/ProfileImage.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/widgets/ApplicationLook.h"
#include "gui/widgets/ControlName.h"
#include "gui/widgets/FocusOrder.h"
#include "gui/widgets/PrivateMessages.h"
#include "gui/widgets/QtStrings.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <mutex>

namespace tesselix {
namespace {

// The numbers matter beyond being distinct: CreateControls gives the tip label and every label
// numbered from kSingleLabelId upwards the larger font, so a new label above 1201 in its list gets
// that font too.
constexpr int kKeyboardLabelId = 1134;
constexpr int kMouseLabelId = 1135;
constexpr int kDisabledLabelId = 1136;
constexpr int kTipLabelId = 1199;
constexpr int kSingleLabelId = 1201;
constexpr int kMultimediaLabelId = 1202;
constexpr int kFunctionLabelId = 1203;
// The Tab key's catalogue code.
constexpr KeyCode kTabKey = 15;

// A key as the title names it; the G keys with their bank.
std::string EditedKeyName(int keyIndex, int languageIndex) {
    // Keys outside the G banks have one name that takes no language; languageIndex matters just
    // for the G key pattern below.
    if (!IsGKeyIndex(keyIndex)) {
        return KeyIndexName(keyIndex);
    }
    // Bank A's indexes lie below bank B's, so one comparison finds the bank. The index
    // kFirstGKeyIndexBankB + 2 gives position 2 and so "G3" with "B"; the names count from 1, the
    // positions from 0.
    const bool bankB = keyIndex >= kFirstGKeyIndexBankB;
    const int position = keyIndex - (bankB ? kFirstGKeyIndexBankB : kFirstGKeyIndexBankA);
    return FormatText(Text("KEY_G_IN_BANK", languageIndex),
                      {"G" + std::to_string(position + 1), std::string(bankB ? "B" : "A")});
}

// Ties a control to the key of its text. ApplyTexts walks the tables of this type at the opening
// and at each language change, so a fixed text added here needs no further code.
struct TextOfControl {
    int controlId;
    std::string_view textKey;
};

// Image buttons alone may stand here: ApplyTexts looks the ids up with buttons_[id], which for an
// unknown id would insert a null pointer and then use it.
constexpr TextOfControl kCaptions[] = {
    {Tesselix_DlgComposite::kSingleKeyPageId, "SINGLE_KEY"},
    {Tesselix_DlgComposite::kMacroPageId, "PROFILE_MACRO"},
    {Tesselix_DlgComposite::kMultimediaPageId, "MULTI_MEDIA"},
    {Tesselix_DlgComposite::kFunctionPageId, "FUNCTION_KEY"},
    {Tesselix_DlgComposite::kOkId, "PROFILE_OK"},
    {Tesselix_DlgComposite::kCancelId, "PROFILE_CANCLE"},
    {Tesselix_DlgComposite::kApplyId, "PROFILE_APPLY"},
};
// As with the captions, each id has to be one of the image buttons.
constexpr TextOfControl kToolTips[] = {
    {Tesselix_DlgComposite::kClearId, "COMPOSITE_PROMPT_CLEAR"},
    {Tesselix_DlgComposite::kOnScreenKeyboardId, "COMPOSITE_PROMPT_OSK"},
};
// Each id must belong to a QLabel, because ApplyTexts casts the control without a check. The tip
// label is left out, as its text depends on the key and on how the dialog was opened.
constexpr TextOfControl kLabels[] = {
    {kKeyboardLabelId, "IDS_MACRO_KB_KEY"},   {kMouseLabelId, "IDS_MACRO_MOU_KEY"},
    {kDisabledLabelId, "IDS_KEY_DISABLED"},   {kSingleLabelId, "SINGLE_STATIC"},
    {kMultimediaLabelId, "MEDIA_EDIT_TISHI"}, {kFunctionLabelId, "FUNCTION_TISHI"},
};

// The image buttons in the order they are made: the backdrop first, so that it lies
// below every other control of the page.
constexpr int kImageButtonIds[] = {
    Tesselix_DlgComposite::kBackdropId,
    Tesselix_DlgComposite::kTitleId,
    Tesselix_DlgComposite::kSingleKeyPageId,
    Tesselix_DlgComposite::kMacroPageId,
    Tesselix_DlgComposite::kMultimediaPageId,
    Tesselix_DlgComposite::kFunctionPageId,
    Tesselix_DlgComposite::kClearId,
    Tesselix_DlgComposite::kOnScreenKeyboardId,
    Tesselix_DlgComposite::kOkId,
    Tesselix_DlgComposite::kCancelId,
    Tesselix_DlgComposite::kApplyId,
};

// The buttons that only work on the whole dialog, not as the macro editor alone. The title
// is always a disabled button; its disabled face shows which way the dialog opened.
constexpr int kAssignmentOnlyIds[] = {
    Tesselix_DlgComposite::kSingleKeyPageId, Tesselix_DlgComposite::kMultimediaPageId,
    Tesselix_DlgComposite::kFunctionPageId, Tesselix_DlgComposite::kClearId};

// Every page that choice_ can show needs an entry: ShowPage fetches the pictures with at(), which
// throws for a page that was not loaded.
constexpr std::pair<AssignmentPage, SkinPictureSet> kPagePictureSets[] = {
    {AssignmentPage::SingleKey, kCompositeKeyPictures},
    {AssignmentPage::Macro, kCompositeMacroPictures},
    {AssignmentPage::Multimedia, kCompositeMediaPictures},
    {AssignmentPage::Function, kCompositeFunctionPictures},
};

// The dialog's own controls on its dark skin.
constexpr const char* kStyleSheet = R"(
QLabel { color: #DCE3EA; background: transparent; }
QLineEdit, QComboBox {
    color: #E6EBF0; background: #1A1E24; border: 1px solid #2A3039; border-radius: 4px;
    padding: 2px 6px; selection-background-color: #2BB3A6;
}
QLineEdit:disabled, QComboBox:disabled { color: #6E7782; background: #171A1F; }
QComboBox QAbstractItemView { color: #E6EBF0; background: #1A1E24; }
QTableView {
    color: #E6EBF0; background: #1A1E24; gridline-color: #2A3039; border: 1px solid #2A3039;
    selection-background-color: #2BB3A6; selection-color: #0E1A1A;
}
QHeaderView::section { color: #DCE3EA; background: #22272E; border: none; padding: 3px 6px; }
QCheckBox { background: transparent; }
QCheckBox::indicator {
    width: 14px; height: 14px; border: 1px solid #3A424D; border-radius: 3px; background: #1A1E24;
}
QCheckBox::indicator:checked { background: #2BB3A6; border-color: #2BB3A6; }
)";

// How long a taken key, let go, may take to come back as a repeat of the X server (a
// release and a press of the same time) before the focus moves on.
constexpr int kMoveOnMs = 80;

ScreenRect ToScreenRect(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

// The order of the steps matters: ConnectControls uses the pointers that CreateControls fills, and
// the macro page is handed this dialog as its set of controls, so it is built once they exist.
// Nothing about a particular key is known yet; that comes with Begin and OnInitDialog.
Tesselix_DlgComposite::Tesselix_DlgComposite(QWidget* parent, SkinFile skin, Context context)
    : CBaseDialog(parent, std::move(skin)), context_(std::move(context)) {
    setObjectName(QStringLiteral("Tesselix_DlgComposite"));
    setStyleSheet(QString::fromLatin1(kStyleSheet));
    // The dialog is not top-most; it stays with the main window.
    setWindowModality(Qt::ApplicationModal);
    CreateControls();
    ConnectControls();
    macroPage_ = std::make_unique<CMacroPageView>(CMacroPageView::Context{
        .dialog = *this,
        .configuration = context_.configuration,
        .settings = context_.settings,
        .prompt = context_.prompt,
        .dialogs = context_.dialogs,
        .menus = context_.menus,
        .shared = context_.shared,
        .controls = *this,
    });
    connect(macroPage_.get(), &CMacroPageView::edited, this, [this] { SetApplyEnabled(true); });
    // The capture asks OnCapturedEvent about each key event and gets a verdict back: Swallow for
    // an event the dialog has dealt with, PassOn for one that should go its usual way.
    capture_ = std::make_unique<CKeyCapture>(
        *this, [this](const CKeyCapture::KeyEvent& event) { return OnCapturedEvent(event); });
    moveOnTimer_.setSingleShot(true);
    // Each start() begins the 80 ms anew, so the timer runs out only when no repeat of the held
    // key came in between.
    moveOnTimer_.setInterval(kMoveOnMs);
    connect(&moveOnTimer_, &QTimer::timeout, this, [this] { MoveOnFromKeyField(); });
}

// Covers a dialog destroyed while still open: the count of open dialogs and the key button's face
// are put back. After OK or Cancel this is a second Close, which changes neither again.
Tesselix_DlgComposite::~Tesselix_DlgComposite() {
    Close();
}

// ---------------------------------------------------------------- controls

CPngButton* Tesselix_DlgComposite::AddImageButton(int controlId) {
    // The dialog owns the button as its Qt parent; the maps hold plain pointers. An image button
    // is entered in both maps, so Control finds it as well as Button, while loops over buttons_
    // meet image buttons alone.
    auto* button = new CPngButton(this);
    button->setObjectName(ControlName(controlId));
    buttons_[controlId] = button;
    controls_[controlId] = button;
    return button;
}

// The object name comes from the id, in the same way as for the image buttons. The control must
// already have the dialog as its parent, since the map does not own it.
void Tesselix_DlgComposite::AddControl(QWidget* control, int controlId) {
    control->setObjectName(ControlName(controlId));
    controls_[controlId] = control;
}

void Tesselix_DlgComposite::CreateControls() {
    for (const int id : kImageButtonIds) {
        AddImageButton(id);
    }
    buttons_[kBackdropId]->setEnabled(false);
    buttons_[kTitleId]->setEnabled(false);

    const auto add = [this](QWidget* control, int controlId) { AddControl(control, controlId); };
    keyField_ = new QLineEdit(this);
    // Typing cannot change the field. Its text is written by ShowSingleKeyChoice from the key that
    // the capture took.
    keyField_->setReadOnly(true);
    // The filter tells the dialog when the field gains or loses the focus, which is what starts
    // and stops the capture.
    keyField_->installEventFilter(this);
    add(keyField_, kKeyFieldId);
    keyboardBox_ = new QCheckBox(this);
    add(keyboardBox_, kKeyboardBoxId);
    mouseBox_ = new QCheckBox(this);
    add(mouseBox_, kMouseBoxId);
    disabledBox_ = new QCheckBox(this);
    add(disabledBox_, kDisabledBoxId);
    mouseList_ = new QComboBox(this);
    add(mouseList_, kMouseListId);
    multimediaList_ = new QComboBox(this);
    add(multimediaList_, kMultimediaListId);
    functionList_ = new QComboBox(this);
    add(functionList_, kFunctionListId);

    QFont labelFont(QStringLiteral("Arial Unicode MS"));
    labelFont.setPointSizeF(10.8);
    for (const int id : {kKeyboardLabelId, kMouseLabelId, kDisabledLabelId, kTipLabelId,
                         kSingleLabelId, kMultimediaLabelId, kFunctionLabelId}) {
        auto* label = new QLabel(this);
        label->setWordWrap(true);
        // The tip and the three instruction labels (1199 and 1201 to 1203) get the larger font;
        // the labels beside the boxes (1134 to 1136) keep the default one.
        if (id == kTipLabelId || id >= kSingleLabelId) {
            label->setFont(labelFont);
        }
        add(label, id);
    }
    combinationNotice_ = new QLabel(this);
    combinationNotice_->setWordWrap(true);
    add(combinationNotice_, kCombinationNoticeId);
    combinationMacro_ = new QPushButton(this);
    combinationMacro_->setStyleSheet(SkinPushButtonStyle());
    add(combinationMacro_, kCombinationMacroId);
    for (const int id : {kSingleKeyPageId, kMacroPageId, kMultimediaPageId, kFunctionPageId, kOkId,
                         kCancelId, kApplyId}) {
        // The present style is read, changed and set back, so that the parts not named here keep
        // their values.
        ButtonTextStyle style = buttons_[id]->TextStyle();
        style.drawText = true;
        style.pointSize = 9;
        style.faceName = QStringLiteral("DejaVu Sans");
        buttons_[id]->SetTextStyle(style);
    }
}

void Tesselix_DlgComposite::ConnectControls() {
    const auto onClick = [this](int id, auto handler) {
        connect(buttons_[id], &QAbstractButton::clicked, this, handler);
    };
    connect(combinationMacro_, &QPushButton::clicked, this, [this] { OnCombinationMacro(); });
    onClick(kSingleKeyPageId, [this] { OnPageButton(AssignmentPage::SingleKey); });
    onClick(kMacroPageId, [this] { OnPageButton(AssignmentPage::Macro); });
    onClick(kMultimediaPageId, [this] { OnPageButton(AssignmentPage::Multimedia); });
    onClick(kFunctionPageId, [this] { OnPageButton(AssignmentPage::Function); });
    onClick(kClearId, [this] { OnClear(); });
    onClick(kOnScreenKeyboardId, [this] { context_.shell.StartOnScreenKeyboard(); });
    onClick(kOkId, [this] { accept(); });
    onClick(kCancelId, [this] { reject(); });
    onClick(kApplyId, [this] { Apply(); });
    // The three boxes work as a group: a click always checks the clicked one.
    connect(keyboardBox_, &QCheckBox::clicked, this, [this] { OnInput(SingleKeyInput::Keyboard); });
    // The signal is clicked and not toggled: ShowSingleKeyChoice sets the marks with setChecked,
    // which does not emit clicked, so refreshing the boxes cannot come back here as a new choice.
    connect(mouseBox_, &QCheckBox::clicked, this, [this] { OnInput(SingleKeyInput::Mouse); });
    connect(disabledBox_, &QCheckBox::clicked, this, [this] { OnInput(SingleKeyInput::Disabled); });
    // activated comes from the user's own selection. The setCurrentIndex calls in FillLists,
    // ShowPage and ShowSingleKeyChoice do not emit it, so filling a list neither changes choice_
    // nor enables Apply.
    connect(mouseList_, &QComboBox::activated, this, [this](int entry) {
        choice_.SelectMouseEntry(entry);
        SetApplyEnabled(true);
    });
    connect(multimediaList_, &QComboBox::activated, this, [this](int entry) {
        choice_.SelectMultimediaEntry(entry);
        SetApplyEnabled(true);
    });
    connect(functionList_, &QComboBox::activated, this, [this](int entry) {
        choice_.SelectFunctionEntry(entry);
        SetApplyEnabled(true);
    });
}

// Gives null for an id that is not an image button, even when another kind of control has it.
CPngButton* Tesselix_DlgComposite::Button(int controlId) const {
    const auto found = buttons_.find(controlId);
    return found != buttons_.end() ? found->second : nullptr;
}

// Finds controls of every kind by id, image buttons included; null when the dialog has none with
// that id.
QWidget* Tesselix_DlgComposite::Control(int controlId) const {
    const auto found = controls_.find(controlId);
    return found != controls_.end() ? found->second : nullptr;
}

// ---------------------------------------------------------------- opening

void Tesselix_DlgComposite::Begin(int keyIndex, bool macroEditorOnly, CPngButton* keyButton) {
    // A dialog already open keeps the key it is editing. Taking a second key here would also lose
    // the first keyButton_, whose pressed face Close has to clear.
    if (isVisible()) {
        return;
    }
    // These three are set before show(), because opening reads them: the record to load, the
    // buttons to enable and the place on the screen all depend on them.
    keyIndex_ = keyIndex;
    macroEditorOnly_ = macroEditorOnly;
    keyButton_ = keyButton;
    // The key shows its pressed face while it is edited; the button itself lets go of
    // its pressed state when the dialog takes the focus.
    if (keyButton_ != nullptr) {
        // Both faces are the pressed one, so the button looks pressed whichever of its two states
        // it is in. Close takes the faces off again.
        keyButton_->SetTwoStateFaces(keyButton_->Faces().pressed, keyButton_->Faces().pressed,
                                     true);
    }
    show();
    raise();
    activateWindow();
}

// Begin, followed by waiting until the dialog closes. exec() would itself show a hidden dialog, so
// it is skipped when the opening failed and left the window hidden.
void Tesselix_DlgComposite::Run(int keyIndex, bool macroEditorOnly, CPngButton* keyButton) {
    Begin(keyIndex, macroEditorOnly, keyButton);
    if (isVisible()) {
        exec();
    }
}

bool Tesselix_DlgComposite::OnInitDialog() {
    // A failure here returns before the dialog is counted as open, so there is no count to give
    // back.
    if (!CBaseDialog::OnInitDialog() || !LoadPictures()) {
        return false;
    }
    // counted_ remembers that this opening raised the shared count, so that Close lowers it
    // exactly once per opening.
    ++context_.window.assignmentDialogsOpen;
    counted_ = true;
    LayOutControls();
    ChainTabOrderByReading(*this, nullptr);
    FillLists();
    SetApplyEnabled(false);

    // choice_ is opened before ShowPage, which asks it for the page and the start value. The
    // record is a copy, so later changes to choice_ leave the configuration alone until Apply.
    choice_.Open(keyIndex_, EditedRecord(), macroEditorOnly_);
    tabPassesKeyField_ = true;
    for (const int id : kAssignmentOnlyIds) {
        // Set in both directions, because the same dialog object may be opened as the macro editor
        // once and for a key the next time.
        buttons_[id]->setEnabled(!macroEditorOnly_);
    }
    keyField_->clear();
    keyboardBox_->setText(QString());
    mouseBox_->setText(QString());
    disabledBox_->setText(QString());
    // A button that could start nothing is left out.
    buttons_[kOnScreenKeyboardId]->setVisible(context_.shell.FindOnScreenKeyboard().has_value());
    // The macro list is loaded before ShowPage(true) hands the macro page the value stored on the
    // key.
    macroPage_->Load();
    ShowPage(true);
    PlaceBesideKeyButton();
    // The opening sends itself the message that a change of language brings, so the texts are set
    // in one place, ApplyTexts. sendEvent returns after delivery, which is why the event may live
    // on the stack.
    CPrivateMessageEvent language(PrivateMessage::Language, kTagLanguage, CurrentLanguageIndex());
    QCoreApplication::sendEvent(this, &language);
    return true;
}

// Loads the pictures at the first opening and keeps them for later ones. pictures_ is assigned
// after every set has loaded, so it doubles as the mark of success: after a failure it stays empty
// and the next opening tries again.
bool Tesselix_DlgComposite::LoadPictures() {
    if (pictures_) {
        return true;
    }
    const auto load = [this](const SkinPictureSet& set, PagePictures& into) {
        // Pairs each picture name with the place its surface goes to, so one loop loads the four
        // states of a set.
        for (auto [name, surface] :
             {std::pair{set.normal, &into.normal}, std::pair{set.over, &into.over},
              std::pair{set.down, &into.down}, std::pair{set.disable, &into.disable}}) {
            *surface = LoadStateSurface(name, MissingPicture::EndsProgram);
            if (*surface == nullptr) {
                return false;
            }
        }
        return true;
    };
    // Collected in a local map first; a failure halfway drops the sets loaded so far and leaves
    // pictures_ empty.
    std::map<AssignmentPage, PagePictures> pages;
    for (const auto& [page, set] : kPagePictureSets) {
        if (!load(set, pages[page])) {
            return false;
        }
    }
    if (!load(kCompositeMacroEditorPictures, editorPictures_)) {
        return false;
    }
    pictures_ = std::move(pages);
    return true;
}

void Tesselix_DlgComposite::LayOutControls() {
    for (const auto& control : kCompositeControls) {
        // The layout table may name a control that this dialog did not make; such an entry is
        // passed over.
        if (QWidget* widget = Control(control.controlId)) {
            PlaceControl(*widget, control.key);
            if (auto* button = qobject_cast<CPngButton*>(widget)) {
                // All image buttons share the same pictures, so each has to know its own position
                // in them. pos() is right only after PlaceControl has moved the button.
                button->SetFacePosition(button->pos());
            }
        }
    }
    // The skin has no place for the combination's notice: it goes below the last choice,
    // as wide as the choices.
    const QRect below = Control(kDisabledBoxId)->geometry();
    // QRect's right() and bottom() are the last pixel inside. With the box at y 200 and 20 high,
    // bottom() is 219, the notice starts at 231 and ends at 286, and the button goes to 292. With
    // the left edge at 100 and right at 400 the notice is 240 wide.
    const int right = keyField_->geometry().right();
    // Clear of the page picture at the right.
    combinationNotice_->setGeometry(below.left(), below.bottom() + 12, right - below.left() - 60,
                                    56);
    combinationMacro_->move(below.left(), combinationNotice_->geometry().bottom() + 6);
}

void Tesselix_DlgComposite::FillLists() {
    const auto fill = [](QComboBox& list, int count, auto textOf) {
        // clear() drops the selection, so the entry is remembered first and a change of language
        // keeps it. An empty list reports -1, which becomes entry 0 at the first filling.
        const int selected = std::max(list.currentIndex(), 0);
        list.clear();
        for (int entry = 0; entry < count; ++entry) {
            list.addItem(Q(textOf(entry)));
        }
        list.setCurrentIndex(selected);
    };
    fill(*mouseList_, kMouseChoiceCount,
         [](int entry) { return Text(KeyStringId(MouseChoiceKeyCode(entry))); });
    fill(*multimediaList_, kMultimediaChoiceCount,
         [](int entry) { return KeyName(MultimediaChoiceKeyCode(entry)); });
    fill(*functionList_, kFunctionChoiceCount,
         [](int entry) { return Text(FunctionChoiceStringId(entry)); });
}

// Returns a copy made under the configuration lock, so the caller needs no lock to use it. Without
// an image, an active profile in range or a key index in range the result is a default record, and
// the dialog still opens; Apply then makes its own checks before writing.
KeyRecord Tesselix_DlgComposite::EditedRecord() const {
    std::lock_guard lock(ConfigurationLock());
    const int active = context_.activeProfile.ActiveProfile();
    if (context_.configuration.image == nullptr || active < 0 || active >= kProfileCount ||
        keyIndex_ < 0 || keyIndex_ >= kKeyIndexCount) {
        return {};
    }
    return context_.configuration.image
        ->areas[static_cast<std::size_t>(active)][static_cast<std::size_t>(keyIndex_)];
}

// Puts the dialog beside the key being edited, or in the middle of the screen for the macro editor
// or when no key button was given. The screen is the key's, else the parent's, else the primary
// one; with none at all the dialog stays where it is.
void Tesselix_DlgComposite::PlaceBesideKeyButton() {
    QScreen* screen = nullptr;
    std::optional<QRect> key;
    if (keyButton_ != nullptr && !macroEditorOnly_) {
        key = QRect(keyButton_->mapToGlobal(QPoint(0, 0)), keyButton_->size());
        // screenAt gives null when the key's centre lies on no screen. key stays set in that case,
        // and the dialog is placed beside it within the screen found below.
        screen = QGuiApplication::screenAt(key->center());
    }
    if (screen == nullptr && parentWidget() != nullptr) {
        screen = parentWidget()->screen();
    }
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    // The available area leaves out what the desktop reserves, such as panels, so that the dialog
    // is not placed under them.
    const ScreenRect area = ToScreenRect(screen->availableGeometry());
    const ScreenPoint corner = key ? PlaceBesideKey(ToScreenRect(*key), width(), height(), area)
                                   : CentreOnScreen(width(), height(), area);
    move(corner.x, corner.y);
}

// ---------------------------------------------------------------- texts

bool Tesselix_DlgComposite::event(QEvent* event) {
    // Private messages end here even when they are not about the language; they do not reach the
    // base class.
    if (CPrivateMessageEvent::IsPrivateMessage(*event)) {
        const auto& message = static_cast<const CPrivateMessageEvent&>(*event);
        if (message.Message() == PrivateMessage::Language && message.Tag() == kTagLanguage) {
            ApplyTexts(static_cast<int>(message.Parameter()));
        }
        return true;
    }
    return CBaseDialog::event(event);
}

// Sets every text that depends on the language, at the opening and while the dialog is open. The
// labels come before the accessible names, which are copied from them, and the lists before the
// single key choice, which selects an entry in the mouse list.
void Tesselix_DlgComposite::ApplyTexts(int languageIndex) {
    for (const auto& caption : kCaptions) {
        buttons_[caption.controlId]->setText(Q(Text(caption.textKey, languageIndex)));
    }
    for (const auto& tip : kToolTips) {
        buttons_[tip.controlId]->SetToolTipText(Q(Text(tip.textKey, languageIndex)), true);
    }
    for (const auto& label : kLabels) {
        static_cast<QLabel*>(Control(label.controlId))
            ->setText(Q(Text(label.textKey, languageIndex)));
    }
    // The boxes carry no caption of their own (their labels sit beside them): screen
    // readers name them by their labels.
    const std::pair<QCheckBox*, int> boxLabels[] = {{keyboardBox_, kKeyboardLabelId},
                                                    {mouseBox_, kMouseLabelId},
                                                    {disabledBox_, kDisabledLabelId}};
    for (const auto& [box, labelId] : boxLabels) {
        box->setAccessibleName(static_cast<QLabel*>(Control(labelId))->text());
    }
    // The key field shows the taken key; it is named for what it takes.
    keyField_->setAccessibleName(static_cast<QLabel*>(Control(kKeyboardLabelId))->text());
    keyField_->setToolTip(Q(Text("SINGLE_STATIC", languageIndex)));
    // The title names the key: Caps Lock, G1 in bank A and G1 in bank B look alike otherwise.
    const QString title = macroEditorOnly_
                              ? Q(Text("MACRO_EDIT_TISHI", languageIndex))
                              : Q(FormatText(Text("KEY_SETTING_TITLE_OF", languageIndex),
                                             {EditedKeyName(keyIndex_, languageIndex)}));
    static_cast<QLabel*>(Control(kTipLabelId))->setText(title);
    setWindowTitle(title);
    FillLists();
    macroPage_->ApplyTexts(languageIndex);
    // Writes the key's name and the combination notice again in the new language. On another page
    // this can wait, since ShowPage does it when the single key page is shown.
    if (choice_.Page() == AssignmentPage::SingleKey) {
        ShowSingleKeyChoice();
    }
}

// ---------------------------------------------------------------- pages

void Tesselix_DlgComposite::ShowPage(bool initial) {
    // Brings all controls in line with choice_.Page(). The other pages' controls are hidden rather
    // than removed, so they keep their contents.
    const AssignmentPage page = choice_.Page();
    // The start value goes to the macro page at the opening alone. On later visits it gets none,
    // so the value stored on the key is not handed over again after the user may have selected
    // something else.
    macroPage_->Show(page == AssignmentPage::Macro,
                     initial ? std::optional<std::uint32_t>(choice_.StartValue()) : std::nullopt);
    const bool single = page == AssignmentPage::SingleKey;
    const bool multimedia = page == AssignmentPage::Multimedia;
    const bool function = page == AssignmentPage::Function;
    for (const int id : {kKeyFieldId, kKeyboardBoxId, kMouseBoxId, kMouseListId, kKeyboardLabelId,
                         kMouseLabelId, kDisabledBoxId, kDisabledLabelId}) {
        Control(id)->setVisible(single);
    }
    // The instruction labels speak of assigning a key, so the macro editor alone does not show
    // them.
    Control(kSingleLabelId)->setVisible(single && !macroEditorOnly_);
    Control(kMultimediaListId)->setVisible(multimedia);
    Control(kMultimediaLabelId)->setVisible(multimedia && !macroEditorOnly_);
    Control(kFunctionListId)->setVisible(function);
    Control(kFunctionLabelId)->setVisible(function && !macroEditorOnly_);
    ShowCombinationNotice();

    UseFacesOf(macroEditorOnly_ && page == AssignmentPage::Macro ? editorPictures_
                                                                 : pictures_->at(page));
    if (single) {
        // This enables the field or list of the chosen input, and has to come before the focus is
        // set: Qt gives no focus to a disabled widget.
        ShowSingleKeyChoice();
        FocusSingleKeyChoice();
    } else if (multimedia) {
        multimediaList_->setCurrentIndex(choice_.MultimediaEntry());
        multimediaList_->setFocus();
    } else if (function) {
        functionList_->setCurrentIndex(choice_.FunctionEntry());
        functionList_->setFocus();
    }
    // The event filter alone would not do. In a window that is not active yet, setFocus sends no
    // focus event, and the one that comes with the activation has the reason the filter ignores;
    // so the capture is brought up to date here directly.
    UpdateCapture();
}

void Tesselix_DlgComposite::FocusSingleKeyChoice() {
    switch (choice_.Input()) {
    case SingleKeyInput::Keyboard:
        keyField_->setFocus();
        break;
    case SingleKeyInput::Mouse:
        mouseList_->setFocus();
        break;
    case SingleKeyInput::Disabled:
        disabledBox_->setFocus();
        break;
    }
}

void Tesselix_DlgComposite::MoveOnFromKeyField() {
    // Forgotten first, so that a later event of the same key no longer starts the timer.
    heldTakenKey_ = kNoKey;
    // The key is chosen: what comes next is OK, unless a combination waits for its answer.
    if (focusWidget() == keyField_) {
        // With the focus check above, a user who went elsewhere during the 80 ms is not pulled
        // back. This runs from the timer, outside the capture's handler, because moving the focus
        // stops the capture.
        if (combinationMacro_->isVisible()) {
            combinationMacro_->setFocus(Qt::TabFocusReason);
        } else {
            buttons_[kOkId]->setFocus(Qt::TabFocusReason);
        }
    }
}

void Tesselix_DlgComposite::UpdateCapture() {
    // All three conditions are needed: the page is shown, the input is Keyboard (otherwise the
    // field is disabled) and the field has the focus. Whoever changes one of them has to call this
    // afterwards.
    if (choice_.Page() == AssignmentPage::SingleKey && keyField_->isEnabled() &&
        focusWidget() == keyField_) {
        capture_->Start();
    } else {
        capture_->Stop();
    }
}

bool Tesselix_DlgComposite::eventFilter(QObject* watched, QEvent* event) {
    // A window losing or gaining the activation keeps the capture as it is; the grab holds
    // the keyboard meanwhile.
    if (watched == keyField_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A click into the field means that Tab itself may be the wanted key. Any other way
            // in, such as Tab or the focus set by OnInput, lets Tab lead out again, so that nobody
            // without a mouse gets stuck.
            tabPassesKeyField_ = reason != Qt::MouseFocusReason;
        }
        UpdateCapture();
    }
    // The event is only observed; the field still gets it and handles its focus as usual.
    return CBaseDialog::eventFilter(watched, event);
}

void Tesselix_DlgComposite::ShowSingleKeyChoice() {
    // The controls are set from choice_ here, not the other way round, so this can be called at
    // any time to bring them back in line.
    const bool keyboard = choice_.Input() == SingleKeyInput::Keyboard;
    const bool mouse = choice_.Input() == SingleKeyInput::Mouse;
    // Also while the list is off, so that it never shows an earlier key's choice.
    mouseList_->setCurrentIndex(choice_.MouseEntry());
    // The field is empty unless the choice is a plain key that has been taken. A key that carries
    // a macro or a multimedia function therefore shows no name left over from before.
    keyField_->setText(keyboard && choice_.Mode() == kKeyKindKey && choice_.CapturedKey() != kNoKey
                           ? Q(KeyName(choice_.CapturedKey()))
                           : QString());
    keyField_->setEnabled(keyboard);
    mouseList_->setEnabled(mouse);
    // Comes after setEnabled, since UpdateCapture looks at whether the field is enabled: switching
    // to Mouse ends the capture here.
    UpdateCapture();
    keyboardBox_->setChecked(keyboard);
    mouseBox_->setChecked(mouse);
    disabledBox_->setChecked(choice_.Input() == SingleKeyInput::Disabled);
    ShowCombinationNotice();
}

void Tesselix_DlgComposite::ShowCombinationNotice() {
    const auto& combination = choice_.Combination();
    // choice_ may still hold a combination while another page or input is selected, so its
    // presence is not enough to show the notice.
    const bool shown = combination && choice_.Page() == AssignmentPage::SingleKey &&
                       choice_.Input() == SingleKeyInput::Keyboard && choice_.Mode() == kKeyKindKey;
    if (shown) {
        combinationNotice_->setText(
            Q(FormatText(Text("COMPOSITE_COMBINATION_NOTICE"),
                         {CombinationName(*combination), KeyName(combination->key)})));
        combinationMacro_->setText(
            Q(FormatText(Text("COMPOSITE_COMBINATION_MACRO"), {CombinationName(*combination)})));
        // The caption's length follows the combination's name, and LayOutControls sets the
        // button's place but not its size.
        combinationMacro_->adjustSize();
    }
    combinationNotice_->setVisible(shown);
    combinationMacro_->setVisible(shown);
}

void Tesselix_DlgComposite::OnCombinationMacro() {
    const auto& combination = choice_.Combination();
    // When the macro page does not take the macro, the dialog stays on the single key page and the
    // choice is unchanged.
    if (!combination || !macroPage_->AddCopyOf(CombinationMacro(*combination))) {
        return;
    }
    // Goes the way of a click on the page button, which also enables Apply.
    OnPageButton(AssignmentPage::Macro);
}

void Tesselix_DlgComposite::UseFacesOf(const PagePictures& pictures) {
    const ButtonFaces faces{pictures.normal, pictures.over, pictures.down, pictures.disable,
                            pictures.normal};
    for (const auto& [id, button] : buttons_) {
        // Every image button gets the same set, the backdrop and the title included. Those two are
        // disabled, so it is the set's disabled picture that forms the page's background and
        // heading.
        button->SetFaces(faces);
    }
}

void Tesselix_DlgComposite::SetApplyEnabled(bool enabled) {
    buttons_[kApplyId]->setEnabled(enabled);
}

void Tesselix_DlgComposite::OnPageButton(AssignmentPage page) {
    // False means that the page was not changed, and then a click does not enable Apply.
    if (!choice_.ChoosePage(page)) {
        return;
    }
    ShowPage();
    SetApplyEnabled(true);
}

void Tesselix_DlgComposite::OnClear() {
    // Apply is enabled when clearing changed something, but the page is shown again either way,
    // since the controls must match whatever choice_ now holds.
    if (choice_.Clear()) {
        SetApplyEnabled(true);
    }
    ShowPage();
}

void Tesselix_DlgComposite::OnInput(SingleKeyInput input) {
    choice_.ChooseInput(input);
    // Also repairs the marks. Clicking a box that is already checked makes Qt uncheck it, and
    // setChecked(true) in here puts the mark back. It enables the key field too, which the focus
    // below needs.
    ShowSingleKeyChoice();
    // Checking Keyboard means the next key is the one wanted.
    if (input == SingleKeyInput::Keyboard) {
        keyField_->setFocus(Qt::OtherFocusReason);
    }
    SetApplyEnabled(true);
}

CKeyCapture::Verdict Tesselix_DlgComposite::OnCapturedEvent(const CKeyCapture::KeyEvent& event) {
    // Decides in a fixed order: Tab that may leave the field, then noting the event, then
    // multimedia keys, then the release of a key already taken, and last whether this event is the
    // key to take.
    const KeyCode key = event.key;
    // Reached from the keyboard (or at the opening), the field lets Tab move on until it
    // has taken a key: the keyboard alone gets past it. Clicked, it takes Tab too.
    if (key == kTabKey && tabPassesKeyField_) {
        return CKeyCapture::Verdict::PassOn;
    }
    // Presses and releases are both noted before the key can be taken, even for events that end up
    // passed on or swallowed. Repeats are left out, as they are neither a new press nor a release.
    if (!event.autoRepeat) {
        choice_.NoteKeyEvent(key, event.press);
    }
    // Volume Up pressed into the field means Volume Up: its entry of the multimedia page.
    if (event.press && !event.autoRepeat && choice_.Input() == SingleKeyInput::Keyboard &&
        IsMultimediaKey(key) && choice_.TakeMultimediaKey(key)) {
        // TakeMultimediaKey has already changed choice_ when it returned true, which is why it
        // stands last in the condition. What is left is to show the new page.
        ShowPage();
        SetApplyEnabled(true);
        buttons_[kOkId]->setFocus(Qt::TabFocusReason);
        return CKeyCapture::Verdict::Swallow;
    }
    // Decides when the taken key has really been let go. While it is held, the X server sends a
    // release and a press together: the release starts the timer and the press stops it. After the
    // last release no press follows, and 80 ms later the focus moves on. kNoKey is excluded
    // because heldTakenKey_ has that value when no key is held.
    if (key != kNoKey && key == heldTakenKey_) {
        if (event.press) {
            moveOnTimer_.stop(); // a repeat: still held
        } else {
            moveOnTimer_.start();
        }
    }
    // Only Take goes past the switch; the other two results leave choice_ as it is at this point.
    switch (ClassifyCaptureEvent(key, event.press, event.autoRepeat, choice_.Input())) {
    case CaptureAction::PassOn:
        return CKeyCapture::Verdict::PassOn;
    case CaptureAction::Swallow:
        return CKeyCapture::Verdict::Swallow;
    case CaptureAction::Take:
        break;
    }
    choice_.TakeKey(key);
    // Having taken a key, the field no longer lets Tab through, so a Tab pressed while the field
    // still has the focus is handled like other keys.
    tabPassesKeyField_ = false;
    ShowSingleKeyChoice();
    SetApplyEnabled(true);
    // Sent after choice_ and the controls have the new key, so a receiver sees the finished state.
    emit keyTaken(key);
    heldTakenKey_ = key;
    // Print Screen is taken at its release. The capture must not stop inside its handler.
    if (!event.press) {
        // heldTakenKey_ was not yet set when this release passed the check above, so the timer has
        // to be started here. A key taken at its press gets there with its later release.
        moveOnTimer_.start();
    }
    return CKeyCapture::Verdict::Swallow;
}

// ---------------------------------------------------------------- keys of the dialog

void Tesselix_DlgComposite::keyPressEvent(QKeyEvent* event) {
    // QDialog would close on Escape and click a default button on Enter, so these keys are
    // accepted before the base class sees them.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Neither closes the dialog.
        event->accept();
        return;
    case Qt::Key_F1:
        // While a macro is being recorded F1 opens no help page, but it is still accepted and goes
        // no further.
        if (!macroPage_->Recording()) {
            context_.shell.OpenFile(context_.helpPage);
        }
        event->accept();
        return;
    default:
        CBaseDialog::keyPressEvent(event);
    }
}

// ---------------------------------------------------------------- Apply and closing

MacroChoice Tesselix_DlgComposite::MacroPageChoice() const {
    // A snapshot of the macro page for Compose. Apply takes it after Commit, so that the record is
    // composed from the page as it stands once the list has been handed over.
    return {.listEmpty = macroPage_->ListEmpty(),
            .selectedNumber = macroPage_->SelectedNumber(),
            .cycles = macroPage_->Cycles()};
}

bool Tesselix_DlgComposite::CanWriteRecord(int area) const {
    // The area is the active profile's number; a negative one means that no profile is known to be
    // active. Both indexes are checked before they can be used to reach into the image.
    if (area < 0 || area >= static_cast<int>(kKeyAreaCount) || keyIndex_ < 0 ||
        keyIndex_ >= static_cast<int>(kKeyRecordsPerArea)) {
        return false;
    }
    // The lock covers just this look at the image and is released on return, so Apply still checks
    // the result of the write itself.
    std::lock_guard lock(ConfigurationLock());
    return context_.configuration.image != nullptr;
}

bool Tesselix_DlgComposite::Apply() {
    // Checked before the macro page hands its list to the store: a record that cannot be
    // written (the active profile unknown, no image loaded) leaves the store as it was and
    // the dialog open.
    const int area = context_.activeProfile.ActiveProfile();
    if (!CanWriteRecord(area)) {
        return false;
    }
    // The macro list and the key record are one step of the edit history.
    const CEditSession::StepGroup oneStep(context_.session);
    // The list is committed first and the history told which macro numbers were loaded and which
    // were kept; the key record follows. oneStep lives until Apply returns, by whichever way, so
    // all of it falls into one group.
    const CMacroPageView::Committed committed = macroPage_->Commit();
    context_.session.MacroListCommitted(committed.loadedNumbers, committed.keptNumbers);
    const KeyRecord composed = choice_.Compose(MacroPageChoice());
    // On failure the configuration is not marked as edited, recordWritten is not sent, and Apply
    // stays enabled for another try.
    if (!WriteComposedRecord(context_.configuration, area, keyIndex_, composed)) {
        return false;
    }
    context_.session.MarkEdited();
    emit recordWritten();
    SetApplyEnabled(false);
    return true;
}

// The counterpart of Begin and OnInitDialog. It can run more than once for one opening, as with OK
// followed by destruction: counted_ and keyButton_ are reset at their first use, so the count goes
// from 1 to 0 and no further.
void Tesselix_DlgComposite::Close() {
    capture_->Stop();
    moveOnTimer_.stop();
    heldTakenKey_ = kNoKey;
    macroPage_->Close();
    if (counted_) {
        counted_ = false;
        --context_.window.assignmentDialogsOpen;
    }
    // The button belongs to someone else and has to live as long as the dialog is open; the
    // pointer is dropped here so that it is not used afterwards.
    if (keyButton_ != nullptr) {
        keyButton_->ClearTwoStateFaces();
        keyButton_ = nullptr;
    }
}

void Tesselix_DlgComposite::accept() {
    // OK closes only once its choice is in the configuration.
    if (!Apply()) {
        return;
    }
    // The keyboard capture and the shared count are given up before the base class ends the
    // dialog, so code that continues after exec() finds them released.
    Close();
    SetApplyEnabled(false);
    CBaseDialog::accept();
}

// Leaves without writing, so changes since the last Apply are dropped. A key record written by an
// earlier Apply stays in the configuration.
void Tesselix_DlgComposite::reject() {
    Close();
    SetApplyEnabled(false);
    CBaseDialog::reject();
}

} // namespace tesselix
