/*
 * Runs the keyboard picture: it builds the buttons from the catalogue tables, turns clicks into
 * actions or signals, and labels each key from the active profile's records. Labels go from
 * ActiveArea through the Label methods to SetButtonLabel, which sets tooltip and look. bank_
 * selects the macro-key records shown, colourSelection_ decides whether colour marks replace the
 * usual faces, and the flip state lives in the settings, not in a member. Records are read and
 * changed under ConfigurationLock. Keyboard focus is handled apart from this, by the event filter
 * that MakeKeysOneTabStop installs.
 */
#include "gui/main/KeyboardPane.h"

#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"
#include "core/geometry/ReadingOrder.h"
#include "core/text/SkinLayout.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"
#include "gui/main/KeyButtonLabel.h"
#include "gui/main/MainPictures.h"
#include "gui/widgets/BaseDialog.h"
#include "gui/widgets/PngButton.h"
#include "gui/widgets/QtStrings.h"

#include <QKeyEvent>
#include <algorithm>
#include <mutex>

namespace tesselix {
namespace {

// Which key group of the keyboard picture can be clicked, by flip state.
constexpr int kFlipGroup0[] = {1010, 1011, 1012, 1013};
constexpr int kFlipGroup1[] = {1016, 1017, 1018, 1019, 1020, 1021};

constexpr int kBankIndicatorId = 1128;
constexpr int kFlipIndicatorId = 1129;
constexpr int kFlipLeftId = 1130;
constexpr int kFlipRightId = 1131;
constexpr int kSwitchId = 1144;
constexpr int kFnId = 1174;
constexpr int kLockIndicatorIds[] = {1125, 1126, 1127};
// Macro keys that carry the bank's caption, the others are left without one.
constexpr int kCaptionedGButtons = 5;

// The settings value that keeps the flip state, written as the text 0 or 1.
constexpr std::string_view kFlipValue = "Flip";

} // namespace

// The order matters: ConnectButtons reaches only buttons that already exist, and CreateArrowHints
// hooks onto the flip buttons, so both come after the buttons are added. SetBank comes last and
// gives the macro keys their first labels and captions.
CKeyboardPane::CKeyboardPane(CBaseDialog& window, const MainPictures& pictures, Context context)
    : CMainPane(window, pictures), context_(std::move(context)) {
    setObjectName(QStringLiteral("KeyboardPane"));
    CreateKeyButtons();
    Buttons().AddFromTable({1125, 1126, 1127, kBankIndicatorId, kFlipIndicatorId, kFlipLeftId,
                            kFlipRightId, kSwitchId, 1174});
    ConnectButtons();
    // The desktop's lock states are not read, so lamps that never change would mislead.
    for (const int id : kLockIndicatorIds) {
        Button(id)->hide();
    }
    CreateArrowHints();
    ApplyFlipState();
    SetBank(false);
}

// The ranges leave out the indicators and switches, for example 1128 and 1144, so those clicks are
// not taken for keys. Control 1174 counts as a key although it is created with the switches.
bool CKeyboardPane::IsKeyButton(int controlId) {
    return (controlId >= 1000 && controlId <= 1004) || (controlId >= 1140 && controlId <= 1143) ||
           (controlId >= 1010 && controlId <= 1120) || controlId == 1174 || controlId == 1199;
}

void CKeyboardPane::CreateKeyButtons() {
    const auto gButtons = GKeyButtonTable();
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        // Skin keys count from 1 while the table counts from 0, so entry 0 uses skin key 1.
        Buttons().Add(GButtonSkinKey(static_cast<int>(j) + 1), gButtons[j], kMainKeyButtonFaces);
    }
    // The keys that the flip turns off have no face of their own for it.
    for (const auto& row : KeyButtonTable()) {
        Buttons()
            .Add(KeyButtonSkinKey(KeyIndexOf(row.code)), row.controlId, kMainKeyButtonFaces)
            ->SetFadedWhenDisabled(true);
    }
}

