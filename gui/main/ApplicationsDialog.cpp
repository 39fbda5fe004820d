/*
 * Lets the person choose which profile an application gets, and opens that page from the window's
 * menu. A change made in a control goes first into the table model's copy of the rules; Save then
 * hands the whole set to the automatic switch, and Refresh shows what the switch holds. Changes
 * that start outside the page arrive through the switch's changed signal and end in the same
 * Refresh. The switch's rules are therefore the ones that count, and the model's copy may run
 * ahead of them until a save succeeds.
 */
#include "gui/main/ApplicationsDialog.h"

#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/widgets/ApplicationLook.h"
#include "gui/widgets/QtStrings.h"
#include "platform/focus/AutoProfileSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tesselix {

namespace {

// Profiles count from 0 in the rules and from 1 in the text keys, so profile 0 is looked up as
// PROFILE_1.
QString ProfileName(int profile) {
    return Q(Text("PROFILE_" + std::to_string(profile + 1)));
}

// The fallback box's entries: previous, stay, then each profile.
constexpr int kFallbackPreviousEntry = 0;
constexpr int kFallbackStayEntry = 1;
constexpr int kFallbackFirstProfileEntry = 2;

// The result is an index into the box as ApplyTexts fills it. The Profile case leaves the switch
// for the last return, where profile 1 becomes entry 2 + 1 = 3.
int FallbackEntry(const AppRuleFallback& fallback) {
    switch (fallback.kind) {
    case FallbackKind::Previous:
        return kFallbackPreviousEntry;
    case FallbackKind::Stay:
        return kFallbackStayEntry;
    case FallbackKind::Profile:
        break;
    }
    return kFallbackFirstProfileEntry + fallback.profile;
}

// Inverse of FallbackEntry: entry 3 gives profile 3 - 2 = 1. The entry must exist in the box; -1,
// the index of a box without a choice, would come out as profile -3.
AppRuleFallback FallbackOfEntry(int entry) {
    if (entry == kFallbackPreviousEntry) {
        return {FallbackKind::Previous, 0};
    }
    if (entry == kFallbackStayEntry) {
        return {FallbackKind::Stay, 0};
    }
    return {FallbackKind::Profile, entry - kFallbackFirstProfileEntry};
}

// App ids and titles may be long (a title is up to 1024 characters): the page shows at
// most this many characters of each, the middle left out, the whole in the tooltip.
constexpr int kShownAppIdLength = 40;
constexpr int kShownTitleLength = 24;

QString Shortened(const QString& text, int length) {
    if (text.size() <= length) {
        return text;
    }
    // The ellipsis takes one place and an odd character goes to the tail: length 24 gives a head
    // of 11 and a tail of 12, which with the ellipsis makes 24 again.
    const int head = (length - 1) / 2;
    return text.left(head) + QChar(0x2026) + text.right(length - 1 - head);
}

// The page in the look of the skinned dialogs: the dark card, the list as the profile
// manager draws it, buttons with the skin's rounded edge and room around their captions,
// the accent on the default button and the amber ring on the one that Tab reached (the
// lists keep the look the whole program has, with their arrows).
constexpr const char* kPageStyle =
    "QDialog { background: #1C2026; }"
    "QLabel, QCheckBox { color: #D6DDE5; }"
    "QTableView { background: #151B22; color: #DCE3EA; gridline-color: #2C3641;"
    " selection-background-color: #2EC5B6; selection-color: #0E1A1A;"
    " border: 1px solid #2C3641; border-radius: 4px; }"
    "QHeaderView::section { background: #1E2630; color: #AAB4BF; border: none;"
    " border-right: 1px solid #2C3641; padding: 3px 6px; }"
    "QComboBox QAbstractItemView { background: #1F242B; color: #D6DDE5;"
    " selection-background-color: #2EC5B6; selection-color: #0F1418; }"
    "QPushButton:focus { border: 2px solid #F2C13D; }"
    "QCheckBox::indicator { width: 12px; height: 12px; border: 1px solid #8A949F;"
    " border-radius: 2px; background: #151B22; }"
    "QCheckBox::indicator:checked { background: #2EC5B6; border-color: #2EC5B6; }";

} // namespace

// ---- The table model

void CAppRulesTableModel::Reset(const AppRuleSet& rules) {
    // Does not emit edited, so taking up the switch's rules does not write them back to it.
    beginResetModel();
    rules_ = CAppRulesModel(rules);
    endResetModel();
}

// Resets the view instead of reporting single rows, so `change` may add, remove or alter rules
// freely. The price is that the table loses its selection. Nothing is saved here; the dialog's
// methods call Save afterwards.
void CAppRulesTableModel::Change(const std::function<void(CAppRulesModel&)>& change) {
    beginResetModel();
    change(rules_);
    endResetModel();
}

int CAppRulesTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rules_.Count());
}

int CAppRulesTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CAppRulesTableModel::data(const QModelIndex& index, int role) const {
    // The row check keeps the lookup below inside the rule list. Roles other than display and edit
    // get an empty value, which leaves fonts, colours and alignment to the view.
    if (!index.isValid() || index.row() >= rowCount() ||
        (role != Qt::DisplayRole && role != Qt::EditRole)) {
        return {};
    }
    const AppRule& rule = rules_.Rules().rules[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case AppColumn:
        return Shortened(Q(rule.appId), kShownAppIdLength);
    case TitleColumn:
        return Shortened(Q(rule.titlePattern), kShownTitleLength);
    case ProfileColumn:
        // The editor gets the number people see, 1 for profile 0. As it is an int, Qt's default
        // delegate offers a spin box for it.
        return role == Qt::EditRole ? QVariant(rule.profile + 1)
                                    : QVariant(ProfileName(rule.profile));
    default:
        return {};
    }
}

QVariant CAppRulesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Indexed by Column, so the keys must stay in the order of that enum.
    constexpr const char* kKeys[ColumnCount] = {"APPS_COLUMN_APP", "APPS_COLUMN_TITLE",
                                                "APPS_COLUMN_PROFILE"};
    return section >= 0 && section < ColumnCount ? Q(Text(kKeys[section])) : QVariant();
}

Qt::ItemFlags CAppRulesTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ProfileColumn) {
        flags |= Qt::ItemIsEditable;
    }
    return flags;
}

// Takes the number as the editor shows it, so 3 is stored as profile 2. SetProfile stands last in
// the condition: the rules are touched only after role, column and number have passed, and if it
// refuses, no signal is sent.
bool CAppRulesTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    bool isNumber = false;
    const int profile = value.toInt(&isNumber) - 1;
    if (role != Qt::EditRole || !index.isValid() || index.column() != ProfileColumn || !isNumber ||
        !rules_.SetProfile(static_cast<std::size_t>(index.row()), profile)) {
        return false;
    }
    emit dataChanged(index, index);
    // In the dialog this runs Save, whose Refresh may reset the whole model, so `index` must not
    // be used afterwards. The true below means that the rule changed, not that the file was
    // written.
    emit edited();
    return true;
}

// ---- The page

CApplicationsDialog::CApplicationsDialog(CAutoProfileSwitch& autoSwitch,
                                         std::function<int()> activeProfile, QWidget* parent)
    : QDialog(parent), autoSwitch_(autoSwitch), activeProfile_(std::move(activeProfile)) {
    // The controls come first because ApplyTexts and Refresh write to them. The model is filled
    // before ApplyTexts, so the Refresh inside it already finds the switch's rules there.
    CreateControls();
    connect(&model_, &CAppRulesTableModel::edited, this, &CApplicationsDialog::Save);
    connect(&autoSwitch_, &CAutoProfileSwitch::changed, this, &CApplicationsDialog::Refresh);
    model_.Reset(autoSwitch_.Rules());
    ApplyTexts();
}

