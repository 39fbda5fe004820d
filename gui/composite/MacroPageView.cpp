/*
 * Connects the macro list, its action table, the recorder and the memory meter to one page object
 * that holds the edited macros. A control's handler changes the page first and then brings the
 * widgets up to date, through Refresh after a change of macro or list and through Changed after a
 * change to its actions. Recording takes keys through a CKeyCapture, and a release is held back
 * briefly so that a key held down does not fill the macro with repeats. Load copies the macros out
 * of the configuration, and edits stay in the page until Commit writes them back. Code that
 * continues after a prompt or menu first checks ClosedMeanwhile, since the dialog can close during
 * the wait.
 */
#include "gui/composite/MacroPageView.h"

#include "core/base/FileIo.h"
#include "core/macros/MacroRecording.h"
#include "core/macros/MacroStore.h"
#include "core/macros/MacroText.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/widgets/ControlName.h"
#include "gui/widgets/Dialogs.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/PopupMenu.h"
#include "gui/widgets/ProgramEnd.h"
#include "gui/widgets/QtStrings.h"
#include "gui/widgets/UndoActions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <climits>

namespace tesselix {
namespace {

// Ties a control to its text by key rather than by the text itself, so ApplyTexts can look the
// words up again for whichever language is asked for.
struct TextOfControl {
    int controlId;
    std::string_view textKey;
};

// Each id here must also be in the button loop of CreateControls: ApplyTexts calls through
// buttons_[id] without a null check.
constexpr TextOfControl kToolTips[] = {
    {CMacroPageView::kDeleteActionId, "A_DELETE"}, {CMacroPageView::kClearActionsId, "A_CLEAR"},
    {CMacroPageView::kToTopId, "A_TOP"},           {CMacroPageView::kUpId, "A_UP"},
    {CMacroPageView::kDownId, "A_DOWN"},           {CMacroPageView::kToBottomId, "A_BOTTOM"},
};
// CreateControls makes one QLabel per row and ApplyTexts casts the same ids back to QLabel, so a
// row must not name a control of another type.
constexpr TextOfControl kLabels[] = {
    {CMacroPageView::kNameLabelId, "MACRO_NAME_SETTING"},
    {CMacroPageView::kCyclesLabelId, "MACRO_CYCLES"},
    {CMacroPageView::kRecordDelayLabelId, "RECORD_DELAY"},
};

// The buttons that work only while a macro is current.
constexpr int kActionButtonIds[] = {
    CMacroPageView::kRecordId,  CMacroPageView::kDeleteActionId, CMacroPageView::kClearActionsId,
    CMacroPageView::kToTopId,   CMacroPageView::kUpId,           CMacroPageView::kDownId,
    CMacroPageView::kToBottomId};

// How long a release waits for a press that would make it a repeat.
constexpr int kPendingReleaseMs = 60;

// A macro file is a few lines per action; anything far bigger is no macro file.
constexpr std::uintmax_t kMaxMacroFileBytes = 1 << 20;
constexpr const char* kMacroFileSuffix = "txt";

// The meter's bar in the colour of how the macros fit.
constexpr const char* kMemoryStyle = R"(
QProgressBar {
    color: #E6EBF0; background: #1A1E24; border: 1px solid #2A3039; border-radius: 4px;
    text-align: center;
}
QProgressBar::chunk { background: %1; border-radius: 3px; }
)";

// How the meter looks for one outcome of fitting the macros into the keyboard's memory. The main
// text gets two numbers, the bytes used and the capacity.
struct MemoryLook {
    MacroAreaFit fit;
    std::string_view textKey;
    std::string_view warningKey; // empty when all fits
    const char* colour;
};
// RefreshMemory dereferences the search result in this table unchecked, so a new MacroAreaFit
// value needs a row here as well.
constexpr MemoryLook kMemoryLooks[] = {
    {MacroAreaFit::WithNames, "MACRO_MEMORY_USED", "", "#1F7F76"},
    {MacroAreaFit::WithoutNames, "MACRO_MEMORY_NO_NAMES", "EXTRA_PROFILE_SPACE_TIGHT", "#9C7A22"},
    {MacroAreaFit::TooLong, "MACRO_MEMORY_TOO_LONG", "EXTRA_MACRO_TOO_LONG", "#A33A36"},
};

// A file name made of the macro's name, without the characters a file name cannot hold.
QString FileNameOf(const std::u16string& macroName) {
    // The replacement works character by character: a macro called "a/b" gives "a_b.txt".
    QString name = QString::fromStdU16String(macroName).trimmed();
    for (QChar& c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20) {
            c = u'_';
        }
    }
    // An empty name would leave just a suffix, and a leading dot would make a hidden file on Unix.
    // "" becomes "macro.txt" and ".x" becomes "macro.x.txt".
    if (name.isEmpty() || name.startsWith(u'.')) {
        name.prepend(u"macro");
    }
    return name + u'.' + QLatin1String(kMacroFileSuffix);
}

