/*
 * Edits a list of macros through a working copy of the current one: actions_ and cycles_ hold its
 * rows and cycles, and SavePage and LoadPage move them to and from macros_. Code that changes
 * current_ therefore saves the old page first, unless that macro is being dropped, and loads the
 * new one afterwards. Editing methods open an EditGuard, which compares the page before and after
 * and records an undo step if it differs. Recorded key events take the same path through
 * RecordEvent and Insert. The parsing and classifying functions at the top keep no state.
 */
#include "core/assignment/MacroPage.h"

#include "core/base/Locks.h"
#include "core/keys/ProfileImage.h"
#include "core/macros/MacroRecording.h"
#include "core/macros/MacroStore.h"

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <mutex>
#include <utility>

namespace tesselix {
namespace {

// The largest value that fits the 8-bit cycles_ of the page.
constexpr std::uint32_t kMaxCycles = 255;
constexpr std::uint32_t kDelayStep = 10;
// The time of the press put before a key whose press the system may not report.
constexpr std::uint32_t kLeadingPressMs = 2;

// Sys Rq (Alt+Print Screen), two keys of some layouts that report only their release, and
// Print Screen.
bool HasLeadingPress(KeyCode key) {
    return key == 84 || key == 113 || key == 114 || key == 311;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be digits: "12a" stops early and "-5" does not start, so both give no
    // value. Empty text needs its own test because there the stop position equals the end.
    if (text.empty() || stop != end) {
        return std::nullopt;
    }
    // A number too large for 64 bits still consumes all its digits, so it counts as very large,
    // not as invalid, and the callers limit it to their maximum.
    return error == std::errc::result_out_of_range ? UINT64_MAX : value;
}

std::u16string Lower(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& unit : lower) {
        // Only ASCII letters are folded; other units are compared as they are, which keeps the
        // result independent of how the locale treats them.
        if (unit < 0x80) {
            unit = static_cast<char16_t>(std::towlower(unit));
        }
    }
    return lower;
}

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

std::u16string Decimal(int value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// The rows and cycles of a macro from elsewhere (a file, a key combination), with the
// delays the keyboard keeps.
void CopyRows(const MacroRecord& from, MacroRecord& into) {
    // Only rows and cycles are taken over; the target keeps its own name, number and isNew.
    into.cycles = from.cycles;
    const auto actions = ValidActions(from);
    std::transform(actions.begin(), actions.end(), into.actions.begin(), [](MacroAction action) {
        action.delay = StoredDelay(action.delay);
        return action;
    });
    // Clears the rows behind the copied ones, so a shorter macro leaves nothing of a longer one in
    // the array.
    std::fill(into.actions.begin() + static_cast<std::ptrdiff_t>(actions.size()),
              into.actions.end(), MacroAction{});
    into.actionCount = static_cast<std::uint16_t>(actions.size());
}

} // namespace

TypedNumber ParseCycles(std::string_view text) {
    const auto value = ParseDecimal(text);
    // The second member reports that the typed text was not usable as it stood: "" and "0" give 1
    // with true, "300" gives 255 with true, and "12" gives 12 with false.
    if (!value || *value < 1) {
        return {1, true};
    }
    if (*value > kMaxCycles) {
        return {kMaxCycles, true};
    }
    return {static_cast<std::uint32_t>(*value), false};
}

std::uint32_t StoredDelay(std::uint64_t delayMs) {
    // Limits first, in 64 bits, so the cast cannot cut off high digits, then rounds down to a
    // multiple of 10: 127 becomes 120 and 9 becomes 0.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(delayMs, kMaxActionDelayMs) /
                                      kDelayStep * kDelayStep);
}

TypedNumber ParseDelay(std::string_view text) {
    // Unreadable text counts as 0. The flag is set only above the maximum, so rounding "125" down
    // to 120 is not reported.
    const std::uint64_t value = ParseDecimal(text).value_or(0);
    return {StoredDelay(value), value > kMaxActionDelayMs};
}

RecordAction ClassifyRecordEvent(KeyCode key, bool press, bool autoRepeat) {
    if (key == kNoKey || IsMultimediaKey(key)) {
        return RecordAction::PassOn;
    }
    // The keys recorded with a press of their own are recorded at their release: the
    // desktop reports their press too, but not every system does.
    if (press && (autoRepeat || HasLeadingPress(key))) {
        return RecordAction::Swallow;
    }
    return RecordAction::Record;
}

