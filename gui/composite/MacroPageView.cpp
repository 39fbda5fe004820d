#include "gui/composite/MacroPageView.h"

#include "core/macros/MacroRecording.h"
#include "core/macros/MacroStore.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/main/ImageButtonSet.h"
#include "gui/widgets/PngButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace tesselix {
namespace {

struct TextOfControl {
    int controlId;
    std::string_view textKey;
};

constexpr TextOfControl kToolTips[] = {
    {CMacroPageView::kDeleteActionId, "A_DELETE"}, {CMacroPageView::kClearActionsId, "A_CLEAR"},
    {CMacroPageView::kToTopId, "A_TOP"},           {CMacroPageView::kUpId, "A_UP"},
    {CMacroPageView::kDownId, "A_DOWN"},           {CMacroPageView::kToBottomId, "A_BOTTOM"},
};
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

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::uint64_t NowMs(const QElapsedTimer& clock) {
    return static_cast<std::uint64_t>(clock.elapsed());
}

} // namespace

CMacroPageView::CMacroPageView(Context context) : context_(std::move(context)) {
    clock_.start();
    CreateControls();
    ConnectControls();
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

void CMacroPageView::CreateControls() {
    QWidget& parent = context_.dialog;
    const auto add = [this](QWidget* control, int controlId) {
        controls_[controlId] = control;
        context_.addControl(control, controlId);
    };
    for (const int id : {kAddId, kDeleteMacroId, kRecordId, kDeleteActionId, kClearActionsId,
                         kToTopId, kUpId, kDownId, kToBottomId}) {
        buttons_[id] = context_.addImageButton(id);
        controls_[id] = buttons_[id];
    }
    ButtonTextStyle recordStyle = buttons_[kRecordId]->TextStyle();
    recordStyle.drawText = true;
    recordStyle.pointSize = 9;
    recordStyle.faceName = QStringLiteral("DejaVu Sans");
    recordStyle.margins = QMargins(18, 0, 0, 0);
    buttons_[kRecordId]->SetTextStyle(recordStyle);
    buttons_[kRecordId]->setCheckable(true);

    macroList_ = new QComboBox(&parent);
    macroList_->setEditable(true);
    macroList_->setInsertPolicy(QComboBox::NoInsert);
    add(macroList_, kMacroListId);
    cycles_ = new QLineEdit(&parent);
    add(cycles_, kCyclesId);
    actionList_ = new QTableView(&parent);
    model_ = std::make_unique<CMacroActionModel>(page_);
    actionList_->setModel(model_.get());
    delegate_ = new CMacroActionDelegate(actionList_);
    actionList_->setItemDelegate(delegate_);
    actionList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    actionList_->setSelectionMode(QAbstractItemView::SingleSelection);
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
    for (const auto& label : kLabels) {
        auto* text = new QLabel(&parent);
        text->setStyleSheet(QStringLiteral("color: rgb(228, 228, 228); background: transparent;"));
        add(text, label.controlId);
    }
}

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
        if (cycles.corrected) {
            cycles_->setText(QString::number(cycles.value));
        }
        Changed();
    });
    connect(recordDelay_, &QCheckBox::clicked, this, [this](bool checked) {
        WriteRecordDelayOption(context_.settings, checked);
        page_.SetRecordDelay(checked);
    });
    connect(actionList_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!updating_) {
                    page_.SelectRow(current.isValid() ? std::optional<std::size_t>(current.row())
                                                      : std::nullopt);
                }
            });
    connect(model_.get(), &CMacroActionModel::edited, this, [this] { context_.changed(); });
    connect(model_.get(), &CMacroActionModel::delayCut, this, [this](int maximum) {
        context_.prompt.Ask(FormatText(Text("MACRO_ACTION_ERR_DELAY_MAX"), {maximum}),
                            PromptButtons::Ok, PromptIcon::Warning);
    });
    connect(delegate_, &CMacroActionDelegate::delayEditStarted, this, [this] { StopRecording(); });
}

// ---------------------------------------------------------------- opening and closing

void CMacroPageView::Load() {
    page_.Load(CopyOutMacros(context_.configuration).value_or(std::vector<MacroRecord>{}));
    loadedNumbers_.clear();
    for (std::size_t i = 0; i < page_.MacroCount(); ++i) {
        page_.SelectMacro(static_cast<int>(i));
        loadedNumbers_.push_back(page_.CurrentNumber());
    }
    page_.SelectMacro(0);
    page_.ResetModified();
    recordDelay_->setChecked(ReadRecordDelayOption(context_.settings));
    Refresh();
}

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
}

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
    buttons_[kRecordId]->setText(Q(Text(
        page_.Recording() ? "MACRO_ACTION_STOP_RECORD" : "MACRO_ACTION_RECORD", languageIndex)));
    model_->headerDataChanged(Qt::Horizontal, 0, CMacroActionModel::ColumnCount - 1);
}

