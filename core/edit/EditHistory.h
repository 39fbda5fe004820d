#pragma once

#include "core/edit/EditSession.h"
#include "core/edit/PendingWrite.h"
#include "core/edit/WrittenEdit.h"
#include "core/keys/Configuration.h"
#include "core/macros/SharedMacros.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tesselix {

// The undo and redo stack of the window's copy of the key assignments and macros (the
// configuration). It works on snapshots: it keeps the copy as it was after the last step
// and, when the edit session marks an edit, compares the copy with it and records what
// changed as one step (key records, key texts, the macro list). Undo and redo put the
// records and macros of a step back into the copy. It also keeps the copy as the keyboard
// holds it (the baseline), to tell what Apply would write.
//
// Rules:
//  - A mark that changed nothing records nothing and leaves the redo steps.
//  - Marks inside an open group (BeginGroup ... EndGroup, nested groups count as one)
//    merge into one step: a dialog's OK that marks twice is undone at once.
//  - A new step drops the redo steps. At most kMaxSteps steps are kept, and at most
//    kMaxMacroRecords macro records that steps alone hold; the oldest steps go first.
//  - Reset (a reload, a restore) drops every step; it tells whether any was dropped.
//  - Edits that were written to the keyboard when made (the lighting's) are steps of the
//    same stack, never merged: undo and redo write them again and leave the copy alone.
//
// Standard library only; interface thread only. It takes the configuration lock whenever
// it reads or writes the configuration.
class CEditHistory {
public:
    static constexpr std::size_t kMaxSteps = 100;
    static constexpr std::size_t kMaxMacroRecords = 400;

    enum class Notice {
        Changed, // steps, the copy or the baseline changed: undo, redo or the diff may differ
        Dropped, // a reload or a restore dropped steps that could have been undone or redone
    };

    // What an undo or redo did to the copy.
    struct Restored {
        EditScope scope;
        // The copy is now what the keyboard holds (the diff is empty).
        bool matchesKeyboard = false;
        // False when the step was a written edit: the copy did not change.
        bool copyChanged = true;
    };

    explicit CEditHistory(Configuration& configuration);
    CEditHistory(const CEditHistory&) = delete;
    CEditHistory& operator=(const CEditHistory&) = delete;

    void SetListener(std::function<void(Notice)> listener);

    // ---- Called by the edit session.
    // An edit was marked: records what changed since the last step.
    void Record(EditScope scope);
    // An edit was written to the keyboard: it becomes a step of its own.
    void RecordWritten(std::shared_ptr<CWrittenEdit> edit);
    enum class Reason {
        Reloaded,     // the copy is what the keyboard holds: it becomes the baseline
        ReloadFailed, // the copy is a fresh image; what the keyboard holds is not known
        Replaced,     // a restore from a file: the keyboard still holds the baseline
    };
    // The copy was replaced as a whole: every step is dropped. True when steps were dropped.
    bool Reset(Reason reason);
    // Apply is about to write the copy; Written() after it wrote all of it, WriteFailed()
    // when it did not (the keyboard may hold part of it: the baseline is no longer known).
    void Writing();
    void Written();
    void WriteFailed();

    // ---- Groups.
    void BeginGroup();
    void EndGroup();

    // ---- Undo and redo.
    bool CanUndo() const { return cursor_ > 0; }
    bool CanRedo() const { return cursor_ < steps_.size(); }
    std::size_t StepCount() const { return steps_.size(); }
    // Put the copy back as before the last step (after the next step); nothing when there
    // is none or no image is loaded.
    std::optional<Restored> Undo();
    std::optional<Restored> Redo();

    // ---- What Apply would write: the copy against the baseline, key maps of profiles 0 to 2
    // and the macro list. Empty while the baseline is not known.
    PendingWrite Pending() const;

private:
    struct RecordChange {
        KeyRecord before;
        KeyRecord after;
    };
    struct TextChange {
        CKeyTextTable::Entry before;
        CKeyTextTable::Entry after;
    };
    struct Step {
        std::map<std::size_t, RecordChange> records; // by text-table entry (area × 512 + key)
        std::map<std::size_t, TextChange> texts;
        std::optional<SharedMacroList> macrosBefore;
        std::optional<SharedMacroList> macrosAfter;
        EditScope scope = EditScope::ActiveProfile;
        std::uint64_t group = 0; // the group it was made in; 0 outside any
        std::size_t newMacroRecords = 0;
        std::shared_ptr<CWrittenEdit> written; // a written edit's step holds only this
    };
    // The parts of the configuration that steps change.
    struct Snapshot {
        bool hasImage = false;
        std::array<KeyArea, kKeyAreaCount> areas{};
        CKeyTextTable texts;
        SharedMacroList macros;
    };

    Snapshot Take(const Snapshot* reuseFrom) const;
    // What changed from `from` to `to`; the macro lists only when they differ.
    static Step Difference(const Snapshot& from, const Snapshot& to, EditScope scope);
    static void MergeInto(Step& earlier, Step&& later);
    void Push(Step&& step);
    void Trim();
    // Writes one side of a step into the configuration and into current_.
    void Put(const Step& step, bool after);
    std::optional<Restored> Move(bool forward);
    bool MatchesBaseline() const;
    void Notify(Notice notice);

    Configuration& configuration_;
    std::function<void(Notice)> listener_;
    std::deque<Step> steps_;
    std::size_t cursor_ = 0; // steps before it are done, from it on undone
    Snapshot current_;       // the copy as of the last step, undo or redo
    Snapshot baseline_;      // the copy as the keyboard holds it
    bool baselineKnown_ = true;
    std::optional<Snapshot> writing_;
    int groupDepth_ = 0;
    std::uint64_t groupSerial_ = 0;
};

} // namespace tesselix