// ---------------------------------------------------------------- undo and redo

// Lives for one edit: what the page was before it becomes an undo step when it is gone.
class CMacroPage::EditGuard {
public:
    // The state is taken when the guard is made, so the guard has to be declared before the method
    // changes anything.
    EditGuard(CMacroPage& page, EditKind kind)
        : page_(page), kind_(kind), before_(page.BeginEdit()) {}
    // Runs on early returns too; EndEdit finds no difference there and adds no step.
    ~EditGuard() { page_.EndEdit(std::move(before_), kind_); }
    EditGuard(const EditGuard&) = delete;
    EditGuard& operator=(const EditGuard&) = delete;

private:
    CMacroPage& page_;
    EditKind kind_;
    PageState before_;
};

CMacroPage::PageState CMacroPage::TakeState(const PageState* reuseFrom) {
    // The current macro's rows may exist only in actions_, so without this save the state would
    // hold outdated rows.
    SavePage();
    return {.macros = ShareMacros(macros_, reuseFrom != nullptr ? &reuseFrom->macros : nullptr),
            .current = current_,
            .selected = selected_,
            .nameCounter = nameCounter_};
}

bool CMacroPage::SameState(const PageState& a, const PageState& b) const {
    // The plain values are compared first, so the macro lists are looked at only when those agree.
    return a.current == b.current && a.selected == b.selected && a.nameCounter == b.nameCounter &&
           SameMacros(a.macros, b.macros);
}

void CMacroPage::PutState(const PageState& state) {
    macros_.clear();
    for (const auto& macro : state.macros) {
        // Copies each macro out of the state, so later edits of the page do not reach into the
        // stored step.
        macros_.push_back(*macro);
    }
    current_ = state.current;
    LoadPage();
    // Has to follow LoadPage, which clears the selection and fills the rows that SelectRow checks
    // against.
    SelectRow(state.selected);
    nameCounter_ = state.nameCounter;
}

CMacroPage::PageState CMacroPage::BeginEdit() {
    return TakeState(undo_.empty() ? nullptr : &undo_.back());
}

void CMacroPage::EndEdit(PageState before, EditKind kind) {
    const PageState after = TakeState(&before);
    // An edit without effect keeps the redo steps and does not interrupt a series of merged edits.
    if (SameState(before, after)) {
        return;
    }
    redo_.clear();
    // Read after the edit. Recording merges by recording, so two recordings into one macro stay
    // separate steps; the other kinds merge by macro number.
    const std::uint32_t mergeKey = kind == EditKind::Record ? recordingSerial_ : CurrentNumber();
    // Merging means not storing the newer state: typing "a", "ab", "abc" as names of one macro
    // keeps only the state before "a", and one Undo takes back all three. EditKind::Other never
    // merges.
    if (kind != EditKind::Other && kind == lastKind_ && mergeKey == lastMergeKey_ &&
        !undo_.empty()) {
        return;
    }
    undo_.push_back(std::move(before));
    if (undo_.size() > kMaxUndoSteps) {
        // The oldest step is given up when the limit is passed.
        undo_.pop_front();
    }
    lastKind_ = kind;
    lastMergeKey_ = mergeKey;
}

bool CMacroPage::Step(std::deque<PageState>& from, std::deque<PageState>& to) {
    if (recording_ || from.empty()) {
        return false;
    }
    // The present state goes to the other stack before it is replaced, which is what lets Redo
    // reverse an Undo and the other way round.
    to.push_back(TakeState(&from.back()));
    PutState(from.back());
    from.pop_back();
    // Ends any merge series, so the next edit gets a step of its own even if it is of the same
    // kind on the same macro.
    lastKind_ = EditKind::Other;
    modified_ = true;
    return true;
}

bool CMacroPage::Undo() {
    return Step(undo_, redo_);
}

bool CMacroPage::Redo() {
    return Step(redo_, undo_);
}

// ---------------------------------------------------------------- the list

void CMacroPage::Load(std::vector<MacroRecord> macros) {
    *this = CMacroPage{};
    macros_ = std::move(macros);
    for (MacroRecord& macro : macros_) {
        // Loaded macros are not new, so DeleteNeedsConfirmation searches the keys for them.
        macro.isNew = 0;
    }
    current_ = macros_.empty() ? -1 : 0;
    LoadPage();
}