// Tab visits the controls in the order they are created here, not in the order of the layouts, so
// a new control belongs at its place in this sequence.
void CApplicationsDialog::CreateControls() {
    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSectionResizeMode(CAppRulesTableModel::AppColumn,
                                                     QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(CAppRulesTableModel::TitleColumn,
                                                     QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->verticalHeader()->hide();
    addLast_ = new QPushButton(this);
    remove_ = new QPushButton(this);
    runningLabel_ = new QLabel(this);
    running_ = new QComboBox(this);
    running_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Never narrower than its entries: the page grows instead.
    running_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    addRunning_ = new QPushButton(this);
    fallbackLabel_ = new QLabel(this);
    fallback_ = new QComboBox(this);
    pause_ = new QCheckBox(this);
    backendLine_ = new QLabel(this);
    backendLine_->setWordWrap(true);
    problemLine_ = new QLabel(this);
    problemLine_->setWordWrap(true);
    close_ = new QPushButton(this);
    close_->setDefault(true);
    // With equally specific selectors the later rule wins, so the page's own style has to follow
    // the skin's button style.
    setStyleSheet(SkinPushButtonStyle() + QString::fromLatin1(kPageStyle));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addLast_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    auto* runningRow = new QHBoxLayout;
    runningRow->addWidget(runningLabel_);
    runningRow->addWidget(running_);
    runningRow->addWidget(addRunning_);
    runningRow->addStretch();
    auto* fallbackRow = new QHBoxLayout;
    fallbackRow->addWidget(fallbackLabel_);
    fallbackRow->addWidget(fallback_);
    fallbackRow->addStretch();
    auto* closeRow = new QHBoxLayout;
    closeRow->addWidget(pause_);
    closeRow->addStretch();
    closeRow->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(backendLine_);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    layout->addLayout(runningRow);
    layout->addLayout(fallbackRow);
    layout->addWidget(problemLine_);
    layout->addLayout(closeRow);
    resize(520, 360);

    connect(addLast_, &QPushButton::clicked, this, &CApplicationsDialog::AddLastFocused);
    connect(remove_, &QPushButton::clicked, this, &CApplicationsDialog::RemoveSelected);
    connect(addRunning_, &QPushButton::clicked, this, &CApplicationsDialog::AddRunning);
    // activated reports only a choice by the person. currentIndexChanged would also fire when
    // ApplyTexts refills the box or Refresh sets its entry, and would save each time.
    connect(fallback_, &QComboBox::activated, this, &CApplicationsDialog::OnFallbackChosen);
    // clicked is chosen for the same reason: the setChecked in Refresh does not raise it, while
    // toggled would lead from Refresh back into Save.
    connect(pause_, &QCheckBox::clicked, this, [this](bool paused) {
        model_.Change([paused](CAppRulesModel& rules) { rules.SetPaused(paused); });
        Save();
    });
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
}

void CApplicationsDialog::ApplyTexts() {
    setWindowTitle(Q(Text("APPS_CAPTION")));
    remove_->setText(Q(Text("APPS_REMOVE")));
    runningLabel_->setText(Q(Text("APPS_RUNNING")));
    addRunning_->setText(Q(Text("APPS_ADD_RUNNING")));
    fallbackLabel_->setText(Q(Text("APPS_FALLBACK")));
    pause_->setText(Q(Text("APPS_PAUSE")));
    close_->setText(Q(Text("PROFILE_OK")));
    // The entries must be added in the order of the kFallback constants, as FallbackEntry and
    // FallbackOfEntry translate by position alone.
    fallback_->clear();
    fallback_->addItem(Q(Text("APPS_FALLBACK_PREVIOUS")));
    fallback_->addItem(Q(Text("APPS_FALLBACK_STAY")));
    for (int profile = 0; profile < kRuleProfileCount; ++profile) {
        fallback_->addItem(ProfileName(profile));
    }
    // Refilling the box lost its current entry, and Refresh sets it again. It also renews the
    // texts that depend on state, such as the backend line, in the current language.
    Refresh();
}

void CApplicationsDialog::Refresh() {
    // The model is reset only when the rules differ, so a refresh for another reason, such as a
    // newly focused window, keeps the selected row.
    if (!(model_.Rules().Rules() == autoSwitch_.Rules())) {
        model_.Reset(autoSwitch_.Rules());
    }
    // Taken after the possible Reset, which replaces the rules this refers to.
    const AppRuleSet& rules = model_.Rules().Rules();
    fallback_->setCurrentIndex(FallbackEntry(rules.fallback));
    pause_->setChecked(rules.paused);
    const std::optional<FocusedWindow>& last = autoSwitch_.LastFocused();
    addLast_->setEnabled(last && !last->appId.empty());
    // The enabled state just set stands for the check of `last`: the id is read only where the
    // button is enabled, so setEnabled has to come first.
    addLast_->setText(
        addLast_->isEnabled()
            ? Q(FormatText(Text("APPS_ADD_LAST"),
                           {Shortened(Q(last->appId), kShownAppIdLength).toStdString()}))
            : Q(Text("APPS_ADD_NONE")));
    addLast_->setToolTip(addLast_->isEnabled() ? Q(last->appId) : QString());
    // Enabled by the presence of rules, not by a selection, because RemoveSelected falls back to
    // the last row.
    remove_->setEnabled(model_.Rules().Count() > 0);
    FillRunning();
    // Without rules a missing backend is not mentioned, since there is nothing yet to switch by.
    if (rules.rules.empty()) {
        backendLine_->setText(Q(Text("APPS_NO_RULES")));
    } else if (!autoSwitch_.BackendName().isEmpty()) {
        backendLine_->setText(
            Q(FormatText(Text("APPS_BACKEND"), {autoSwitch_.BackendName().toStdString()})));
    } else {
        backendLine_->setText(
            Q(FormatText(Text("APPS_NO_BACKEND"), {autoSwitch_.Desktop().toStdString(),
                                                   autoSwitch_.BackendProblem().toStdString()})));
    }
    // Overwrites whatever the line said before, including a save error, and hides the line when
    // there is no problem to tell.
    problemLine_->setText(autoSwitch_.FileProblem().trimmed());
    problemLine_->setVisible(!problemLine_->text().isEmpty());
}

void CApplicationsDialog::Save() {
    // On failure this returns without Refresh, which would replace the error text and could reset
    // the table to the switch's rules, dropping the edit just made.
    if (!autoSwitch_.SaveRules(model_.Rules().Rules())) {
        problemLine_->setText(
            Q(FormatText(Text("APPS_SAVE_ERROR"), {autoSwitch_.RulesFile().string()})));
        problemLine_->show();
        return;
    }
    Refresh();
}

void CApplicationsDialog::AddRule(const std::string& appId) {
    // Without a callback, or with a negative answer while the active profile is unknown, the rule
    // gets profile 0, which the table shows as the first profile.
    const int active = activeProfile_ ? activeProfile_() : -1;
    const AppRule rule{.appId = appId, .profile = active >= 0 ? active : 0};
    model_.Change([&rule](CAppRulesModel& rules) { rules.Add(rule); });
    Save();
}

void CApplicationsDialog::AddLastFocused() {
    const std::optional<FocusedWindow>& last = autoSwitch_.LastFocused();
    // Checked again on the click, since the switch's state may have changed after Refresh enabled
    // the button.
    if (last && !last->appId.empty()) {
        AddRule(last->appId);
    }
}

// The applications the backend lists, each shown with the title of one of its windows.
void CApplicationsDialog::FillRunning() {
    // The choice is remembered by application id, not by position, because the list may come back
    // in another order or length.
    const QString chosen = running_->currentData().toString();
    running_->clear();
    for (const FocusedWindow& window : autoSwitch_.RunningApplications()) {
        const QString appId = Q(window.appId);
        const QString shownId = Shortened(appId, kShownAppIdLength);
        // The entry shows shortened texts but carries the full id as its data, and AddRunning
        // builds the rule from that data.
        running_->addItem(window.title.empty() ? shownId
                                               : shownId + QStringLiteral(" - ") +
                                                     Shortened(Q(window.title), kShownTitleLength),
                          appId);
        running_->setItemData(
            running_->count() - 1,
            window.title.empty() ? appId : appId + QStringLiteral(" - ") + Q(window.title),
            Qt::ToolTipRole);
    }
    // findData gives -1 when the chosen application is gone, and max turns that into the first
    // entry. In an empty box index 0 selects nothing.
    running_->setCurrentIndex(std::max(0, running_->findData(chosen)));
    running_->setEnabled(running_->count() > 0);
    addRunning_->setEnabled(running_->count() > 0);
}

void CApplicationsDialog::AddRunning() {
    // An empty box has no current data, which reads as an empty string and adds no rule.
    const QString appId = running_->currentData().toString();
    if (!appId.isEmpty()) {
        AddRule(appId.toStdString());
    }
}

void CApplicationsDialog::RemoveSelected() {
    const QModelIndexList selected = table_->selectionModel()->selectedRows();
    // With nothing selected the last rule goes: of three rules that is row 2. An empty table gives
    // -1 and ends below.
    const int row = selected.isEmpty() ? model_.rowCount() - 1 : selected.front().row();
    if (row < 0) {
        return;
    }
    // The reset in Change clears the selection, so a second press without a new selection removes
    // the last rule.
    model_.Change([row](CAppRulesModel& rules) { rules.RemoveAt(static_cast<std::size_t>(row)); });
    Save();
}

void CApplicationsDialog::OnFallbackChosen(int index) {
    model_.Change([index](CAppRulesModel& rules) { rules.SetFallback(FallbackOfEntry(index)); });
    Save();
}

// ---- The menu entry

CApplicationsMenu::CApplicationsMenu(CAutoProfileSwitch& autoSwitch,
                                     std::function<int()> activeProfile, QWidget& window)
    : QObject(&window), autoSwitch_(autoSwitch), activeProfile_(std::move(activeProfile)),
      window_(window) {}

// The caption is looked up at each call, so it follows a change of language.
std::vector<MenuCommand> CApplicationsMenu::MenuCommands() const {
    return {{kApplicationsCommand, Q(Text("APPS_MENU"))}};
}

// Returns false for a command that belongs to someone else, and true once the page has been
// opened.
bool CApplicationsMenu::RunMenuCommand(int commandId) {
    if (commandId != kApplicationsCommand) {
        return false;
    }
    Open();
    return true;
}

void CApplicationsMenu::Open() {
    if (dialog_ == nullptr) {
        dialog_ = new CApplicationsDialog(autoSwitch_, activeProfile_, &window_); // a child
    }
    // Comes before ApplyTexts, whose Refresh then shows the outcome of the new attempt in the
    // backend line. The dialog is kept between openings, so its texts are renewed each time.
    autoSwitch_.RetryBackend();
    dialog_->ApplyTexts();
    dialog_->show();
    // For a page that is already open, show alone changes nothing; these two bring it forward and
    // give it the focus.
    dialog_->raise();
    dialog_->activateWindow();
}

} // namespace tesselix
