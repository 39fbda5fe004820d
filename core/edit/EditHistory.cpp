/*
 * Turns edits of the configuration into undoable steps by comparing snapshots. Record takes a new
 * snapshot, stores its difference from current_ as a step and makes it the new current_; Undo and
 * Redo share Move, which writes one side of a step back through Put and shifts cursor_. A separate
 * snapshot, baseline_, follows the keyboard: Writing sets the copy aside before a write and
 * Written promotes it afterwards, so they must be called in that order. Pending compares the live
 * configuration with that baseline.
 */
#include "core/edit/EditHistory.h"

#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"

#include <algorithm>
#include <mutex>

namespace tesselix {

namespace {

EditScope Widest(EditScope a, EditScope b) {
    return a == EditScope::AllProfiles || b == EditScope::AllProfiles ? EditScope::AllProfiles
                                                                      : EditScope::ActiveProfile;
}

std::vector<std::uint16_t> NumbersOf(const SharedMacroList& macros) {
    std::vector<std::uint16_t> numbers;
    for (const auto& macro : macros) {
        numbers.push_back(macro->number);
    }
    return numbers;
}

// The scope that putting `to` in place of `from` needs, by the macro page's rule.
EditScope ScopeOfMacroChange(const SharedMacroList& from, const SharedMacroList& to) {
    // Numbers that are new in `to` are left out of `kept`, so adding a macro alone does not widen
    // the scope. From {1, 2, 3} to {1, 2, 3, 4}, kept is {1, 2, 3} and equals loaded: active
    // profile. From {1, 2, 3} to {1, 3}, kept is {1, 3} and differs: all profiles.
    const std::vector<std::uint16_t> loaded = NumbersOf(from);
    std::vector<std::uint16_t> kept;
    for (const std::uint16_t number : NumbersOf(to)) {
        if (std::find(loaded.begin(), loaded.end(), number) != loaded.end()) {
            kept.push_back(number);
        }
    }
    return CEditSession::MacrosMovedOrDeleted(loaded, kept) ? EditScope::AllProfiles
                                                            : EditScope::ActiveProfile;
}

// The colour-selection marks are not edits of what keys do: they are neither recorded nor
// put back.
bool SameExceptMark(KeyRecord a, const KeyRecord& b) {
    // `a` was passed by value, so evening out the mark changes a local copy and not the caller's
    // record.
    a.mark = b.mark;
    return a == b;
}

std::vector<const MacroRecord*> Pointers(const SharedMacroList& macros) {
    std::vector<const MacroRecord*> pointers;
    for (const auto& macro : macros) {
        pointers.push_back(macro.get());
    }
    return pointers;
}

// Changes of one entry merge into one from the first before to the last after; an entry
// back where it started is no change.
template <typename Changes> void MergeChanges(Changes& earlier, const Changes& later) {
    for (const auto& [entry, change] : later) {
        // emplace leaves an existing entry as it is, so the first `before` survives and `after`
        // alone is replaced. A change 5 to 7 followed by 7 to 9 becomes 5 to 9; followed by 7 to 5
        // it becomes 5 to 5 and is erased below.
        const auto [found, inserted] = earlier.emplace(entry, change);
        if (!inserted) {
            found->second.after = change.after;
        }
    }
    std::erase_if(earlier,
                  [](const auto& item) { return item.second.before == item.second.after; });
}

} // namespace

CEditHistory::CEditHistory(Configuration& configuration) : configuration_(configuration) {
    // There is no earlier snapshot whose macro records could be reused. The baseline starts as the
    // same copy, so a new history reports a match with the keyboard until something changes.
    current_ = Take(nullptr);
    baseline_ = current_;
}

void CEditHistory::SetListener(std::function<void(Notice)> listener) {
    listener_ = std::move(listener);
}

void CEditHistory::Notify(Notice notice) {
    if (listener_) {
        listener_(notice);
    }
}

CEditHistory::Snapshot CEditHistory::Take(const Snapshot* reuseFrom) const {
    // Held for the whole snapshot, so that the image, texts and macros belong to the same moment.
    std::lock_guard lock(ConfigurationLock());
    Snapshot snapshot;
    snapshot.hasImage = configuration_.image != nullptr;
    if (snapshot.hasImage) {
        snapshot.areas = configuration_.image->areas;
    }
    snapshot.texts = configuration_.texts;
    // The previous list is offered for reuse so that unchanged macros can be shared between
    // snapshots and not copied for each step. Difference relies on this sharing when it counts new
    // records.
    snapshot.macros = ShareMacros(configuration_.macros.Records(),
                                  reuseFrom != nullptr ? &reuseFrom->macros : nullptr);
    return snapshot;
}

CEditHistory::Step CEditHistory::Difference(const Snapshot& from, const Snapshot& to,
                                            EditScope scope) {
    Step step;
    step.scope = scope;
    // Without an image a snapshot holds default areas. Comparing those with a loaded image would
    // report the loading itself as key edits.
    if (from.hasImage && to.hasImage) {
        for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
            for (std::size_t key = 0; key < kKeyRecordsPerArea; ++key) {
                const KeyRecord& before = from.areas[area][key];
                const KeyRecord& after = to.areas[area][key];
                if (!SameExceptMark(before, after)) {
                    step.records.emplace(CKeyTextTable::EntryOf(area, key),
                                         RecordChange{before, after});
                }
            }
        }
    }
    if (!(from.texts == to.texts)) {
        for (std::size_t entry = 0; entry < kKeyRecordCount; ++entry) {
            if (!(from.texts.At(entry) == to.texts.At(entry))) {
                step.texts.emplace(entry, TextChange{from.texts.At(entry), to.texts.At(entry)});
            }
        }
    }
    if (!SameMacros(from.macros, to.macros)) {
        step.macrosBefore = from.macros;
        step.macrosAfter = to.macros;
        for (const auto& macro : to.macros) {
            // Compares pointers, not contents: a record shared with `from` costs nothing extra,
            // one that is not shared counts against kMaxMacroRecords. Editing one macro of four,
            // with the other three shared, counts 1.
            const bool held =
                std::find(from.macros.begin(), from.macros.end(), macro) != from.macros.end();
            step.newMacroRecords += held ? 0 : 1;
        }
    }
    return step;
}