void CMacroPage::SelectByNumber(std::uint32_t number) {
    if (macros_.empty()) {
        return;
    }
    // Must come before current_ changes, since SavePage writes the working rows into whichever
    // macro is current.
    SavePage();
    current_ = MacroPositionOf(macros_, number);
    LoadPage();
}

void CMacroPage::Clear() {
    *this = CMacroPage{};
}

std::u16string CMacroPage::NameAt(std::size_t index) const {
    return index < macros_.size() ? MacroName(macros_[index]) : std::u16string();
}

std::uint16_t CMacroPage::CurrentNumber() const {
    return MacroNumberAt(macros_, current_);
}

void CMacroPage::SelectMacro(int index) {
    // Choosing the current macro again returns early; reloading it would lose the row selection.
    if (index < 0 || static_cast<std::size_t>(index) >= macros_.size() || index == current_) {
        return;
    }
    SavePage();
    current_ = index;
    LoadPage();
}

CMacroPage::AddResult CMacroPage::AddCopyOf(const MacroRecord& source) {
    const EditGuard edit(*this, EditKind::Other);
    // Both a full list and a failed CreateMacro give a null pointer and are answered with TooMany.
    auto macro = macros_.size() < kMaxMacros ? CreateMacro(MacroName(source), macros_) : nullptr;
    if (macro == nullptr) {
        return AddResult::TooMany;
    }
    CopyRows(source, *macro);
    // Stores the rows of the macro being left before the new one becomes current.
    SavePage();
    macros_.push_back(std::move(*macro));
    current_ = static_cast<int>(macros_.size()) - 1;
    LoadPage();
    modified_ = true;
    return AddResult::Added;
}

CMacroPage::AddResult CMacroPage::Add(std::u16string_view prefix) {
    const EditGuard edit(*this, EditKind::Other);
    if (macros_.size() >= kMaxMacros) {
        return AddResult::TooMany;
    }
    if (macros_.empty()) {
        // An emptied list starts numbering from 1 again.
        nameCounter_ = 0;
    }
    std::u16string name;
    do {
        name = std::u16string(prefix) + Decimal(++nameCounter_);
    } while (std::any_of(macros_.begin(), macros_.end(), [&](const MacroRecord& macro) {
        // A number is skipped when an existing name merely begins with the candidate. With prefix
        // "Macro", counter 0 and only "macro12" in the list, "Macro1" is skipped and "Macro2" is
        // used.
        return StartsWithIgnoringCase(MacroName(macro), name);
    }));
    auto macro = CreateMacro(name, macros_);
    if (macro == nullptr) {
        return AddResult::TooMany;
    }
    SavePage();
    macros_.push_back(std::move(*macro));
    current_ = static_cast<int>(macros_.size()) - 1;
    LoadPage();
    modified_ = true;
    return AddResult::Added;
}

void CMacroPage::Rename(std::u16string_view name) {
    const EditGuard edit(*this, EditKind::Rename);
    // Naming without a current macro creates one. Position 0 below relies on the list being empty
    // in that case.
    if (current_ < 0) {
        auto macro = CreateMacro(name, macros_);
        if (macro == nullptr) {
            return;
        }
        macros_.push_back(std::move(*macro));
        current_ = 0;
        LoadPage();
    } else {
        SetMacroName(macros_[static_cast<std::size_t>(current_)], name);
    }
    modified_ = true;
}

bool CMacroPage::DeleteNeedsConfirmation(const Configuration& configuration) const {
    if (current_ < 0) {
        return false;
    }
    const MacroRecord& macro = macros_[static_cast<std::size_t>(current_)];
    if (macro.isNew != 0) {
        return false;
    }
    // Held from the image check to the end of the search, so code that takes the same lock cannot
    // change the image in between.
    std::lock_guard lock(ConfigurationLock());
    if (configuration.image == nullptr) {
        return false;
    }
    // Every profile's keys refer to the one macro list.
    for (const KeyArea& area : configuration.image->areas) {
        for (const KeyRecord& record : area) {
            if (record.kind == kKeyKindMacro && record.value == macro.number) {
                return true;
            }
        }
    }
    return false;
}