// Shared by export and import, so both offer the same filter and default suffix; the caption and
// the start path are what differ.
FileQuestion MacroFileQuestion(std::string_view captionKey, const QString& startPath) {
    return {Q(Text(captionKey)), startPath,
            Q(Text("MACRO_TEXT_FILES")) + QStringLiteral(" (*.%1)").arg(kMacroFileSuffix),
            QLatin1String(kMacroFileSuffix)};
}

// Milliseconds since the constructor started the clock. Recorded times come from here, while the
// window system's event times serve only to match a release with a repeated press.
std::uint64_t NowMs(const QElapsedTimer& clock) {
    return static_cast<std::uint64_t>(clock.elapsed());
}

} // namespace

// The order matters. Connecting needs the controls, CreateHistoryActions reads whether macroList_
// is hidden, and the closing Show(false) goes through StopRecording, which uses recorder_.
CMacroPageView::CMacroPageView(Context context) : context_(std::move(context)) {
    clock_.start();
    CreateControls();
    ConnectControls();
    CreateHistoryActions();
    recorder_ =
        std::make_unique<CKeyCapture>(context_.dialog, [this](const CKeyCapture::KeyEvent& event) {
            return OnRecordedEvent(event);
        });
    pendingTimer_.setSingleShot(true);
    pendingTimer_.setInterval(kPendingReleaseMs);
    connect(&pendingTimer_, &QTimer::timeout, this, [this] { RecordPendingRelease(); });
    Show(false, std::nullopt);
}

CMacroPageView::~CMacroPageView() = default;

