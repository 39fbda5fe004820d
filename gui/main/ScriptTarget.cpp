/*
 * Carries out script calls through the main window, so that its edit session, key buttons and
 * lighting panel stay in step with the keyboard. Key changes go into the configuration as one
 * history step and reach the keyboard by the window's Apply, whose success is read from
 * Session().Unapplied(). Lighting takes a separate path, through the lighting controller or the
 * device commands, and the panel is repainted afterwards. A whole configuration is written by
 * handing a plan and the writer class defined here to the free WriteConfiguration, followed by the
 * writer's Finish(). Longer changes hold inCall_ true, which Busy() reports.
 */
#include "gui/main/ScriptTarget.h"

#include "core/base/Locks.h"
#include "core/config/ConfigPlan.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/lighting/LightingController.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/text/Text.h"
#include "gui/main/EditHistoryActions.h"
#include "gui/main/LightingPane.h"
#include "gui/main/TesselixDlg.h"
#include "gui/widgets/PrivateMessages.h"

#include <QCoreApplication>
#include <QScopedValueRollback>
#include <mutex>

namespace tesselix {

namespace {

// The lighting panel, once built, shows what the window's lighting now holds.
void RepaintLighting(CTesselixDlg& window) {
    if (window.Lighting() != nullptr) {
        window.Lighting()->Repaint();
    }
}

// A whole-keyboard file through the window: keys and macros into its configuration as one
// step of its history, written by its Apply; lighting straight to the keyboard, then read
// again so that the window shows it.
class CWindowConfigurationWriter final : public CConfigurationWriter {
public:
    CWindowConfigurationWriter(CTesselixDlg& window, Configuration& configuration)
        : window_(window), configuration_(configuration) {}

    // The window's Apply leaves the macro names out by itself when they do not fit.
    bool WriteKeysAndMacros(const KeyboardConfig& target, bool macros,
                            const std::array<bool, kProfileCount>& profiles, bool) override {
        {
            // Both guards end with this block, so the lock is free and the history step is
            // complete before Apply runs.
            const CEditSession::StepGroup oneStep(window_.Session());
            std::lock_guard lock(ConfigurationLock());
            if (macros) {
                // Has to precede the keys: MacroCycles looks up each macro key's cycles in these
                // records, and with the old ones it could find a wrong count or 0.
                configuration_.macros.Replace(MacroRecordsOf(*target.macros));
            }
            for (int p = 0; p < kProfileCount; ++p) {
                const auto index = static_cast<std::size_t>(p);
                if (profiles[index] && !WriteProfileKeys(p, *target.profiles[index].keys)) {
                    return false;
                }
            }
            window_.Session().MarkEdited();
        }
        window_.ShowKeyAssignments();
        // The window's Apply leaves the edits unapplied when the write failed.
        window_.Apply();
        return !window_.Session().Unapplied();
    }

    bool WriteParamBlock(int profile, const ParamBlockChange& change) override {
        CDeviceCommands& device = *window_.Device();
        const int begun = device.BeginAccess();
        // A failed BeginAccess skips the write and its code becomes the result; change.offset
        // counts from the start of this profile's block.
        const int written =
            begun == kResultSuccess
                ? device.WriteProfileParams(change.bytes, ParamBlockOffset(profile) + change.offset)
                : begun;
        device.EndAccess();
        // Set even when the write failed, so that Finish reads back what the keyboard really
        // holds.
        lightingChanged_ = true;
        return written == kResultSuccess;
    }

    bool WriteUserLighting(int profile, const UserLightingConfig& before,
                           const UserLightingConfig& after) override {
        lightingChanged_ = true;
        return WriteUserLightingChanges(
            window_.LightingController()->UserLighting().Paths().ProfileFile(profile), before,
            after);
    }

    // The shown profile's colours go with the lighting read again at the end; another
    // profile's go when it is shown.
    bool SendKeyColours(int /*profile*/) override {
        lightingChanged_ = true;
        return true;
    }

    bool SetActiveProfile(int profile) override {
        const int result = window_.Device()->SetActiveProfile(profile);
        // Done after a failure too, so the window follows the profile that is active either way.
        window_.TakeUpActiveProfile();
        return result == kResultSuccess;
    }

    // Shows the lighting as the keyboard now holds it.
    void Finish() {
        if (!lightingChanged_ || window_.LightingController() == nullptr) {
            return;
        }
        CLightingController& controller = *window_.LightingController();
        controller.ReadLighting();
        controller.LoadUserLighting();
        RepaintLighting(window_);
    }

private:
    bool WriteProfileKeys(int profile, const std::map<int, KeyAssignment>& keys) {
        // Walks the layout, not the map: a key missing from the map gets a default-constructed
        // function written, so its former assignment does not survive.
        for (const int keyIndex : KeysOfLayout(window_.KeyboardLayout())) {
            KeyFunction function;
            if (const auto found = keys.find(keyIndex); found != keys.end()) {
                function = {.kind = found->second.kind,
                            .value = found->second.value,
                            .cycles = MacroCycles(found->second)};
            }
            if (!WriteComposedRecord(configuration_, profile, keyIndex,
                                     ComposeKeyRecord(keyIndex, function))) {
                return false;
            }
        }
        return true;
    }