void CMacroPage::DeleteCurrent() {
    const EditGuard edit(*this, EditKind::Other);
    if (current_ < 0) {
        return;
    }
    // Recording writes into the current macro, so it must not run on into the neighbour that
    // becomes current.
    StopRecording();
    macros_.erase(macros_.begin() + current_);
    // Moves to the macro before the deleted one: 2 becomes 1, 0 stays 0, and an emptied list gives
    // -1.
    current_ = macros_.empty() ? -1 : std::max(current_ - 1, 0);
    // Must happen before the guard ends, because the guard saves the page and would otherwise
    // write the deleted macro's rows into its neighbour.
    LoadPage();
    modified_ = true;
}

// ---------------------------------------------------------------- the page

void CMacroPage::SavePage() {
    if (current_ < 0) {
        return;
    }
    MacroRecord& macro = macros_[static_cast<std::size_t>(current_)];
    macro.cycles = cycles_;
    // Rows beyond the array's capacity are not stored, and the unused part of the array is cleared
    // below.
    const std::size_t count = std::min(actions_.size(), kMaxMacroActions);
    std::copy_n(actions_.begin(), count, macro.actions.begin());
    std::fill(macro.actions.begin() + static_cast<std::ptrdiff_t>(count), macro.actions.end(),
              MacroAction{});
    macro.actionCount = static_cast<std::uint16_t>(count);
}

void CMacroPage::LoadPage() {
    // Reset before the check, so a page without a macro shows no rows, no selection and one cycle.
    actions_.clear();
    selected_.reset();
    cycles_ = 1;
    if (current_ < 0) {
        return;
    }
    const MacroRecord& macro = macros_[static_cast<std::size_t>(current_)];
    cycles_ = macro.cycles;
    const auto actions = ValidActions(macro);
    actions_.assign(actions.begin(), actions.end());
    // A kind other than press or release (from a file) is shown as a press, so it becomes
    // one: what the list shows is what the keyboard gets.
    for (MacroAction& action : actions_) {
        if (action.kind != kMacroKeyPressed && action.kind != kMacroKeyReleased) {
            action.kind = kMacroKeyPressed;
        }
    }
}

void CMacroPage::SelectRow(std::optional<std::size_t> row) {
    // Keeps selected_ either empty or a valid row; DeleteSelectedRow and MoveSelectedRow use it as
    // an index without checking its range.
    selected_ = row && *row < actions_.size() ? row : std::nullopt;
}

void CMacroPage::SetCycles(std::uint32_t cycles) {
    const EditGuard edit(*this, EditKind::Cycles);
    // Limited before narrowing to 8 bits: 0 becomes 1 and 300 becomes 255, where a bare cast of
    // 256 would give 0.
    cycles_ = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(cycles, 1, kMaxCycles));
    modified_ = true;
}

void CMacroPage::DeleteSelectedRow() {
    const EditGuard edit(*this, EditKind::Other);
    if (!selected_) {
        return;
    }
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(*selected_));
    // The index would otherwise point at the row that moved up into the gap, or past the end.
    selected_.reset();
    modified_ = true;
}

void CMacroPage::ClearRows() {
    const EditGuard edit(*this, EditKind::Other);
    actions_.clear();
    selected_.reset();
    modified_ = true;
}

void CMacroPage::MoveSelectedRow(Move move) {
    const EditGuard edit(*this, EditKind::Other);
    if (!selected_ || actions_.empty()) {
        return;
    }
    const std::size_t from = *selected_;
    const std::size_t last = actions_.size() - 1;
    std::size_t to = from;
    switch (move) {
    case Move::ToTop:
        to = 0;
        break;
    case Move::Up:
        to = from > 0 ? from - 1 : 0;
        break;
    case Move::Down:
        to = std::min(from + 1, last);
        break;
    case Move::ToBottom:
        to = last;
        break;
    }
    // A row already at its destination leaves the page unmodified.
    if (to == from) {
        return;
    }
    const MacroAction moved = actions_[from];
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the position in the finished list, so it needs no adjustment after the erase. Moving
    // B down in A B C D leaves A C D, and inserting at 2 gives A C B D.
    actions_.insert(actions_.begin() + static_cast<std::ptrdiff_t>(to), moved);
    selected_ = to;
    modified_ = true;
}