// Builds the controls as children of the dialog and enters each in controls_, which is what Show
// walks to show or hide the page.
void CMacroPageView::CreateControls() {
    QWidget& parent = context_.dialog;
    const auto add = [this](QWidget* control, int controlId) {
        controls_[controlId] = control;
        context_.controls.AddControl(control, controlId);
    };
    // The host creates and registers the image buttons itself, so they go into the two maps here
    // without passing through add.
    for (const int id : {kAddId, kDeleteMacroId, kRecordId, kDeleteActionId, kClearActionsId,
                         kToTopId, kUpId, kDownId, kToBottomId}) {
        buttons_[id] = context_.controls.AddImageButton(id);
        controls_[id] = buttons_[id];
    }
    // Starts from the button's existing style so that the fields not set here keep their values.
    // The left margin of 18 moves the caption to the right.
    ButtonTextStyle recordStyle = buttons_[kRecordId]->TextStyle();
    recordStyle.drawText = true;
    recordStyle.pointSize = 9;
    recordStyle.faceName = QStringLiteral("DejaVu Sans");
    recordStyle.margins = QMargins(18, 0, 0, 0);
    buttons_[kRecordId]->SetTextStyle(recordStyle);
    buttons_[kRecordId]->setCheckable(true);

    // Editable because typing in the box renames the current macro. NoInsert keeps Enter from
    // adding the typed text as another item.
    macroList_ = new QComboBox(&parent);
    macroList_->setEditable(true);
    macroList_->setInsertPolicy(QComboBox::NoInsert);
    add(macroList_, kMacroListId);
    cycles_ = new QLineEdit(&parent);
    add(cycles_, kCyclesId);
    actionList_ = new QTableView(&parent);
    // The model keeps a reference to page_, so page_ has to outlive it.
    model_ = std::make_unique<CMacroActionModel>(page_);
    actionList_->setModel(model_.get());
    delegate_ = new CMacroActionDelegate(actionList_);
    actionList_->setItemDelegate(delegate_);
    actionList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    actionList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab in a table steps from cell to cell and round again, never out of it.
    actionList_->setTabKeyNavigation(false);
    actionList_->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::SelectedClicked);
    actionList_->verticalHeader()->hide();
    actionList_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int column = 0; column < CMacroActionModel::ColumnCount; ++column) {
        actionList_->setColumnWidth(column, CMacroActionModel::kColumnWidth);
    }
    // The delay column takes the rest of the list's width, so that no bare header shows.
    actionList_->horizontalHeader()->setStretchLastSection(true);
    add(actionList_, kActionListId);
    recordDelay_ = new QCheckBox(&parent);
    add(recordDelay_, kRecordDelayId);
    memory_ = new QProgressBar(&parent);
    memory_->setTextVisible(true);
    add(memory_, kMemoryId);
    // With this policy a right click arrives as customContextMenuRequested, which ConnectControls
    // routes to OnActionListMenu.
    actionList_->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const auto& label : kLabels) {
        auto* text = new QLabel(&parent);
        text->setStyleSheet(QStringLiteral("color: rgb(228, 228, 228); background: transparent;"));
        add(text, label.controlId);
    }
}

// Uses Qt signals that report user input where there is a choice (activated, textEdited, clicked),
// so the setText and setCurrentIndex calls made while refreshing do not come back as edits.
void CMacroPageView::ConnectControls() {
    const auto onClick = [this](int id, auto handler) {
        connect(buttons_[id], &QAbstractButton::clicked, this, handler);
    };
    onClick(kAddId, [this] { OnAdd(); });
    onClick(kDeleteMacroId, [this] { OnDeleteMacro(); });
    onClick(kRecordId, [this] { OnRecord(); });
    onClick(kDeleteActionId, [this] {
        page_.DeleteSelectedRow();
        Changed();
    });
    onClick(kClearActionsId, [this] { OnClearActions(); });
    onClick(kToTopId, [this] { OnMove(CMacroPage::Move::ToTop); });
    onClick(kUpId, [this] { OnMove(CMacroPage::Move::Up); });
    onClick(kDownId, [this] { OnMove(CMacroPage::Move::Down); });
    onClick(kToBottomId, [this] { OnMove(CMacroPage::Move::ToBottom); });

    connect(macroList_, &QComboBox::activated, this, [this](int index) {
        page_.SelectMacro(index);
        Refresh();
    });
    // Updates the one list item in place where it can. Typing a name with no macro in the list can
    // create the first one; the box has no item for it yet, so the list is rebuilt.
    connect(macroList_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& name) {
        page_.Rename(name.toStdU16String());
        updating_ = true;
        if (page_.Current() >= 0 && macroList_->count() > page_.Current()) {
            macroList_->setItemText(page_.Current(), name);
        } else {
            RefreshMacroList();
        }
        updating_ = false;
        RefreshButtons();
        model_->Reload();
        Changed();
    });
    connect(cycles_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const TypedNumber cycles = ParseCycles(text.toStdString());
        page_.SetCycles(cycles.value);
        // The field is rewritten only when the parser had to correct the input; otherwise setText
        // would move the cursor while the user types.
        if (cycles.corrected) {
            cycles_->setText(QString::number(cycles.value));
        }
        Changed();
    });
    // The option goes to the settings at once and does not wait for Apply.
    connect(recordDelay_, &QCheckBox::clicked, this, [this](bool checked) {
        WriteRecordDelayOption(context_.settings, checked);
        page_.SetRecordDelay(checked);
    });
    // Has to follow setModel, which gives the table its selection model. The updating_ check stops
    // a selection set by the code from being written back to the page as the user's choice.
    connect(actionList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!updating_) {
                    page_.SelectRow(current.isValid() ? std::optional<std::size_t>(current.row())
                                                      : std::nullopt);
                }
            });
    // The model has already stored this edit in the page, so there is no reload here as in
    // Changed.
    connect(model_.get(), &CMacroActionModel::edited, this, [this] {
        RefreshHistoryActions();
        emit edited();
    });
    connect(model_.get(), &CMacroActionModel::delayCut, this, [this](int maximum) {
        context_.prompt.Ask(FormatText(Text("MACRO_ACTION_ERR_DELAY_MAX"), {maximum}),
                            PromptButtons::Ok, PromptIcon::Warning);
    });
    // While recording, the capture swallows the keys it records, so digits typed into the cell
    // would end up in the macro instead.
    connect(delegate_, &CMacroActionDelegate::delayEditStarted, this, [this] { StopRecording(); });
    connect(actionList_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { OnActionListMenu(position); });
}