void CEditHistory::MergeInto(Step& earlier, Step&& later) {
    MergeChanges(earlier.records, later.records);
    MergeChanges(earlier.texts, later.texts);
    // The two macro lists of a step are either both set or both empty. Put and Move test
    // macrosAfter and then read macrosBefore as well, so any change here must keep them paired.
    if (later.macrosAfter) {
        if (!earlier.macrosBefore) {
            earlier.macrosBefore = std::move(later.macrosBefore);
        }
        earlier.macrosAfter = std::move(later.macrosAfter);
        if (SameMacros(*earlier.macrosBefore, *earlier.macrosAfter)) {
            earlier.macrosBefore.reset();
            earlier.macrosAfter.reset();
        }
    }
    earlier.scope = Widest(earlier.scope, later.scope);
    earlier.newMacroRecords += later.newMacroRecords;
}

void CEditHistory::Record(EditScope scope) {
    Snapshot now = Take(&current_);
    Step step = Difference(current_, now, scope);
    // Kept even when no step follows, so that differences that are not recorded, such as a changed
    // mark or an image that has appeared, do not linger in the old snapshot.
    current_ = std::move(now);
    if (step.records.empty() && step.texts.empty() && !step.macrosAfter) {
        return;
    }
    // Serials start at 1, because BeginGroup counts up before the first use; 0 is therefore free
    // to mean outside any group.
    step.group = groupDepth_ > 0 ? groupSerial_ : 0;
    Push(std::move(step));
    Notify(Notice::Changed);
}

void CEditHistory::RecordWritten(std::shared_ptr<CWrittenEdit> edit) {
    if (edit == nullptr) {
        return;
    }
    // The group stays 0 even inside an open group, so Push neither merges this step into another
    // nor a later one into it. No snapshot is taken, since the copy did not change.
    Step step;
    step.written = std::move(edit);
    Push(std::move(step));
    Notify(Notice::Changed);
}

