#pragma once

#include "core/base/UserPrompt.h"
#include "core/keys/KeyCatalogue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tesselix {

class CEditHistory;
class CWrittenEdit;
struct Configuration;

// What the edit session needs of the keyboard and of the window's copy of its key
// assignments and macros (the configuration). In the program the main window carries these
// out; in tests a fake keyboard does. Both calls may run an event loop (the window waits for
// the keyboard in one, and a write may show a message): the session re-checks Ended() after
// each.
class CEditTarget {
public:
    virtual ~CEditTarget() = default;
    // Writes the copy into the keyboard: the macro area and the key map of the keyboard's
    // active profile, or of all three profiles. True only when everything was written; the
    // keyboard may be partly written after false.
    virtual bool WriteToKeyboard(bool allProfiles) = 0;
    // Replaces the copy with what the keyboard holds (its three key maps and its macro area;
    // a fresh image when they cannot be read). The target calls Loaded() itself, as at any
    // reload.
    virtual void ReloadFromKeyboard() = 0;
};

// How far an edit reaches into the keyboard when it is written.
enum class EditScope {
    // The key map of the keyboard's active profile (and the macro area, written with every
    // Apply).
    ActiveProfile,
    // The key maps of all three profiles: the macro list lost or reordered macros, and the
    // keyboard finds a key's macro by its place in the macro area that all profiles share.
    AllProfiles,
};

enum class ApplyOutcome {
    NothingToApply, // nothing was unapplied; nothing written
    Written,        // everything unapplied is in the keyboard now; nothing is unapplied
    Failed,         // not everything was written; all of it is still unapplied
    Ended,          // the session has ended (before or during the write); nothing is cleared
};

enum class SwitchOutcome {
    Settled, // nothing is unapplied any more: written (Yes), read again (No), or there was nothing
    Refused, // Cancel, a Yes that could not be written, or the question is on screen already
    Ended,   // the session ended while asking or writing: nothing more may happen
};

// The edit session of the main window: what is unapplied in the window's copy of the key
// assignments and macros, and the rules of what Apply, a profile switch, a reload and the end
// of the program do to it. It is the only holder of that state: the window's Apply button,
// the profile bar's switch question, the keyboard pane's clear-all and the assignment
// dialog's macro rule all go through it. Standard library only; interface thread only.
//
// Contract (what a later edit history may build on):
//  - Unapplied() is true from the first MarkEdited after a Loaded() or a written Apply until
//    the next one of those; nothing else changes it. The scope only widens while unapplied
//    (ActiveProfile, then AllProfiles), and is ActiveProfile again once nothing is.
//  - Revision() counts every MarkEdited (and every ClearAll that changed a record); it never
//    goes back. AppliedRevision() is the revision that was last in the keyboard: set by
//    Loaded() and by a written Apply. Unapplied() == (Revision() != AppliedRevision()).
//  - Apply writes through the target and clears only what was written: all of it on
//    success, nothing on failure (so the next Apply writes it all again, all profiles
//    included). After LoadFailed() it writes nothing and fails, until a Loaded() or a
//    Replaced().
//  - An edit marked while a write runs (the write's event loop lets the user act) is not
//    cleared by that write: it stays unapplied.
//  - SettleBeforeSwitch asks PROFILE_SELECT_PROMPT (Yes/No/Cancel) only when something is
//    unapplied; Yes applies (a failed write refuses the switch), No reads the keyboard
//    again, Cancel refuses the switch and keeps the edits. A second settle while the question is on
//    screen is refused without a question.
//  - End() is final: afterwards nothing is asked or written, Apply and SettleBeforeSwitch
//    return Ended, and marks are ignored. It frees nothing. The prompt and the target may run
//    event loops in which End() is called; the session checks after each call.
//  - The listener hears every change of Unapplied() (the window enables its Apply button).
//  - With a history attached (CEditHistory), every mark records a step, Undo and Redo put a
//    step back as a new edit (also after Apply: the keyboard then holds what is undone, so it
//    is unapplied), unless the copy is then exactly what the keyboard holds: then nothing is
//    unapplied. Loaded(), LoadFailed() and Replaced() drop every step; the history tells its
//    listener when steps were dropped, so that the person can be told.
class CEditSession {
public:
    CEditSession(CEditTarget& target, CUserPrompt& prompt);
    CEditSession(const CEditSession&) = delete;
    CEditSession& operator=(const CEditSession&) = delete;

