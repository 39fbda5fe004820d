#include "gui/main/ScriptTarget.h"

#include "core/base/Locks.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/LightingController.h"
#include "core/text/Text.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/LightingPane.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/PrivateMessages.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <mutex>

namespace tesselix {

bool CWindowScriptTarget::KeyboardAttached() const {
    return window_.KeyboardAttached() && window_.Device() != nullptr;
}

int CWindowScriptTarget::ActiveProfile() const {
    return KeyboardAttached() ? window_.ActiveProfile() : -1;
}

std::optional<std::pair<std::size_t, std::size_t>> CWindowScriptTarget::MacroMemory() {
    const std::size_t capacity = window_.KeyboardLayout().MacroCapacity();
    if (!KeyboardAttached() || capacity == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(ConfigurationLock());
    return std::pair{MacroAreaSize(configuration_.macros.Records(), true), capacity};
}

const LightingState* CWindowScriptTarget::Lighting() const {
    return KeyboardAttached() && window_.LightingController() != nullptr
               ? &window_.LightingController()->State()
               : nullptr;
}

bool CWindowScriptTarget::EffectOffered(int code) const {
    return window_.LightingController() != nullptr &&
           window_.LightingController()->Effects().Offers(code);
}

bool CWindowScriptTarget::HasUnappliedEdits() const {
    return window_.Session().Unapplied();
}

bool CWindowScriptTarget::Busy() const {
    return inCall_ || window_.State().assignmentDialogsOpen > 0 || window_.ShuttingDown();
}

int CWindowScriptTarget::SwitchProfile(int profile) {
    const QScopedValueRollback busy(inCall_, true);
    const int result = window_.Device()->SetActiveProfile(profile);
    // Also after a failure: the window shows the profile the keyboard runs.
    window_.TakeUpActiveProfile();
    if (result == kResultSuccess) {
        emit window_.profileSwitchedElsewhere();
    }
    return result;
}

CallResult CWindowScriptTarget::ChangeLighting(const LightingChange& change) {
    const QScopedValueRollback busy(inCall_, true);
    ApplyLightingChange(*window_.LightingController(), change);
    // The panel, once built, shows the change.
    if (window_.Lighting() != nullptr) {
        window_.Lighting()->Repaint();
    }
    return {};
}

CallResult CWindowScriptTarget::AssignKey(int keyIndex, const KeyAction& action) {
    const int area = window_.ActiveProfile();
    if (area < 0 || area >= kProfileCount) {
        return CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
    }
    KeyFunction function{.kind = action.kind, .value = action.value, .cycles = 0};
    if (action.kind == kKeyKindMacro) {
        std::lock_guard lock(ConfigurationLock());
        std::string why;
        const MacroRecord* macro =
            FindMacro(configuration_.macros.Records(), action.macroReference, why);
        if (macro == nullptr) {
            return CallRefused(CallError::InvalidArgument, why);
        }
        function.value = macro->number;
        function.cycles = macro->cycles;
    }
    const QScopedValueRollback busy(inCall_, true);
    {
        const CEditSession::StepGroup oneStep(window_.Session());
        if (!WriteComposedRecord(configuration_, area, keyIndex,
                                 ComposeKeyRecord(keyIndex, function))) {
            return CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
        }
        window_.Session().MarkEdited();
    }
    window_.ShowKeyAssignments();
    return ApplyEdits();
}

CallResult CWindowScriptTarget::ApplyEdits() {
    if (window_.Session().Unapplied()) {
        window_.Apply();
    }
    if (window_.Session().Unapplied()) {
        return CallRefused(CallError::DeviceFailed, Text("SCRIPT_WRITE_FAILED"));
    }
    return {};
}

void CWindowScriptTarget::ShowWindow() {
    // As a second start of the program asks it.
    CPrivateMessageEvent open(PrivateMessage::Open, kTagOpen);
    QCoreApplication::sendEvent(&window_, &open);
}

std::optional<CallResult> CWindowScriptTarget::Undo(bool redo) {
    window_.EnsureWindowParts();
    CEditHistoryActions* actions = window_.EditHistory();
    if (actions == nullptr ||
        !(redo ? actions->RedoAction() : actions->UndoAction())->isEnabled()) {
        return std::nullopt;
    }
    const QScopedValueRollback busy(inCall_, true);
    actions->RunMenuCommand(redo ? CEditHistoryActions::kRedoCommand
                                 : CEditHistoryActions::kUndoCommand);
    return ApplyEdits();
}

} // namespace tesselix