void CEditHistory::Push(Step&& step) {
    // Drops the undone steps. With five steps and cursor_ at 3, the steps at index 3 and 4 go;
    // with nothing undone the range is empty.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(cursor_), steps_.end());
    if (step.group != 0 && !steps_.empty() && steps_.back().group == step.group) {
        MergeInto(steps_.back(), std::move(step));
        const Step& merged = steps_.back();
        // Marks of one group can cancel each other out. An empty step would make an undo that does
        // nothing visible, so it is removed.
        if (merged.records.empty() && merged.texts.empty() && !merged.macrosAfter) {
            steps_.pop_back();
        }
    } else {
        steps_.push_back(std::move(step));
    }
    cursor_ = steps_.size();
    Trim();
}

void CEditHistory::Trim() {
    const auto heldMacros = [this] {
        std::size_t held = 0;
        for (const Step& step : steps_) {
            held += step.newMacroRecords;
        }
        return held;
    };
    // The newest step stays even when it alone exceeds the macro limit, so the latest edit can
    // still be undone. The held count is worked out again after each removal, because the dropped
    // step's records no longer count.
    while (steps_.size() > 1 && (steps_.size() > kMaxSteps || heldMacros() > kMaxMacroRecords)) {
        steps_.pop_front();
        // Indexes shift down by one when the front goes, so the cursor follows to keep pointing at
        // the same step.
        cursor_ = cursor_ > 0 ? cursor_ - 1 : 0;
    }
}

bool CEditHistory::Reset(Reason reason) {
    const bool dropped = !steps_.empty();
    steps_.clear();
    cursor_ = 0;
    // Steps describe changes relative to the old copy, so after they are cleared the next
    // difference must start from the new one.
    current_ = Take(&current_);
    switch (reason) {
    case Reason::Reloaded:
        baseline_ = current_;
        baselineKnown_ = true;
        break;
    case Reason::ReloadFailed:
        baselineKnown_ = false;
        break;
    // The baseline is left alone here, so Pending goes on comparing with what the keyboard held
    // before the restore.
    case Reason::Replaced:
        break;
    }
    Notify(Notice::Changed);
    if (dropped) {
        Notify(Notice::Dropped);
    }
    return dropped;
}

void CEditHistory::Writing() {
    // Taken before the write and not after it: edits made while the write runs an event loop are
    // then not mistaken for written ones.
    writing_ = Take(&current_);
}

void CEditHistory::Written() {
    // Without a preceding Writing there is no copy to promote, and the baseline stays as it was.
    if (writing_) {
        baseline_ = std::move(*writing_);
        baselineKnown_ = true;
    }
    writing_.reset();
    Notify(Notice::Changed);
}

void CEditHistory::WriteFailed() {
    writing_.reset();
    // The keyboard may hold part of the copy now.
    baselineKnown_ = false;
    Notify(Notice::Changed);
}

void CEditHistory::BeginGroup() {
    // The outermost call alone takes a new serial, so nested groups share it and their steps
    // merge.
    if (groupDepth_++ == 0) {
        ++groupSerial_;
    }
}

void CEditHistory::EndGroup() {
    // Clamped so that an EndGroup without a BeginGroup cannot push the depth below 0 and make the
    // next group look closed.
    groupDepth_ = std::max(0, groupDepth_ - 1);
}

void CEditHistory::Put(const Step& step, bool after) {
    std::lock_guard lock(ConfigurationLock());
    for (const auto& [entry, change] : step.records) {
        // Undoes the numbering area × 512 + key: entry 1030 gives area 2 and key 6. The image must
        // be loaded when the step holds records; Move checks that beforehand.
        const std::size_t area = entry / kKeyRecordsPerArea;
        const std::size_t key = entry % kKeyRecordsPerArea;
        KeyRecord& record = configuration_.image->areas[area][key];
        // The mark belongs to the present selection, so it is carried over the restored record.
        const std::uint32_t mark = record.mark;
        record = after ? change.after : change.before;
        record.mark = mark;
        current_.areas[area][key] = record;
    }
    for (const auto& [entry, change] : step.texts) {
        const CKeyTextTable::Entry& text = after ? change.after : change.before;
        // A size of 0 stands for no text, which is put back by clearing the entry and not by
        // storing an empty string.
        if (text.sizeBytes == 0) {
            configuration_.texts.Clear(entry);
        } else {
            configuration_.texts.Set(entry, text.text);
        }
    }
    // Copied back from the configuration, so that the next Record compares with exactly what the
    // table stored.
    current_.texts = configuration_.texts;
    if (step.macrosAfter) {
        const SharedMacroList& macros = after ? *step.macrosAfter : *step.macrosBefore;
        std::vector<MacroRecord> records;
        records.reserve(macros.size());
        // The configuration gets its own copies, while current_ takes the shared list itself,
        // which lets later snapshots reuse those records.
        for (const auto& macro : macros) {
            records.push_back(*macro);
        }
        configuration_.macros.Replace(std::move(records));
        current_.macros = macros;
    }
}

