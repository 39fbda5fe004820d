#include "core/edit/EditSession.h"

#include "core/device/DeviceCommands.h"
#include "core/edit/EditHistory.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/Configuration.h"
#include "core/text/Text.h"

#include <algorithm>
#include <optional>

namespace tesselix {

CEditSession::CEditSession(CEditTarget& target, CUserPrompt& prompt)
    : target_(target), prompt_(prompt) {}

void CEditSession::SetListener(std::function<void(bool unapplied)> listener) {
    listener_ = std::move(listener);
}

void CEditSession::Notify(bool wasUnapplied) {
    // Callers read the state before changing it and pass it in, so the listener hears of a flip
    // and not of every edit.
    if (listener_ && wasUnapplied != Unapplied()) {
        listener_(Unapplied());
    }
}

void CEditSession::MarkEdited(EditScope scope) {
    if (ended_) {
        return;
    }
    // The revision goes up first, so a history listener that asks the session finds the edit
    // already counted.
    Advance(scope);
    if (history_ != nullptr) {
        history_->Record(scope);
    }
}

void CEditSession::Advance(EditScope scope) {
    const bool was = Unapplied();
    // The first edit after a write starts from the narrow scope; from then on it can only widen.
    // An all-profiles edit followed by an active-profile one still leaves all profiles to write.
    if (!was) {
        scope_ = EditScope::ActiveProfile;
    }
    if (scope == EditScope::AllProfiles) {
        scope_ = EditScope::AllProfiles;
    }
    ++revision_;
    Notify(was);
}

void CEditSession::MarkInKeyboard() {
    const bool was = Unapplied();
    // The copy did change, so it gets a new revision, which is marked as applied at once.
    ++revision_;
    appliedRevision_ = revision_;
    scope_ = EditScope::ActiveProfile;
    Notify(was);
}

void CEditSession::Loaded() {
    const bool was = Unapplied();
    appliedRevision_ = revision_;
    scope_ = EditScope::ActiveProfile;
    copyIsKeyboards_ = true;
    replacing_ = false;
    Notify(was);
    if (history_ != nullptr) {
        history_->Reset(CEditHistory::Reason::Reloaded);
    }
}

void CEditSession::LoadFailed() {
    const bool was = Unapplied();
    appliedRevision_ = revision_;
    scope_ = EditScope::ActiveProfile;
    copyIsKeyboards_ = false;
    replacing_ = false;
    Notify(was);
    if (history_ != nullptr) {
        history_->Reset(CEditHistory::Reason::ReloadFailed);
    }
}

void CEditSession::Replaced() {
    if (ended_) {
        return;
    }
    Advance(EditScope::AllProfiles);
    copyIsKeyboards_ = true;
    replacing_ = true;
    if (history_ != nullptr) {
        history_->Reset(CEditHistory::Reason::Replaced);
    }
}

bool CEditSession::Undo() {
    return Restore(false);
}

bool CEditSession::Redo() {
    return Restore(true);
}

bool CEditSession::Restore(bool forward) {
    if (ended_ || history_ == nullptr) {
        return false;
    }
    const std::optional<CEditHistory::Restored> restored =
        forward ? history_->Redo() : history_->Undo();
    if (!restored) {
        return false;
    }
    // The history has already written this edit to the keyboard, so the revisions and the scope
    // stay as they are.
    if (!restored->copyChanged) {
        return true;
    }
    // A copy that the keyboard holds in full needs no write; a copy that is not the
    // keyboard's (a failed reload) never counts as written.
    if (restored->matchesKeyboard && copyIsKeyboards_) {
        MarkInKeyboard();
    } else {
        Advance(restored->scope);
    }
    return true;
}

void CEditSession::RecordWrittenEdit(std::shared_ptr<CWrittenEdit> edit) {
    if (!ended_ && history_ != nullptr) {
        history_->RecordWritten(std::move(edit));
    }
}

// Keeps its own pointer, so the group is closed on the history it was opened on. That history must
// outlive the group.
CEditSession::StepGroup::StepGroup(CEditSession& session) : history_(session.history_) {
    if (history_ != nullptr) {
        history_->BeginGroup();
    }
}

CEditSession::StepGroup::~StepGroup() {
    if (history_ != nullptr) {
        history_->EndGroup();
    }
}

bool CEditSession::MacrosMovedOrDeleted(const std::vector<std::uint16_t>& loadedNumbers,
                                        const std::vector<std::uint16_t>& keptNumbers) {
    // The order counts as well as the contents: {2, 1, 3} against {1, 2, 3} is a move and gives
    // true.
    return loadedNumbers != keptNumbers;
}

void CEditSession::MacroListCommitted(const std::vector<std::uint16_t>& loadedNumbers,
                                      const std::vector<std::uint16_t>& keptNumbers) {
    MarkEdited(MacrosMovedOrDeleted(loadedNumbers, keptNumbers) ? EditScope::AllProfiles
                                                                : EditScope::ActiveProfile);
}

bool CEditSession::ClearAll(Configuration& configuration, int profile, GKeyBank bank) {
    const GKeyBank banks[] = {bank};
    if (ended_ || !ClearAllAssignments(configuration, profile, banks)) {
        return false;
    }
    MarkEdited(EditScope::ActiveProfile);
    return true;
}

ApplyOutcome CEditSession::Apply() {
    if (ended_) {
        return ApplyOutcome::Ended;
    }
    if (!Unapplied()) {
        return ApplyOutcome::NothingToApply;
    }
    if (!copyIsKeyboards_) {
        return ApplyOutcome::Failed;
    }
    // What this write covers; an edit marked during its event loop is not in it.
    const std::uint64_t writing = revision_;
    if (history_ != nullptr) {
        history_->Writing();
    }
    const bool written = target_.WriteToKeyboard(scope_ == EditScope::AllProfiles);
    if (ended_) {
        return ApplyOutcome::Ended;
    }
    if (history_ != nullptr) {
        if (written) {
            history_->Written();
        } else {
            history_->WriteFailed();
        }
    }
    if (!written) {
        return ApplyOutcome::Failed;
    }
    const bool was = Unapplied();
    appliedRevision_ = writing;
    replacing_ = false;
    if (!Unapplied()) {
        scope_ = EditScope::ActiveProfile;
    }
    Notify(was);
    return ApplyOutcome::Written;
}

SwitchOutcome CEditSession::SettleBeforeSwitch(bool unappliedElsewhere) {
    if (ended_) {
        return SwitchOutcome::Ended;
    }
    if (!Unapplied() && !unappliedElsewhere) {
        return SwitchOutcome::Settled;
    }
    // A second switch while the question is on screen would change the active profile
    // under the first one's answer: its changes would then be written to, or discarded
    // from, the wrong profile.
    if (questionShown_) {
        return SwitchOutcome::Refused;
    }
    questionShown_ = true;
    const PromptAnswer answer = prompt_.Ask(Text("PROFILE_SELECT_PROMPT"),
                                            PromptButtons::YesNoCancel, PromptIcon::Question);
    questionShown_ = false;
    if (ended_) {
        return SwitchOutcome::Ended;
    }
    // Cancel (or a closed box): the person stays in the profile with the edits kept.
    if (answer == PromptAnswer::Cancel) {
        return SwitchOutcome::Refused;
    }
    if (answer == PromptAnswer::Yes) {
        switch (Apply()) {
        case ApplyOutcome::Ended:
            return SwitchOutcome::Ended;
        case ApplyOutcome::Failed:
            // Switching now would leave the changes in a profile that no later Apply writes.
            return SwitchOutcome::Refused;
        case ApplyOutcome::NothingToApply:
        case ApplyOutcome::Written:
            return SwitchOutcome::Settled;
        }
    }
    // No: what the keyboard holds, not a cache file (the active profile's may be missing, or
    // hold the other profiles' areas as they were before later Applies).
    target_.ReloadFromKeyboard();
    if (ended_) {
        return SwitchOutcome::Ended;
    }
    Loaded();
    return SwitchOutcome::Settled;
}

void CEditSession::End() {
    if (ended_) {
        return;
    }
    // Read before the revisions are evened out, so the listener still learns that the unapplied
    // state has ended.
    const bool was = Unapplied();
    ended_ = true;
    // Nothing is unapplied that anyone could still apply.
    appliedRevision_ = revision_;
    scope_ = EditScope::ActiveProfile;
    Notify(was);
}

} // namespace tesselix