// ---------------------------------------------------------------- showing the page

void CMacroPageView::Refresh() {
    updating_ = true;
    RefreshMacroList();
    cycles_->setText(page_.Current() >= 0 ? QString::number(page_.Cycles()) : QString());
    model_->Reload();
    SelectRowInView();
    updating_ = false;
    RefreshButtons();
}

void CMacroPageView::RefreshMacroList() {
    macroList_->clear();
    for (std::size_t i = 0; i < page_.MacroCount(); ++i) {
        macroList_->addItem(QString::fromStdU16String(page_.NameAt(i)));
    }
    macroList_->setCurrentIndex(page_.Current());
}

void CMacroPageView::RefreshButtons() {
    const bool hasMacro = page_.Current() >= 0;
    const bool recording = page_.Recording();
    for (const int id : kActionButtonIds) {
        buttons_[id]->setEnabled(hasMacro);
    }
    buttons_[kAddId]->setEnabled(!recording);
    buttons_[kDeleteMacroId]->setEnabled(!recording);
    macroList_->setEnabled(!recording);
    buttons_[kRecordId]->setChecked(recording);
    buttons_[kRecordId]->setDown(recording);
    buttons_[kRecordId]->setText(
        Q(Text(recording ? "MACRO_ACTION_STOP_RECORD" : "MACRO_ACTION_RECORD")));
}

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

void CMacroPageView::Changed() {
    model_->Reload();
    updating_ = true;
    SelectRowInView();
    updating_ = false;
    context_.changed();
}

// ---------------------------------------------------------------- buttons

void CMacroPageView::OnAdd() {
    if (page_.Add(Q(Text("MACRO_NEW_PREFIX")).toStdU16String()) == CMacroPage::AddResult::TooMany) {
        context_.prompt.Ask(FormatText(Text("MACRO_ERR_MAX"), {static_cast<int>(kMaxMacros)}),
                            PromptButtons::Ok, PromptIcon::Warning);
        return;
    }
    Refresh();
    context_.changed();
}

void CMacroPageView::OnDeleteMacro() {
    if (page_.Current() < 0) {
        return;
    }
    if (page_.DeleteNeedsConfirmation(context_.configuration) &&
        context_.prompt.Ask(Text("MACRO_DELETE_CONFIRM_OF_KEYS"), PromptButtons::YesNo,
                            PromptIcon::Question) != PromptAnswer::Yes) {
        return;
    }
    page_.DeleteCurrent();
    Refresh();
    context_.changed();
}

void CMacroPageView::OnClearActions() {
    if (page_.Actions().empty() ||
        context_.prompt.Ask(Text("MACRO_ACTION_CLEAR_CONFIRM"), PromptButtons::YesNo,
                            PromptIcon::Question) != PromptAnswer::Yes) {
        return;
    }
    page_.ClearRows();
    Changed();
}

void CMacroPageView::OnMove(CMacroPage::Move move) {
    page_.MoveSelectedRow(move);
    Changed();
    actionList_->setFocus();
}

// ---------------------------------------------------------------- recording

void CMacroPageView::OnRecord() {
    if (page_.Recording()) {
        StopRecording();
        return;
    }
    page_.StartRecording(NowMs(clock_), recordDelay_->isChecked());
    if (page_.Recording()) {
        recorder_->Start();
    }
    RefreshButtons();
}

void CMacroPageView::StopRecording() {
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
    const PendingRelease release = *pendingRelease_;
    pendingRelease_.reset();
    page_.RecordEvent(release.key, false, release.clockMs);
    Changed();
}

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

bool CMacroPageView::Commit() {
    StopRecording();
    const std::vector<MacroRecord> list = page_.SavedList();
    std::vector<std::uint16_t> numbers;
    for (const MacroRecord& macro : list) {
        if (macro.isNew == 0) {
            numbers.push_back(macro.number);
        }
    }
    // The keyboard addresses macros by their place in its macro area.
    const bool movedOrDeleted = numbers != loadedNumbers_;
    // The dialog refreshes every key button after Apply.
    ApplyEditedMacroList(context_.configuration, list, nullptr);
    loadedNumbers_.clear();
    for (const MacroRecord& macro : list) {
        loadedNumbers_.push_back(macro.number);
    }
    // The page goes on with the store's list, whose macros are no longer new.
    const int current = page_.Current();
    page_.Load(CopyOutMacros(context_.configuration).value_or(std::vector<MacroRecord>{}));
    page_.SelectMacro(current);
    Refresh();
    return movedOrDeleted;
}

} // namespace tesselix