    // Matches the key's value against the macro numbers: a macro key with value 5 takes the cycles
    // of the first record numbered 5, or 0 when there is none.
    std::uint16_t MacroCycles(const KeyAssignment& key) const {
        if (key.kind != kKeyKindMacro) {
            return 0;
        }
        for (const MacroRecord& macro : configuration_.macros.Records()) {
            if (macro.number == key.value) {
                return macro.cycles;
            }
        }
        return 0;
    }

    CTesselixDlg& window_;
    Configuration& configuration_;
    bool lightingChanged_ = false;
};

} // namespace

// Other calls dereference Device() without a test of their own, so a caller has to make sure of
// this first.
bool CWindowScriptTarget::KeyboardAttached() const {
    return window_.KeyboardAttached() && window_.Device() != nullptr;
}

int CWindowScriptTarget::ActiveProfile() const {
    return KeyboardAttached() ? window_.ActiveProfile() : -1;
}

// Gives the size of the present macros and the capacity; there is no value without a keyboard or
// when the layout has no macro capacity, which spares callers a capacity of 0.
std::optional<std::pair<std::size_t, std::size_t>> CWindowScriptTarget::MacroMemory() {
    const std::size_t capacity = window_.KeyboardLayout().MacroCapacity();
    if (!KeyboardAttached() || capacity == 0) {
        return std::nullopt;
    }
    std::lock_guard lock(ConfigurationLock());
    return std::pair{MacroAreaSize(configuration_.macros.Records(), true), capacity};
}

// Points at the controller's state instead of copying it, so the result changes with the lighting
// and must not outlive the controller.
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

// True during a call of this class that sets inCall_, while an assignment dialog is open, and
// during shutdown.
bool CWindowScriptTarget::Busy() const {
    return inCall_ || window_.State().assignmentDialogsOpen > 0 || window_.ShuttingDown();
}

int CWindowScriptTarget::SwitchProfile(int profile) {
    // Puts the former value back on every way out, so a call made inside another does not end the
    // busy state early.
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
    RepaintLighting(window_);
    return {};
}

CallResult CWindowScriptTarget::AssignKey(int keyIndex, const KeyAction& action) {
    const int area = window_.ActiveProfile();
    if (area < 0 || area >= kProfileCount) {
        return CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
    }
    KeyFunction function{.kind = action.kind, .value = action.value, .cycles = 0};
    if (action.kind == kKeyKindMacro) {
        // The lock lasts until number and cycles are copied, because macro may point into the
        // records.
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
        // Without this mark ApplyEdits could see nothing unapplied and return success without
        // writing.
        window_.Session().MarkEdited();
    }
    window_.ShowKeyAssignments();
    return ApplyEdits();
}

// Succeeds without writing when nothing is unapplied. Otherwise the second look at the session
// gives the outcome: edits still unapplied after Apply mean the write failed.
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

// No value means there was no step to take back or repeat, which differs from a refused call,
// where the step ran but its writing failed.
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

// Sets result only on failure; a caller tells success by the returned value.
std::optional<KeyboardHolding> CWindowScriptTarget::ReadHolding(int& result) {
    if (!KeyboardAttached() || window_.LightingController() == nullptr) {
        result = kResultNothingLoaded;
        return std::nullopt;
    }
    CDeviceCommands& device = *window_.Device();
    const int active = device.GetActiveProfile();
    const auto assignments =
        ReadAssignmentsFromKeyboard(device, window_.KeyboardLayout().DefaultKeyMap());
    if (active < 0 || active >= kProfileCount || assignments == nullptr) {
        // A negative active is an error code and passed on; 3 or higher, or missing assignments,
        // becomes kResultNothingLoaded.
        result = active < 0 ? active : kResultNothingLoaded;
        return std::nullopt;
    }
    // The blocks as the keyboard holds them now: the window keeps those of other profiles
    // as last read, and the shown one's in its controls.
    CLightingController& lighting = *window_.LightingController();
    if (lighting.ReadLighting() < 0) {
        result = kResultNothingLoaded;
        return std::nullopt;
    }
    RepaintLighting(window_);
    return HoldingOf(active, *assignments, window_.KeyboardLayout(), lighting,
                     lighting.UserLighting().Paths());
}

const CKeyboardLayout& CWindowScriptTarget::Layout() const {
    return window_.KeyboardLayout();
}

const EffectTable* CWindowScriptTarget::Effects() const {
    return window_.LightingController() != nullptr ? &window_.LightingController()->Effects()
                                                   : nullptr;
}

CallResult CWindowScriptTarget::WriteConfiguration(const ConfigPlan& plan,
                                                   const KeyboardHolding& current) {
    const QScopedValueRollback busy(inCall_, true);
    CWindowConfigurationWriter writer(window_, configuration_);
    // The qualifier picks the free function; without it the name would mean this method.
    const bool written = tesselix::WriteConfiguration(plan, current, writer);
    // Runs after a failed plan as well, since some lighting may have been written before it
    // stopped.
    writer.Finish();
    if (!written) {
        return CallRefused(CallError::DeviceFailed, Text("SCRIPT_WRITE_FAILED"));
    }
    return {};
}

} // namespace tesselix