std::optional<CEditHistory::Restored> CEditHistory::Undo() {
    return Move(false);
}

std::optional<CEditHistory::Restored> CEditHistory::Redo() {
    return Move(true);
}

std::optional<CEditHistory::Restored> CEditHistory::Move(bool forward) {
    if (forward ? !CanRedo() : !CanUndo()) {
        return std::nullopt;
    }
    {
        // Released at the end of this block, before Put takes the same lock itself.
        std::lock_guard lock(ConfigurationLock());
        if (configuration_.image == nullptr || !current_.hasImage) {
            return std::nullopt;
        }
    }
    // With cursor_ at 3, undo takes the step at index 2 and redo the one at index 3.
    const Step& step = steps_[forward ? cursor_ : cursor_ - 1];
    if (step.written != nullptr) {
        // Kept alive across the write, which may run an event loop.
        const std::shared_ptr<CWrittenEdit> edit = step.written;
        // Moved before the write, so that an edit or undo arriving in its event loop finds the
        // stack in its new state. `step` refers into steps_ and must not be used after the write.
        cursor_ = forward ? cursor_ + 1 : cursor_ - 1;
        edit->Put(forward);
        Notify(Notice::Changed);
        return Restored{.scope = EditScope::ActiveProfile, .copyChanged = false};
    }
    // The recorded scope fits the original edit, but the reverse can need more. Undoing the
    // addition of a macro is a deletion, which calls for all profiles even if adding it did not.
    EditScope scope = step.scope;
    if (step.macrosAfter) {
        scope = Widest(scope, forward ? ScopeOfMacroChange(*step.macrosBefore, *step.macrosAfter)
                                      : ScopeOfMacroChange(*step.macrosAfter, *step.macrosBefore));
    }
    Put(step, forward);
    cursor_ = forward ? cursor_ + 1 : cursor_ - 1;
    Notify(Notice::Changed);
    return Restored{.scope = scope, .matchesKeyboard = MatchesBaseline()};
}

bool CEditHistory::MatchesBaseline() const {
    // While a write is under way the keyboard may be between the old and the new state, so nothing
    // counts as a match then.
    return baselineKnown_ && !writing_ && current_.hasImage == baseline_.hasImage &&
           current_.areas == baseline_.areas && current_.texts == baseline_.texts &&
           SameMacros(current_.macros, baseline_.macros);
}

PendingWrite CEditHistory::Pending() const {
    PendingWrite pending;
    std::lock_guard lock(ConfigurationLock());
    if (configuration_.image != nullptr && baseline_.hasImage) {
        for (std::size_t profile = 0; profile < static_cast<std::size_t>(kProfileCount);
             ++profile) {
            for (std::size_t key = 0; key < kKeyRecordsPerArea; ++key) {
                const std::size_t entry = CKeyTextTable::EntryOf(profile, key);
                const KeyRecord& before = baseline_.areas[profile][key];
                // Read from the live configuration and not from current_, so changes that have not
                // been marked yet show up too.
                const KeyRecord& after = configuration_.image->areas[profile][key];
                const std::u16string& beforeText = baseline_.texts.At(entry).text;
                const std::u16string& afterText = configuration_.texts.At(entry).text;
                if (KeyFunctionDiffers(before, after, beforeText, afterText)) {
                    pending.keys.push_back({.profile = static_cast<int>(profile),
                                            .keyIndex = static_cast<int>(key),
                                            .before = before,
                                            .after = after,
                                            .beforeText = beforeText,
                                            .afterText = afterText});
                }
            }
        }
    }
    // These pointers lead into the configuration's own records, so the lock has to stay held until
    // the comparison is done.
    std::vector<const MacroRecord*> after;
    for (const MacroRecord& record : configuration_.macros.Records()) {
        after.push_back(&record);
    }
    CompareMacroLists(Pointers(baseline_.macros), after, pending);
    return pending;
}

} // namespace tesselix