    // ---- What is unapplied.
    bool Unapplied() const { return revision_ != appliedRevision_; }
    EditScope Scope() const { return scope_; }
    bool AllProfilesPending() const { return Unapplied() && scope_ == EditScope::AllProfiles; }
    std::uint64_t Revision() const { return revision_; }
    std::uint64_t AppliedRevision() const { return appliedRevision_; }
    // Called with Unapplied() after each change of it.
    void SetListener(std::function<void(bool unapplied)> listener);

    // ---- Marking edits.
    // An edit was made in the copy (a key's record, the macro list, colour marks).
    void MarkEdited(EditScope scope = EditScope::ActiveProfile);
    // The copy holds what the keyboard holds (an attach, a reload): nothing is unapplied.
    void Loaded();
    // A reload could not read the keyboard: the copy is a fresh image, not the keyboard's.
    // Nothing is unapplied, and until the next Loaded() or Replaced() Apply writes nothing
    // (it would put the fresh image's empty macro list over the keyboard's macros, which the
    // profiles not written still play).
    void LoadFailed();
    // The copy was replaced as a whole (a restore from a file): it is to be the keyboard's in
    // every profile, so all three are marked.
    void Replaced();
    // Whether the copy is the keyboard's (or is to replace it in full).
    bool CopyIsKeyboards() const { return copyIsKeyboards_; }
    // From Replaced() to the next written Apply or load: the copy is to replace what the
    // keyboard holds, not to be put on top of it.
    bool Replacing() const { return replacing_; }

    // ---- Rules of the panes, kept here so that they are one.
    // The macro page handed its list over. `loadedNumbers` are the numbers of the macros as
    // the page loaded them, in order; `keptNumbers` those of the same macros (the ones that
    // were not new) in the order handed over. A macro deleted or moved changes the places
    // of the others in the keyboard's macro area: every profile's key map has to be written.
    static bool MacrosMovedOrDeleted(const std::vector<std::uint16_t>& loadedNumbers,
                                     const std::vector<std::uint16_t>& keptNumbers);
    // Marks the hand-over: AllProfiles when macros were moved or deleted, else ActiveProfile.
    void MacroListCommitted(const std::vector<std::uint16_t>& loadedNumbers,
                            const std::vector<std::uint16_t>& keptNumbers);
    // The default button's and the keyboard pane's clear-all: the nine G keys of `bank` and
    // the 105 keys of the grid lose their assignments in `profile`'s area, and that is
    // marked. The caller holds the configuration lock. False (nothing changed) when the
    // profile is not 0 to 2 or no image is loaded.
    bool ClearAll(Configuration& configuration, int profile, GKeyBank bank);

    // ---- History.
    // Records every later mark in `history` (null: none). The history outlives the session
    // or is detached first.
    void AttachHistory(CEditHistory* history) { history_ = history; }
    // An edit that was written to the keyboard when made (the lighting's) joins the history;
    // it never makes anything unapplied, nor does its undo.
    void RecordWrittenEdit(std::shared_ptr<CWrittenEdit> edit);
    // False when there is nothing to undo or redo, no history, or the session has ended.
    bool Undo();
    bool Redo();
    // Marks made while one lives merge into one step of the history (a dialog's OK).
    class StepGroup {
    public:
        explicit StepGroup(CEditSession& session);
        ~StepGroup();
        StepGroup(const StepGroup&) = delete;
        StepGroup& operator=(const StepGroup&) = delete;

    private:
        CEditHistory* history_;
    };

    // ---- Apply and switching.
    ApplyOutcome Apply();
    // Before the keyboard's active profile changes. `unappliedElsewhere`: another holder of
    // unapplied changes asks too (the profile manager's rows).
    SwitchOutcome SettleBeforeSwitch(bool unappliedElsewhere = false);
    bool QuestionShown() const { return questionShown_; }

    // ---- The end.
    void End();
    bool Ended() const { return ended_; }

private:
    void Notify(bool wasUnapplied);
    // The revision moves on and the copy is what the keyboard holds.
    void MarkInKeyboard();
    void Advance(EditScope scope);
    bool Restore(bool forward);

    CEditTarget& target_;
    CUserPrompt& prompt_;
    std::function<void(bool)> listener_;
    std::uint64_t revision_ = 0;
    std::uint64_t appliedRevision_ = 0;
    EditScope scope_ = EditScope::ActiveProfile;
    bool questionShown_ = false;
    bool ended_ = false;
    bool copyIsKeyboards_ = true;
    bool replacing_ = false;
    CEditHistory* history_ = nullptr;
};

} // namespace tesselix