void CKeyboardPane::ConnectButtons() {
    for (const auto& [controlId, button] : Buttons().All()) {
        // The id is copied into the handler because the loop variable is gone by the time of a
        // click. A button that matches no branch, such as a lock indicator, does nothing when
        // clicked.
        connect(button, &QAbstractButton::clicked, this, [this, id = controlId] {
            if (id == kFlipLeftId || id == kFlipRightId) {
                ToggleFlip();
            } else if (id == kSwitchId) {
                ToggleColourSelection();
            } else if (id == kBankIndicatorId) {
                emit bankSwitchClicked();
            } else if (IsKeyButton(id)) {
                emit keyButtonClicked(id);
            }
        });
    }
}

// ---------------------------------------------------------------- switches and indicators

int CKeyboardPane::FlipState() const {
    // A missing value and one that cannot be parsed both count as 0, the unflipped state.
    const auto stored = context_.settings.ReadString(kProfilesSection, kFlipValue);
    return static_cast<int>(ParseDword(stored.value_or("0")).value_or(0));
}

void CKeyboardPane::ToggleFlip() {
    // Any state other than 0 goes back to 0, so the stored text is only ever set to 0 or 1 here.
    // The write must come before ApplyFlipState, which reads the state from the settings again.
    context_.settings.WriteString(kProfilesSection, kFlipValue, FlipState() == 0 ? "1" : "0");
    ApplyFlipState();
}

void CKeyboardPane::ApplyFlipState() {
    // One group is on exactly when the other is off: state 0 enables kFlipGroup0, any other state
    // enables kFlipGroup1.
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
    // A hint on screen follows the new state.
    for (const bool right : {false, true}) {
        // Showing a visible hint again makes ShowArrowHint choose its face anew, which turns the
        // arrow while the pointer still rests on the flip button.
        if (IsArrowHintShown(right)) {
            ShowArrowHint(right, true);
        }
    }
}

void CKeyboardPane::CreateArrowHints() {
    for (const bool right : {false, true}) {
        const SkinPlacedControl& hint = kMainArrowHints[right ? 1 : 0];
        auto* arrow = new CPngButton(this); // owned by the pane
        arrow->setObjectName(ControlName(hint.controlId));
        // A picture only: clicks beside the flip buttons reach the window.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        arrow->hide();
        arrowHints_[right ? 1 : 0] = arrow;
        if (CPngButton* flip = Button(right ? kFlipRightId : kFlipLeftId)) {
            connect(flip, &CPngButton::PointerEntered, this,
                    [this, right] { ShowArrowHint(right, true); });
            connect(flip, &CPngButton::PointerLeft, this,
                    [this, right] { ShowArrowHint(right, false); });
        }
    }
}

// The arrow beside a flip button points the way the flip state would go: up while it is
// not 0.
void CKeyboardPane::ShowArrowHint(bool right, bool shown) {
    const std::size_t side = right ? 1 : 0;
    // This flag is what IsArrowHintShown answers with and what ApplyFlipState goes by, so it has
    // to change together with the arrow's visibility.
    arrowShown_[side] = shown;
    CPngButton* arrow = arrowHints_[side];
    if (!shown) {
        arrow->hide();
        return;
    }
    // The face is chosen at each showing. For example, a flip state of 1 on the right side gives
    // UP_ARROW_RIGHT1, and state 0 on the left gives DOWN_ARROW_LEFT1.
    const std::string faceKey =
        FormatText("%s%d", {FlipState() != 0 ? (right ? "UP_ARROW_RIGHT" : "UP_ARROW_LEFT")
                                             : (right ? "DOWN_ARROW_RIGHT" : "DOWN_ARROW_LEFT"),
                            1});
    Window().PlaceImageButton(*arrow, kMainArrowHints[side].key, faceKey, Pictures().arrow);
    arrow->show();
    arrow->update();
}

void CKeyboardPane::ToggleColourSelection() {
    colourSelection_ = !colourSelection_;
    CaptionSwitchButton();
    ShowSelectionMarks(colourSelection_);
}

// Ends the mode whether or not it was on. The marks stored in the records stay; only their display
// on the buttons goes.
void CKeyboardPane::EndColourSelection() {
    colourSelection_ = false;
    CaptionSwitchButton();
    ShowSelectionMarks(false);
}

void CKeyboardPane::CaptionSwitchButton() {
    Buttons().SetCaption(kSwitchId, Q(Text(colourSelection_ ? "MAIN_SWITCH_COLOR_TEXT"
                                                            : "MAIN_SWITCH_FUNCTION_TEXT")));
}

