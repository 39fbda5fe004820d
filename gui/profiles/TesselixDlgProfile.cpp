/*
 * Shows the modal list of profile files and carries out its buttons. Every button's click goes
 * through OnCommand, and the rows live in model_, which is filled again at each initialisation.
 * The Apply button's enabled state is the dialog's only record of unapplied changes: edits switch
 * it on, and a refill, a finished Apply or a switch from the main window switches it off. Apply
 * first settles the main window's edits, then writes the rows to the settings, then emits applied.
 * File dialogs and questions run an event loop, so the handlers check afterwards whether the
 * dialog is still open before they change anything.
 */
#include "gui/profiles/TesselixDlgProfile.h"

#include "core/profiles/ProfileFile.h"
#include "core/text/SkinLayouts.h"
#include "core/text/Text.h"
#include "gui/profiles/ProfileFileQuestions.h"
#include "gui/profiles/ProfileListModel.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/ProgramEnd.h"
#include "gui/widgets/QtStrings.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>

namespace tesselix {

namespace {

// Ties a button to the key of its text; ApplyTexts looks the button up by id and passes over an
// entry whose button does not exist.
struct ButtonText {
    int controlId;
    const char* textKey;
    bool caption; // drawn on the button; otherwise its tooltip
};
constexpr ButtonText kButtonTexts[] = {
    {CTesselix_DlgProfile::kOkId, "PROFILE_OK", true},
    {CTesselix_DlgProfile::kCancelId, "PROFILE_CANCLE", true},
    {CTesselix_DlgProfile::kApplyId, "PROFILE_APPLY", true},
    {CTesselix_DlgProfile::kAddId, "PROFILE_ADD_PROMPT", false},
    {CTesselix_DlgProfile::kLoadId, "PROFILE_LOAD_PROMPT", false},
    {CTesselix_DlgProfile::kDeleteId, "PROFILE_DELETE_PROMPT", false},
};

// The column widths of the list, by column.
constexpr int kColumnWidths[] = {60, 120, 230};

// The list on the dialog's dark card: light text, grid lines in the card's edge colour.
constexpr const char* kListStyle =
    "QTableView { background: #151b22; color: #dce3ea; gridline-color: #2c3641;"
    " selection-background-color: #2ec4b6; selection-color: #0e1a1a; border: none; }"
    "QHeaderView::section { background: #1e2630; color: #aab4bf; border: none;"
    " border-right: 1px solid #2c3641; padding: 2px 6px; }"
    "QTableView::indicator { width: 12px; height: 12px; border: 1px solid #8a949f;"
    " border-radius: 2px; background: #151b22; }"
    "QTableView::indicator:checked { background: #2ec4b6; border-color: #2ec4b6; }";

// The title beside the dialog's icon, in the title bar.
constexpr const char* kTitleStyle = "color: #dce3ea; font-family: 'DejaVu Sans'; font-size: 10pt;";

} // namespace

CTesselix_DlgProfile::CTesselix_DlgProfile(QWidget* parent, SkinFile skin, Context context)
    : CBaseDialog(parent, std::move(skin)), context_(std::move(context)),
      model_(new CProfileListModel(this)) {
    setModal(true);
    // This signal covers check marks only; Add, Load and DeleteSelected change the rows themselves
    // and so enable Apply on their own.
    connect(model_, &CProfileListModel::checkEdited, this, [this] { SetApplyEnabled(true); });
}

CTesselix_DlgProfile::~CTesselix_DlgProfile() = default;

const CProfileList& CTesselix_DlgProfile::List() const {
    return model_->List();
}

// Gives null for an id without a button, such as kListId or any id before the first
// initialisation, so callers test the result.
CPngButton* CTesselix_DlgProfile::Button(int controlId) const {
    const auto found = buttons_.find(controlId);
    return found == buttons_.end() ? nullptr : found->second;
}

bool CTesselix_DlgProfile::IsApplyEnabled() const {
    const CPngButton* apply = Button(kApplyId);
    return apply != nullptr && apply->isEnabled();
}

bool CTesselix_DlgProfile::OnInitDialog() {
    if (!CBaseDialog::OnInitDialog()) {
        return false;
    }
    // The dialog is initialised again after it was closed, and an empty map marks the first time.
    // Without this test each opening would stack another set of controls on the old ones.
    if (buttons_.empty()) {
        title_ = new QLabel(this); // owned by the dialog
        title_->setStyleSheet(QString::fromLatin1(kTitleStyle));
        // Dragging the title moves the dialog, like the rest of its background.
        title_->setAttribute(Qt::WA_TransparentForMouseEvents);
        PlaceControl(*title_, "CONTROL_TIP_STATIC");
        // Made while the dialog is being shown, so it is not shown along with it.
        title_->show();
        CreateButtons();
        CreateList();
    }
    // Texts and rows are set at each initialisation, not just the first: a language changed in
    // between shows up, and rows edited but never applied give way to a fresh list.
    ApplyTexts();
    model_->Reset(
        CProfileList::ForOnboardProfiles(context_.places, context_.activeProfile.ActiveProfile()));
    SetApplyEnabled(false);
    return true;
}

void CTesselix_DlgProfile::CreateButtons() {
    const SkinSurface normal = LoadStateSurface(kProfilePictures.normal, MissingPicture::Blank);
    const SkinSurface over = LoadStateSurface(kProfilePictures.over, MissingPicture::Blank);
    const SkinSurface down = LoadStateSurface(kProfilePictures.down, MissingPicture::Blank);
    const SkinSurface disabled = LoadStateSurface(kProfilePictures.disable, MissingPicture::Blank);
    for (const auto& control : kProfileControls) {
        // The list shares the table of controls with the buttons but is a table view, made in
        // CreateList.
        if (control.controlId == kListId) {
            continue;
        }
        auto* button = new CPngButton(this); // owned by the dialog
        button->setObjectName(QString::number(control.controlId));
        PlaceImageButton(*button, control.key, {normal, over, down, disabled, normal});
        button->show();
        // The id is copied into the lambda, which outlives the loop variable it comes from.
        connect(button, &QAbstractButton::clicked, this,
                [this, id = control.controlId] { OnCommand(id); });
        buttons_[control.controlId] = button;
    }
}

void CTesselix_DlgProfile::CreateList() {
    list_ = new QTableView(this); // owned by the dialog
    list_->setObjectName(QString::number(kListId));
    // The model comes before the column widths and before any use of the selection: the header has
    // no sections to size without it, and setting it creates the selection model that
    // DeleteSelected reads.
    list_->setModel(model_);
    list_->setShowGrid(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab in a table steps from cell to cell and round again, never out of it.
    list_->setTabKeyNavigation(false);
    list_->setWordWrap(false);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setHighlightSections(false);
    list_->horizontalHeader()->setStretchLastSection(true);
    // kColumnWidths needs one entry for each model column, since this loop indexes it up to
    // kColumnCount. The last width yields to the stretched last section, which takes the space
    // left over.
    for (int column = 0; column < CProfileListModel::kColumnCount; ++column) {
        list_->setColumnWidth(column, kColumnWidths[column]);
    }
    list_->setStyleSheet(QString::fromLatin1(kListStyle));
    PlaceControl(*list_, "PROGRAM_LIST");
    list_->show();
}

void CTesselix_DlgProfile::ApplyTexts() {
    setWindowTitle(Q(Text("PROFILE_MANAGER_TITLE")));
    title_->setText(windowTitle());
    model_->ApplyTexts();
    for (const auto& text : kButtonTexts) {
        CPngButton* button = Button(text.controlId);
        if (button == nullptr) {
            continue;
        }
        // Buttons without a caption carry their text as a tooltip only.
        if (!text.caption) {
            button->SetToolTipText(Q(Text(text.textKey)), true);
            continue;
        }
        // The style is read, changed and set back, so that the fields not named here keep the
        // button's own values.
        ButtonTextStyle style = button->TextStyle();
        style.drawText = true;
        style.pointSize = 9;
        style.faceName = QStringLiteral("DejaVu Sans");
        button->SetTextStyle(style);
        button->setText(Q(Text(text.textKey)));
    }
}

// Also the way to mark the rows as changed or settled, since no separate flag exists; before the
// buttons are made it does nothing.
void CTesselix_DlgProfile::SetApplyEnabled(bool enabled) {
    if (CPngButton* apply = Button(kApplyId)) {
        apply->setEnabled(enabled);
    }
}

void CTesselix_DlgProfile::OnCommand(int controlId) {
    switch (controlId) {
    case kAddId:
        Add();
        return;
    case kLoadId:
        Load();
        return;
    case kDeleteId:
        DeleteSelected();
        return;
    case kApplyId:
        Apply();
        return;
    case kOkId:
        // Nothing to apply leaves the keyboard alone: applying would read it again and
        // drop the main window's unapplied assignments for nothing.
        if (IsApplyEnabled()) {
            Apply();
        }
        // Apply disables its button only when it went through. Still enabled here means the switch
        // was refused or the dialog closed during the question, so the dialog is not accepted and
        // the changes stay pending.
        if (!IsApplyEnabled()) {
            accept();
        }
        return;
    case kCancelId:
        reject();
        return;
    default:
        return;
    }
}

void CTesselix_DlgProfile::ShowSwitchedTo(int profile) {
    model_->CheckOnly(profile);
    SetApplyEnabled(false);
}

// The object outlives its closing, so visibility is what tells an open dialog from a closed one.
bool CTesselix_DlgProfile::ClosedMeanwhile() const {
    return !isVisible() || ProgramEnding();
}

void CTesselix_DlgProfile::Add() {
    const auto chosen = context_.dialogs.AskSaveFile(ProfileFileQuestion(
        QString(), context_.places.profileFolder / (Text("PROFILE_NEW") + ".tpx")));
    // The order matters: the file is created only after a name was chosen and the dialog proved
    // still open, and a row is added only if the file could be created.
    if (!chosen || ClosedMeanwhile() || !CreateDefaultImage(PathOf(*chosen))) {
        return;
    }
    model_->Append(PathOf(*chosen));
    SetApplyEnabled(true);
}

void CTesselix_DlgProfile::Load() {
    const auto chosen =
        context_.dialogs.AskOpenFile(ProfileFileQuestion(QString(), context_.places.profileFolder));
    if (!chosen || ClosedMeanwhile()) {
        return;
    }
    model_->Append(PathOf(*chosen));
    SetApplyEnabled(true);
}

void CTesselix_DlgProfile::DeleteSelected() {
    // This is the highlighted row, not the checked one. Single selection allows one at most, so
    // the first entry is the whole selection.
    const QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return;
    }
    model_->Remove(selected.constFirst().row());
    SetApplyEnabled(true);
}

bool CTesselix_DlgProfile::MayApply() {
    // Without unapplied edits in the main window no question is asked and Apply goes straight on.
    if (!context_.session.Unapplied()) {
        return true;
    }
    // A dialog closed with pending edits keeps its Apply button enabled until it is initialised
    // again, so the button counts only while the dialog is visible.
    const bool rowsUnapplied = isVisible() && IsApplyEnabled();
    // ProgramEnding is read after the question has returned, because the program may be asked to
    // end while it is open.
    return context_.session.SettleBeforeSwitch(rowsUnapplied) == SwitchOutcome::Settled &&
           !ProgramEnding();
}

void CTesselix_DlgProfile::Apply() {
    if (!MayApply()) {
        return;
    }
    // The question of MayApply ran an event loop: a dialog rejected meanwhile (the keyboard
    // left) applies nothing.
    if (ClosedMeanwhile()) {
        return;
    }
    // The settings are written before the signal, so that a directly connected slot already reads
    // the new rows.
    model_->List().WriteTo(context_.settings);
    // The checked row's index serves as the profile number: with the second row checked this emits
    // 1.
    emit applied(model_->List().Checked().value_or(-1));
    SetApplyEnabled(false);
}

} // namespace tesselix