// ---------------------------------------------------------------- opening and closing

void CMacroPageView::Load() {
    // If no list can be copied out of the configuration, the page starts empty.
    page_.Load(CopyOutMacros(context_.configuration).value_or(std::vector<MacroRecord>{}));
    loadedNumbers_.clear();
    // The page gives a number only for its current macro, so each macro is selected in turn to
    // collect them. Commit later reports these numbers as the list before the edits.
    for (std::size_t i = 0; i < page_.MacroCount(); ++i) {
        page_.SelectMacro(static_cast<int>(i));
        loadedNumbers_.push_back(page_.CurrentNumber());
    }
    page_.SelectMacro(0);
    // Comes after the selecting above, so that the freshly loaded list counts as unmodified.
    page_.ResetModified();
    recordDelay_->setChecked(ReadRecordDelayOption(context_.settings));
    Refresh();
}

// Hiding ends a running recording first, which releases the keyboard. selectNumber has an effect
// only when showing and is applied before Refresh, so the widgets show the chosen macro. The
// history actions come last because they depend on whether the controls are hidden.
void CMacroPageView::Show(bool shown, std::optional<std::uint32_t> selectNumber) {
    if (!shown) {
        StopRecording();
    }
    for (const auto& [id, control] : controls_) {
        control->setVisible(shown);
    }
    if (shown && selectNumber) {
        page_.SelectByNumber(*selectNumber);
    }
    if (shown) {
        Refresh();
    }
    RefreshHistoryActions();
}

// True when the program is ending or the dialog has gone from the screen. Callers ask after a
// prompt, menu or file dialog returns and then leave the page untouched.
bool CMacroPageView::ClosedMeanwhile() const {
    return ProgramEnding() || !context_.dialog.isVisible();
}

// Recording stops before the page is cleared, so a waiting release still finds the macro it
// belongs to.
void CMacroPageView::Close() {
    StopRecording();
    page_.Clear();
    loadedNumbers_.clear();
    Refresh();
}

void CMacroPageView::ApplyTexts(int languageIndex) {
    for (const auto& tip : kToolTips) {
        buttons_[tip.controlId]->SetToolTipText(Q(Text(tip.textKey, languageIndex)), true);
    }
    for (const auto& label : kLabels) {
        static_cast<QLabel*>(controls_[label.controlId])
            ->setText(Q(Text(label.textKey, languageIndex)));
    }
    // The record button has two captions, so its text follows the recording state instead of
    // coming from the tables.
    buttons_[kRecordId]->setText(Q(Text(
        page_.Recording() ? "MACRO_ACTION_STOP_RECORD" : "MACRO_ACTION_RECORD", languageIndex)));
    RefreshMemory();
    // The header texts come from the model; this signal makes the table ask for them again.
    model_->headerDataChanged(Qt::Horizontal, 0, CMacroActionModel::ColumnCount - 1);
}