void CKeyboardPane::ApplyToolTips(int languageIndex) {
    Buttons().SetToolTip(kBankIndicatorId, Q(Text("MAIN_BANK_PROMPT", languageIndex)));
    for (const int id : {kFlipIndicatorId, kFlipLeftId, kFlipRightId}) {
        Buttons().SetToolTip(id, Q(Text("MAIN_FLIP_PROMPT", languageIndex)));
    }
    Buttons().SetToolTip(kSwitchId, Q(Text("MAIN_SWITCH_PROMPT", languageIndex)));
    Buttons().SetToolTip(kFnId, Q(Text("MAIN_FN_PROMPT", languageIndex)));
}

// bank_ must be set before RefreshGButtonLooks, which picks the records by it. That call also
// takes the configuration lock for itself, and the lock is free again while the indicator and
// captions are changed.
void CKeyboardPane::SetBank(bool bankB) {
    bank_ = bankB ? GKeyBank::B : GKeyBank::A;
    RefreshGButtonLooks();
    if (CPngButton* indicator = Button(kBankIndicatorId)) {
        using enum MainPicture;
        // Both banks use the same two pictures, swapped in all five places.
        indicator->SetFaces(
            Pictures().Faces(bankB ? MainFaces{H, H, H, H, N} : MainFaces{N, N, N, N, H}));
        indicator->update();
    }
    // The macro keys carry the bank's names as their captions; the skin's key caps show
    // their own G legends, so the captions are kept but not drawn over them.
    const auto gButtons = GKeyButtonTable();
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        const int position = static_cast<int>(j);
        if (CPngButton* button = Button(gButtons[j])) {
            // Bank B gives B1 to B5 for positions 0 to 4; from position 5 on the caption is
            // cleared.
            button->setText(position < kCaptionedGButtons
                                ? Q(FormatText("%s%d", {bankB ? "B" : "A", position + 1}))
                                : QString());
        }
    }
}

// ---------------------------------------------------------------- labels and marks

KeyArea* CKeyboardPane::ActiveArea() {
    // Null when no configuration is loaded or the active profile is outside 0 to kProfileCount -
    // 1. The pointer leads into the shared configuration image, so callers take ConfigurationLock
    // first and stop using it before they let go.
    if (context_.configuration.image == nullptr) {
        return nullptr;
    }
    const int active = context_.activeProfile.ActiveProfile();
    if (active < 0 || active >= kProfileCount) {
        return nullptr;
    }
    return &context_.configuration.image->areas[static_cast<std::size_t>(active)];
}

void CKeyboardPane::SetButtonLabel(int controlId, const std::string& name,
                                   const KeyRecord& record) {
    // A control without a button is passed over. The two look flags are set on each call, so a
    // look left from an earlier assignment is cleared as well.
    CPngButton* button = Button(controlId);
    if (button == nullptr) {
        return;
    }
    const KeyButtonLabel label = LabelOfKeyRecord(name, record, context_.configuration.macros);
    Buttons().SetToolTip(controlId, Q(label.toolTip));
    button->SetMarked(label.assigned);
    button->SetFaded(label.disabled);
}

void CKeyboardPane::LabelGButton(int position, const KeyArea* area) {
    // Without an area an empty record stands in, so the button still gets a label. The same
    // position leads to a different record in each bank, through GKeyIndex.
    const KeyRecord record = area != nullptr
                                 ? (*area)[static_cast<std::size_t>(GKeyIndex(position, bank_))]
                                 : KeyRecord{};
    SetButtonLabel(GKeyButtonTable()[static_cast<std::size_t>(position)], GButtonName(position),
                   record);
}

void CKeyboardPane::LabelKeyButton(int position, const KeyArea* area) {
    const KeyButtonRow& row = KeyButtonTable()[static_cast<std::size_t>(position)];
    const KeyRecord record =
        area != nullptr ? (*area)[static_cast<std::size_t>(KeyIndexOf(row.code))] : KeyRecord{};
    SetButtonLabel(row.controlId, KeyName(row.code), record);
}

