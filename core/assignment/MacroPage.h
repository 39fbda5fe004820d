#pragma once

#include "core/keys/Configuration.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroRecord.h"
#include "core/macros/SharedMacros.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The longest delay a macro action may have, in ms; delays are kept in steps of 10 ms.
inline constexpr std::uint32_t kMaxActionDelayMs = 40000;

// A number typed into the cycles box or a delay cell, as the page takes it.
struct TypedNumber {
    std::uint32_t value = 0;
    // The box shows something else than what was typed (cycles), or the user is told
    // about the maximum (delay).
    bool corrected = false;
};

// Cycles: below 1 or not a number → 1, above 255 → 255.
TypedNumber ParseCycles(std::string_view text);
// A delay as the keyboard keeps it, which is what the page shows: at most 40000 ms, in
// steps of 10 ms (rounded down, as the keyboard's memory counts them).
std::uint32_t StoredDelay(std::uint64_t delayMs);
// Delay: a decimal number of ms; above 40000 → 40000 (and the user is told); rounded
// down to a multiple of 10.
TypedNumber ParseDelay(std::string_view text);

// What the recorder does with one key event of the desktop.
enum class RecordAction {
    PassOn,  // no key or a multimedia key: not recorded, goes on as usual
    Swallow, // an auto-repeat: neither recorded nor seen by the program
    Record,  // recorded and swallowed
};
// The press of Print Screen and of the three other keys recorded with a press of their own
// (see RecordEvent) is swallowed: their release records both.
RecordAction ClassifyRecordEvent(KeyCode key, bool press, bool autoRepeat);

// The macro page of the key assignment dialog without its widgets: a private copy of the
// macro list that the user edits, the actions of the current macro, the recorder, and the
// list that Apply hands to the macro store. Nothing reaches the store except through Apply.
//
// While the dialog is open the page keeps its own undo history: every call below that
// changes the list or a macro's page (add, rename, delete, cycles, the rows and their cells,
// a recording, an import) is one step, undone and redone with where the person was (the
// current macro and row). Typing a name or a cycles value is one step per macro, and so is
// each recording. A Load or Clear forgets the history.
class CMacroPage {
public:
    static constexpr std::size_t kMaxUndoSteps = 100;

    // Starts an opening on a copy of the store's list (each macro's isNew 0).
    void Load(std::vector<MacroRecord> macros);
    // Makes the macro with `number` current, the first one when none has it.
    void SelectByNumber(std::uint32_t number);
    // Forgets everything (the dialog closed).
    void Clear();

    // ---- The macro list.
    std::size_t MacroCount() const { return macros_.size(); }
    // -1 when the list is empty.
    int Current() const { return current_; }
    std::u16string NameAt(std::size_t index) const;
    std::uint16_t CurrentNumber() const;
    // Saves the current macro's page and shows another one.
    void SelectMacro(int index);
    enum class AddResult { Added, TooMany };
    // Appends a new macro named `prefix` and the next counter value no macro name starts
    // with, and makes it current.
    AddResult Add(std::u16string_view prefix);
    // Appends a new macro with the name, rows and cycles of `source` (a key combination
    // made into a macro) and makes it current.
    AddResult AddCopyOf(const MacroRecord& source);
    // The typed name of the current macro; with no macro it makes the first one.
    void Rename(std::u16string_view name);
    // Whether deleting the current macro must ask first: it was not made in this opening
    // and a key of some profile plays it. Takes the configuration lock.
    bool DeleteNeedsConfirmation(const Configuration& configuration) const;
    // Deletes the current macro; the one before it (or the new first) becomes current.
    void DeleteCurrent();

    // ---- The current macro's page.
    const std::vector<MacroAction>& Actions() const { return actions_; }
    std::optional<std::size_t> SelectedRow() const { return selected_; }
    void SelectRow(std::optional<std::size_t> row);
    std::uint8_t Cycles() const { return cycles_; }
    void SetCycles(std::uint32_t cycles);
    void DeleteSelectedRow();
    void ClearRows();
    enum class Move { ToTop, Up, Down, ToBottom };
    void MoveSelectedRow(Move move);
    void SetDelay(std::size_t row, std::uint32_t delay);
    void SetKey(std::size_t row, KeyCode key);
    void SetDirection(std::size_t row, std::uint16_t kind);

    // ---- Recording.
    bool Recording() const { return recording_; }
    // `nowMs` is a steady clock's reading in ms.
    void StartRecording(std::uint64_t nowMs, bool recordDelay);
    void StopRecording();
    void SetRecordDelay(bool recordDelay) { recordDelay_ = recordDelay; }
    // Records one key event of the desktop classified Record: after the selected row, the
    // delays moved by the recorded-timing rule. Print Screen and the three other keys whose
    // press the system may not report get a press 2 ms before.
    void RecordEvent(KeyCode key, bool press, std::uint64_t nowMs);

    // ---- Export and import.
    // The current macro with its page; nothing when the list is empty.
    std::optional<MacroRecord> CurrentMacro();
    // Puts a macro read from a file in place of the current one's rows and cycles, and of
    // its name unless the file's is empty; its number, and so the keys that play it, stay.
    void ReplaceCurrent(const MacroRecord& imported);

    // ---- The keyboard's memory.
    // What the list, as Apply would hand it over, takes in a keyboard of `capacity` bytes.
    MacroAreaUse AreaUse(std::size_t capacity);

    // ---- Undo and redo of the page's own edits; nothing while recording.
    bool CanUndo() const { return !recording_ && !undo_.empty(); }
    bool CanRedo() const { return !recording_ && !redo_.empty(); }
    bool Undo();
    bool Redo();

    // ---- Apply.
    // Every change since Load sets it.
    bool Modified() const { return modified_; }
    void ResetModified() { modified_ = false; }
    // The list with the current page saved into it.
    std::vector<MacroRecord> SavedList();

private:
    // The whole page as the history keeps it, the current macro's rows saved into its record.
    struct PageState {
        SharedMacroList macros;
        int current = -1;
        std::optional<std::size_t> selected;
        int nameCounter = 0;
    };
    // Which edits merge with the one before: typing in a box, and the events of a recording.
    enum class EditKind { Other, Rename, Cycles, Record };
    class EditGuard;

    PageState TakeState(const PageState* reuseFrom);
    bool SameState(const PageState& a, const PageState& b) const;
    void PutState(const PageState& state);
    // The state before an edit; EndEdit keeps it as an undo step when the edit changed
    // anything, unless it merges with the step before.
    PageState BeginEdit();
    void EndEdit(PageState before, EditKind kind);
    bool Step(std::deque<PageState>& from, std::deque<PageState>& to);

    void SavePage();
    void LoadPage();
    void Insert(KeyCode key, std::uint16_t kind, std::uint32_t measuredMs);

    std::vector<MacroRecord> macros_;
    int current_ = -1;
    std::vector<MacroAction> actions_;
    std::optional<std::size_t> selected_;
    std::uint8_t cycles_ = 1;
    int nameCounter_ = 0;
    bool modified_ = false;
    bool recording_ = false;
    bool recordDelay_ = false;
    std::uint64_t lastEventMs_ = 0;
    std::deque<PageState> undo_;
    std::deque<PageState> redo_;
    EditKind lastKind_ = EditKind::Other;
    std::uint32_t lastMergeKey_ = 0;
    std::uint32_t recordingSerial_ = 0;
};

} // namespace tesselix