void CMacroPage::SetDelay(std::size_t row, std::uint32_t delay) {
    const EditGuard edit(*this, EditKind::Other);
    if (row < actions_.size()) {
        actions_[row].delay = StoredDelay(delay);
        modified_ = true;
    }
}

void CMacroPage::SetKey(std::size_t row, KeyCode key) {
    const EditGuard edit(*this, EditKind::Other);
    // An unknown row or an empty key changes nothing, so the guard records no step.
    if (row < actions_.size() && key != kNoKey) {
        actions_[row].keyCode = key;
        modified_ = true;
    }
}

void CMacroPage::SetDirection(std::size_t row, std::uint16_t kind) {
    const EditGuard edit(*this, EditKind::Other);
    if (row < actions_.size() && (kind == kMacroKeyPressed || kind == kMacroKeyReleased)) {
        actions_[row].kind = kind;
        modified_ = true;
    }
}

// ---------------------------------------------------------------- recording

void CMacroPage::StartRecording(std::uint64_t nowMs, bool recordDelay) {
    if (current_ < 0) {
        return;
    }
    recording_ = true;
    // Gives this recording its own merge key, so one Undo takes back its events and not those of
    // the recording before it.
    ++recordingSerial_;
    recordDelay_ = recordDelay;
    // The first event's delay is measured from the start of the recording.
    lastEventMs_ = nowMs;
}

void CMacroPage::StopRecording() {
    recording_ = false;
}

void CMacroPage::Insert(KeyCode key, std::uint16_t kind, std::uint32_t measuredMs) {
    const auto row =
        InsertRecordedAction(actions_, selected_, MacroAction{.keyCode = key, .kind = kind},
                             StoredDelay(RecordedDelay(measuredMs, recordDelay_)));
    // Without an inserted row the selection stays. Otherwise the new row is selected and handed to
    // InsertRecordedAction for the next event.
    if (row) {
        selected_ = row;
        modified_ = true;
    }
}

void CMacroPage::RecordEvent(KeyCode key, bool press, std::uint64_t nowMs) {
    if (!recording_) {
        return;
    }
    const EditGuard edit(*this, EditKind::Record);
    // Both insertions lie under one guard, so the added press and its release belong to the same
    // undo step.
    if (HasLeadingPress(key)) {
        Insert(key, kMacroKeyPressed, kLeadingPressMs);
    }
    // An event stamped earlier than the last one counts as 0 instead of wrapping to a huge number.
    // With the last event at 1000 and this one at 1127, 127 is measured; the limit below protects
    // the cast to 32 bits.
    const std::uint64_t measured = nowMs >= lastEventMs_ ? nowMs - lastEventMs_ : 0;
    Insert(key, press ? kMacroKeyPressed : kMacroKeyReleased,
           static_cast<std::uint32_t>(std::min<std::uint64_t>(measured, UINT32_MAX)));
    lastEventMs_ = nowMs;
}

// ---------------------------------------------------------------- export and import

std::optional<MacroRecord> CMacroPage::CurrentMacro() {
    if (current_ < 0) {
        return std::nullopt;
    }
    // Brings the record up to date with the rows on the page before it is copied out.
    SavePage();
    return macros_[static_cast<std::size_t>(current_)];
}

void CMacroPage::ReplaceCurrent(const MacroRecord& imported) {
    const EditGuard edit(*this, EditKind::Other);
    if (current_ < 0) {
        return;
    }
    StopRecording();
    MacroRecord& macro = macros_[static_cast<std::size_t>(current_)];
    const std::u16string name = MacroName(imported);
    // An imported macro without a name leaves the current name in place.
    if (!name.empty()) {
        SetMacroName(macro, name);
    }
    CopyRows(imported, macro);
    // The import went straight into the record, so the page must be reloaded before the guard
    // saves it; otherwise the old rows would overwrite the imported ones.
    LoadPage();
    modified_ = true;
}

MacroAreaUse CMacroPage::AreaUse(std::size_t capacity) {
    // Includes the current macro's unsaved rows in the calculation.
    SavePage();
    return FitMacroArea(macros_, capacity);
}

std::vector<MacroRecord> CMacroPage::SavedList() {
    SavePage();
    return macros_;
}

} // namespace tesselix