void CKeyboardPane::RefreshKeyButtonLabels() {
    // One lock covers both loops, so all labels come from the same state of the configuration.
    std::lock_guard lock(ConfigurationLock());
    // The active profile once for all buttons: each read may ask the keyboard.
    const KeyArea* area = ActiveArea();
    for (int j = 0; j < kGKeyCount; ++j) {
        LabelGButton(j, area);
    }
    for (int position = 0; position < kKeyButtonCount; ++position) {
        LabelKeyButton(position, area);
    }
}

void CKeyboardPane::RefreshAllKeyButtons() {
    // The two calls take the lock one after the other, not nested. Marks are passed the current
    // mode, so outside colour selection this clears the two-state faces.
    RefreshKeyButtonLabels();
    ShowSelectionMarks(colourSelection_);
    update();
}

void CKeyboardPane::ResetKeyButtonLabel(int keyIndex) {
    // Labels the button as if its record were empty, without reading or changing the stored
    // record. A key that has no button in the current bank is left alone.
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

void CKeyboardPane::ShowSelectionMarks(bool enabled) {
    std::lock_guard lock(ConfigurationLock());
    // With the marks off the profile is not needed, so ActiveArea is not called and the keyboard
    // is not asked for it.
    const KeyArea* area = enabled ? ActiveArea() : nullptr;
    const auto show = [&](int controlId, std::size_t record) {
        CPngButton* button = Button(controlId);
        if (button == nullptr) {
            return;
        }
        if (enabled) {
            // When marks are on but no profile is known, the keys still get the two-state faces,
            // all in the unmarked state.
            button->SetTwoStateFaces(Pictures().colourOn, Pictures().colourOff,
                                     area != nullptr && (*area)[record].mark != 0);
        } else {
            button->ClearTwoStateFaces();
        }
    };
    const auto gButtons = GKeyButtonTable();
    const std::size_t bankOffset = bank_ == GKeyBank::B ? kGKeyCount : 0;
    for (std::size_t j = 0; j < gButtons.size(); ++j) {
        show(gButtons[j], j + bankOffset);
    }
    const auto keyButtons = KeyButtonTable();
    for (std::size_t position = 0; position < keyButtons.size(); ++position) {
        show(keyButtons[position].controlId, position);
    }
}

void CKeyboardPane::RefreshGButtonLooks() {
    std::lock_guard lock(ConfigurationLock());
    const KeyArea* area = ActiveArea();
    // Unlike RefreshKeyButtonLabels, this keeps the present labels when no profile is known.
    if (area == nullptr) {
        return;
    }
    // The tooltips follow the bank too, so that they name what the keys now do.
    for (int j = 0; j < kGKeyCount; ++j) {
        LabelGButton(j, area);
    }
}

// ---------------------------------------------------------------- keyboard use

std::vector<CPngButton*> CKeyboardPane::KeyButtons() const {
    std::vector<CPngButton*> keys;
    for (const int id : GKeyButtonTable()) {
        keys.push_back(Button(id));
    }
    for (const auto& row : KeyButtonTable()) {
        keys.push_back(Button(row.controlId));
    }
    // Callers use the pointers without a check, so controls that have no button must be taken out
    // here. The macro keys stay ahead of the others.
    std::erase(keys, nullptr);
    return keys;
}

// Click focus keeps a key out of the Tab chain; SetTabKey then gives one key the strong focus
// policy that lets Tab reach it. The filter moves that role later, and roving_ tells it which
// buttons take part.
void CKeyboardPane::MakeKeysOneTabStop() {
    const std::vector<CPngButton*> keys = KeyButtons();
    for (CPngButton* key : keys) {
        key->installEventFilter(this);
        key->setFocusPolicy(Qt::ClickFocus);
        roving_.insert(key);
    }
    if (!keys.empty()) {
        SetTabKey(keys.front());
    }
}

void CKeyboardPane::FocusTabKey() {
    if (tabKey_ != nullptr) {
        tabKey_->setFocus(Qt::OtherFocusReason);
    }
}

// The key must not be null. The old holder loses its Tab focus before the new one gets it, so at
// most one key is a Tab stop.
void CKeyboardPane::SetTabKey(CPngButton* key) {
    if (tabKey_ == key) {
        return;
    }
    if (tabKey_ != nullptr) {
        tabKey_->setFocusPolicy(Qt::ClickFocus);
    }
    tabKey_ = key;
    tabKey_->setFocusPolicy(Qt::StrongFocus);
}

bool CKeyboardPane::MoveFocusByArrow(CPngButton& from, int qtKey) {
    std::optional<StepDirection> direction;
    switch (qtKey) {
    case Qt::Key_Left:
        direction = StepDirection::Left;
        break;
    case Qt::Key_Right:
        direction = StepDirection::Right;
        break;
    case Qt::Key_Up:
        direction = StepDirection::Up;
        break;
    case Qt::Key_Down:
        direction = StepDirection::Down;
        break;
    default:
        return false;
    }
    // Only the keys a person can press: the flip may have turned some off.
    std::vector<CPngButton*> keys = KeyButtons();
    // The key the focus comes from stays in the list even if it is hidden or disabled; otherwise
    // the search below would not find it and its index would be past the end.
    std::erase_if(keys, [&](const CPngButton* key) {
        return key != &from && (!key->isVisible() || !key->isEnabled());
    });
    std::vector<ScreenRect> rects;
    for (const CPngButton* key : keys) {
        // Positions are taken in the pane's coordinates so that all keys can be compared. The
        // rectangles keep the order of keys, which lets an index from NeighbourOf be used in
        // either list.
        const QPoint at = key->mapTo(this, QPoint(0, 0));
        rects.push_back({at.x(), at.y(), key->width(), key->height()});
    }
    const auto here = std::find(keys.begin(), keys.end(), &from);
    const auto next = NeighbourOf(rects, static_cast<std::size_t>(here - keys.begin()), *direction);
    if (next) {
        // The focus change comes back to eventFilter as a FocusIn event, and that makes the new
        // key the Tab stop.
        keys[*next]->setFocus(Qt::TabFocusReason);
    }
    // An arrow key counts as handled even when there is no neighbour, so at the edge of the
    // picture the press goes no further.
    return true;
}

bool CKeyboardPane::eventFilter(QObject* watched, QEvent* event) {
    // The pane watches its other buttons too.
    auto* key = qobject_cast<CPngButton*>(watched);
    if (!roving_.contains(key)) {
        key = nullptr;
    }
    // A FocusIn only updates the Tab stop and is still passed on, so the button gets it as usual.
    // Only a handled arrow press is held back.
    if (key != nullptr && event->type() == QEvent::FocusIn) {
        SetTabKey(key);
    } else if (key != nullptr && event->type() == QEvent::KeyPress &&
               MoveFocusByArrow(*key, static_cast<QKeyEvent*>(event)->key())) {
        return true;
    }
    return CMainPane::eventFilter(watched, event);
}

std::vector<int> CKeyboardPane::MarkedWith(int controlId) {
    std::lock_guard lock(ConfigurationLock());
    const KeyArea* area = ActiveArea();
    std::vector<int> marked;
    if (area == nullptr) {
        return marked;
    }
    const auto keyButtons = KeyButtonTable();
    for (std::size_t position = 0; position < keyButtons.size(); ++position) {
        if ((*area)[position].mark != 0) {
            marked.push_back(keyButtons[position].controlId);
        }
    }
    // The clicked key has to belong to the marked group. With two keys marked and a third one
    // asked for, the list is emptied, so the caller gets no group.
    if (std::find(marked.begin(), marked.end(), controlId) == marked.end()) {
        marked.clear();
    }
    return marked;
}

bool CKeyboardPane::ToggleColourMark(int controlId, const KeyButton& key) {
    std::lock_guard lock(ConfigurationLock());
    KeyArea* area = ActiveArea();
    if (area == nullptr) {
        return false;
    }
    const std::size_t record = key.isGKey ? static_cast<std::size_t>(key.position) +
                                                (bank_ == GKeyBank::B ? kGKeyCount : 0)
                                          : static_cast<std::size_t>(key.position);
    KeyRecord& marked = (*area)[record];
    // Any mark other than 0 becomes 0, and 0 becomes 1. The reference leads into the configuration
    // itself, so the change is made there, and the button's face follows under the same lock.
    marked.mark = marked.mark != 0 ? 0 : 1;
    if (CPngButton* button = Button(controlId)) {
        button->SetTwoStateFaces(Pictures().colourOn, Pictures().colourOff, marked.mark != 0);
    }
    return true;
}

} // namespace tesselix