// ---------------------------------------------------------------- showing the page

void CMacroPageView::Refresh() {
    // Guards the whole rebuild, because reloading the model and selecting a row can both move the
    // table's current row.
    updating_ = true;
    RefreshMacroList();
    cycles_->setText(page_.Current() >= 0 ? QString::number(page_.Cycles()) : QString());
    model_->Reload();
    SelectRowInView();
    updating_ = false;
    RefreshButtons();
    RefreshMemory();
}

void CMacroPageView::RefreshMacroList() {
    macroList_->clear();
    for (std::size_t i = 0; i < page_.MacroCount(); ++i) {
        macroList_->addItem(QString::fromStdU16String(page_.NameAt(i)));
    }
    // Adding the first item to an empty box selects it, so the page's own index is set afterwards;
    // -1 leaves nothing selected.
    macroList_->setCurrentIndex(page_.Current());
}

void CMacroPageView::RefreshButtons() {
    const bool hasMacro = page_.Current() >= 0;
    const bool recording = page_.Recording();
    for (const int id : kActionButtonIds) {
        buttons_[id]->setEnabled(hasMacro);
    }
    // Adding, deleting or switching macros is blocked while recording, so the keys keep going to
    // the macro in which the recording began.
    buttons_[kAddId]->setEnabled(!recording);
    buttons_[kDeleteMacroId]->setEnabled(!recording);
    macroList_->setEnabled(!recording);
    // A click has already toggled this checkable button. Setting it from the page's state puts it
    // right when the page did not start recording.
    buttons_[kRecordId]->setChecked(recording);
    buttons_[kRecordId]->setDown(recording);
    buttons_[kRecordId]->setText(
        Q(Text(recording ? "MACRO_ACTION_STOP_RECORD" : "MACRO_ACTION_RECORD")));
    RefreshHistoryActions();
}

void CMacroPageView::CreateHistoryActions() {
    const UndoActions actions = AddUndoActions(context_.dialog, "macroUndo", "macroRedo");
    undo_ = actions.undo;
    redo_ = actions.redo;
    connect(undo_, &QAction::triggered, this, [this] { OnUndoOrRedo(false); });
    connect(redo_, &QAction::triggered, this, [this] { OnUndoOrRedo(true); });
    RefreshHistoryActions();
}

void CMacroPageView::OnUndoOrRedo(bool redo) {
    // Undo and Redo return false when they changed nothing, and then edited is not emitted.
    if (redo ? page_.Redo() : page_.Undo()) {
        Refresh();
        emit edited();
    }
}

void CMacroPageView::RefreshHistoryActions() {
    // The page's controls are hidden while another page of the dialog shows.
    const bool shown = !macroList_->isHidden();
    // isHidden tells whether the control itself was hidden; isVisible would also be false while
    // the dialog as a whole is not on the screen.
    undo_->setEnabled(shown && page_.CanUndo());
    redo_->setEnabled(shown && page_.CanRedo());
}

// Copies the page's selected row to the table. Callers set updating_ around it so that the move is
// not reported back to the page.
void CMacroPageView::SelectRowInView() {
    const auto row = page_.SelectedRow();
    if (!row) {
        actionList_->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(static_cast<int>(*row), 0);
    actionList_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    actionList_->scrollTo(index);
}

// The common end of a change to the current macro's content. It leaves the macro box and the
// cycles field alone, so text being typed there is not replaced; Refresh is for changes that
// affect those too.
void CMacroPageView::Changed() {
    RefreshHistoryActions();
    model_->Reload();
    updating_ = true;
    SelectRowInView();
    updating_ = false;
    RefreshMemory();
    emit edited();
}

void CMacroPageView::RefreshMemory() {
    // A negative capacity counts as zero.
    const auto capacity =
        static_cast<std::size_t>(std::max(context_.shared.macroCapacity.load(), 0));
    const MacroAreaUse use = page_.AreaUse(capacity);
    const MemoryLook& look = *std::find_if(std::begin(kMemoryLooks), std::end(kMemoryLooks),
                                           [&](const MemoryLook& l) { return l.fit == use.fit; });
    // The bar's range is an int; the keyboard's memory is a few kilobytes.
    const int maximum = static_cast<int>(std::min<std::size_t>(capacity, INT_MAX));
    // A range from 0 to 0 would turn a QProgressBar into a busy indicator, so the maximum is at
    // least 1.
    memory_->setRange(0, std::max(maximum, 1));
    // QProgressBar ignores a value above its maximum, so an overfull list is shown as a full bar.
    // With a capacity of 4000 and 5000 bytes used the bar stands at 4000, while the text still
    // says 5000.
    memory_->setValue(use.fit == MacroAreaFit::TooLong
                          ? memory_->maximum()
                          : static_cast<int>(std::min<std::size_t>(use.bytes, INT_MAX)));
    const QString text =
        Q(FormatText(Text(look.textKey), {static_cast<long long>(use.bytes), maximum}));
    // The bar reads its format for placeholders of its own.
    memory_->setFormat(QString(text).replace(u'%', QStringLiteral("%%")));
    QString tip = Q(Text("MACRO_MEMORY_TIP"));
    if (!look.warningKey.empty()) {
        tip += QStringLiteral("\n\n") + Q(Text(look.warningKey));
    }
    memory_->setToolTip(tip);
    // Recording refreshes the bar at every key; a style sheet is costly to apply.
    if (memoryFit_ != use.fit) {
        memory_->setStyleSheet(QString::fromLatin1(kMemoryStyle).arg(QLatin1String(look.colour)));
        memoryFit_ = use.fit;
    }
}

// ---------------------------------------------------------------- buttons

void CMacroPageView::OnAdd() {
    ShowAdded(page_.Add(Q(Text("MACRO_NEW_PREFIX")).toStdU16String()));
}

bool CMacroPageView::AddCopyOf(const MacroRecord& source) {
    // The add button is disabled while recording, but this call can come from outside the page, so
    // it ends the recording itself.
    StopRecording();
    return ShowAdded(page_.AddCopyOf(source));
}

// At the limit the user is told and false is returned, with no refresh and no edited signal.
bool CMacroPageView::ShowAdded(CMacroPage::AddResult result) {
    if (result == CMacroPage::AddResult::TooMany) {
        context_.prompt.Ask(FormatText(Text("MACRO_ERR_MAX"), {static_cast<int>(kMaxMacros)}),
                            PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    Refresh();
    emit edited();
    return true;
}

void CMacroPageView::OnDeleteMacro() {
    if (page_.Current() < 0) {
        return;
    }
    // The conditions run left to right: the question is asked only if the page wants confirmation,
    // and ClosedMeanwhile is checked only after a Yes.
    if (page_.DeleteNeedsConfirmation(context_.configuration) &&
        (context_.prompt.Ask(Text("MACRO_DELETE_CONFIRM_OF_KEYS"), PromptButtons::YesNoDefaultNo,
                             PromptIcon::Question) != PromptAnswer::Yes ||
         ClosedMeanwhile())) {
        return;
    }
    page_.DeleteCurrent();
    Refresh();
    emit edited();
}

void CMacroPageView::OnClearActions() {
    // An empty action list ends here without a question.
    if (page_.Actions().empty() ||
        context_.prompt.Ask(Text("MACRO_ACTION_CLEAR_CONFIRM"), PromptButtons::YesNoDefaultNo,
                            PromptIcon::Question) != PromptAnswer::Yes ||
        ClosedMeanwhile()) {
        return;
    }
    page_.ClearRows();
    Changed();
}

void CMacroPageView::OnMove(CMacroPage::Move move) {
    page_.MoveSelectedRow(move);
    Changed();
    // The click may have moved the focus to the button; giving it back lets the arrow keys work in
    // the list again.
    actionList_->setFocus();
}

// ---------------------------------------------------------------- export and import

void CMacroPageView::OnActionListMenu(const QPoint& position) {
    if (page_.Recording()) {
        return;
    }
    std::vector<MenuCommand> commands;
    // Export needs a current macro. Import is offered without one, as it can create the first.
    if (page_.Current() >= 0) {
        commands.push_back({kExportCommand, Q(Text("MACRO_EXPORT"))});
    }
    commands.push_back({kImportCommand, Q(Text("MACRO_IMPORT"))});
    // A scroll area reports the position in its viewport's coordinates, so the viewport, not the
    // table, does the mapping.
    const auto chosen =
        context_.menus.Choose(commands, actionList_->viewport()->mapToGlobal(position));
    if (ClosedMeanwhile()) {
        return;
    }
    if (chosen == kExportCommand) {
        ExportCurrent();
    } else if (chosen == kImportCommand) {
        ImportIntoCurrent();
    }
}

void CMacroPageView::ExportCurrent() {
    // A copy taken before the file dialog opens, so clearing its number below does not touch the
    // macro in the page.
    std::optional<MacroRecord> macro = page_.CurrentMacro();
    if (!macro) {
        return;
    }
    const auto chosen = context_.dialogs.AskSaveFile(
        MacroFileQuestion("MACRO_EXPORT", QDir::home().filePath(FileNameOf(MacroName(*macro)))));
    if (!chosen || ClosedMeanwhile()) {
        return;
    }
    // Without its number: a file read into another list becomes a macro of its own there.
    macro->number = 0;
    const std::string text =
        std::string(kMacroTextHeading) + FormatMacroText(std::span(&*macro, 1));
    if (!WriteFileAtomically(PathOf(*chosen), std::string_view(text))) {
        context_.prompt.Ask(FormatText(Text("MACRO_EXPORT_ERROR"), {chosen->toStdString()}),
                            PromptButtons::Ok, PromptIcon::Warning);
    }
}

void CMacroPageView::ImportIntoCurrent() {
    const auto chosen =
        context_.dialogs.AskOpenFile(MacroFileQuestion("MACRO_IMPORT", QDir::homePath()));
    if (!chosen || ClosedMeanwhile()) {
        return;
    }
    const std::string file = chosen->toStdString();
    const auto refuse = [this](const std::string& message) {
        context_.prompt.Ask(message, PromptButtons::Ok, PromptIcon::Warning);
    };
    // Reading is limited to 1 << 20 = 1,048,576 bytes. Any status other than Read gives the same
    // message.
    const FileRead read = ReadFileIfPresent(PathOf(*chosen), kMaxMacroFileBytes);
    if (read.status != FileReadStatus::Read) {
        refuse(FormatText(Text("MACRO_FILE_UNREADABLE"), {file}));
        return;
    }
    const MacroTextResult parsed = ParseMacroText(read.bytes);
    if (!parsed.error.empty()) {
        refuse(FormatText(Text("MACRO_IMPORT_ERROR"), {file, parsed.error}));
        return;
    }
    // The file must hold exactly one macro, since it replaces the current one. Up to this point
    // each refusal leaves the page as it was.
    if (parsed.macros.size() != 1) {
        refuse(FormatText(Text("MACRO_IMPORT_ONE"), {file, parsed.macros.size()}));
        return;
    }
    StopRecording();
    // On an empty list the file makes the first macro, as a typed name does.
    if (page_.Current() < 0 &&
        page_.Add(Q(Text("MACRO_NEW_PREFIX")).toStdU16String()) != CMacroPage::AddResult::Added) {
        return;
    }
    page_.ReplaceCurrent(parsed.macros.front().record);
    Refresh();
    emit edited();
}

// ---------------------------------------------------------------- recording

void CMacroPageView::OnRecord() {
    if (page_.Recording()) {
        StopRecording();
        return;
    }
    // The page may decline to start, so the keyboard is captured only once it reports that it is
    // recording.
    page_.StartRecording(NowMs(clock_), recordDelay_->isChecked());
    if (page_.Recording()) {
        recorder_->Start();
    }
    RefreshButtons();
}

void CMacroPageView::StopRecording() {
    // Must come before the page stops recording, or the last key's release would be missing from
    // the macro. Without a recording or a waiting release this does little, so callers need not
    // check first.
    RecordPendingRelease();
    recorder_->Stop();
    if (page_.Recording()) {
        page_.StopRecording();
    }
    RefreshButtons();
}

void CMacroPageView::RecordPendingRelease() {
    pendingTimer_.stop();
    if (!pendingRelease_) {
        return;
    }
    // Copied and reset before recording, because Changed emits edited and a handler that led back
    // here would otherwise find the same release again.
    const PendingRelease release = *pendingRelease_;
    pendingRelease_.reset();
    // Uses the time the release arrived, not the time the wait ended: one that came at 1200 and
    // waited until 1260 is recorded at 1200, so the wait does not distort the delays.
    page_.RecordEvent(release.key, false, release.clockMs);
    Changed();
}

// Filters the captured keys into the macro. A press is recorded at once; a release waits up to
// kPendingReleaseMs, because a held key can show up as a release and a press with the same event
// time. If key A sends a release and a press both stamped 5000, the pair is dropped and A stays
// down in the macro.
CKeyCapture::Verdict CMacroPageView::OnRecordedEvent(const CKeyCapture::KeyEvent& event) {
    const RecordAction action = ClassifyRecordEvent(event.key, event.press, event.autoRepeat);
    if (action == RecordAction::PassOn) {
        return CKeyCapture::Verdict::PassOn;
    }
    if (pendingRelease_ && event.press && event.key == pendingRelease_->key &&
        event.timeMs == pendingRelease_->timeMs) {
        // The key is held: neither the release nor this press is recorded.
        pendingRelease_.reset();
        pendingTimer_.stop();
        return CKeyCapture::Verdict::Swallow;
    }
    // Another event settles the waiting release as a real one. Recording it first keeps the
    // actions in the order in which they happened.
    RecordPendingRelease();
    if (action == RecordAction::Swallow) {
        return CKeyCapture::Verdict::Swallow;
    }
    if (!event.press) {
        pendingRelease_ = PendingRelease{event.key, event.timeMs, NowMs(clock_)};
        pendingTimer_.start();
        return CKeyCapture::Verdict::Swallow;
    }
    page_.RecordEvent(event.key, true, NowMs(clock_));
    Changed();
    return CKeyCapture::Verdict::Swallow;
}

// ---------------------------------------------------------------- Apply

CMacroPageView::Committed CMacroPageView::Commit() {
    // Also records a waiting release, so the list taken next is complete.
    StopRecording();
    const std::vector<MacroRecord> list = page_.SavedList();
    Committed committed{.loadedNumbers = loadedNumbers_, .keptNumbers = {}};
    // Macros not marked new existed before this Apply. A loaded number that is absent from
    // keptNumbers therefore belongs to a macro no longer in the list.
    for (const MacroRecord& macro : list) {
        if (macro.isNew == 0) {
            committed.keptNumbers.push_back(macro.number);
        }
    }
    // The dialog refreshes every key button after Apply.
    ApplyEditedMacroList(context_.configuration, list, nullptr);
    // The returned struct already holds its own copy of the old numbers. From here the saved list,
    // new macros included, is the starting point for the next Commit.
    loadedNumbers_.clear();
    for (const MacroRecord& macro : list) {
        loadedNumbers_.push_back(macro.number);
    }
    // The page goes on with the store's list, whose macros are no longer new.
    const int current = page_.Current();
    page_.Load(CopyOutMacros(context_.configuration).value_or(std::vector<MacroRecord>{}));
    // Loading replaced the page's list, so the macro is selected again by its position.
    page_.SelectMacro(current);
    Refresh();
    return committed;
}

} // namespace tesselix
