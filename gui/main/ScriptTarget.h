#pragma once

#include "core/keys/Configuration.h"
#include "core/remote/ScriptCalls.h"

namespace tesselix {

class CTesselixDlg;

// The main window as the target of other programs' calls: each call goes through the
// window's own paths (its edit session and history, its Apply, its profile switch, its
// lighting controller), so that it shows at once and is one step of the window's undo.
class CWindowScriptTarget final : public CScriptTarget {
public:
    CWindowScriptTarget(CTesselixDlg& window, Configuration& configuration)
        : window_(window), configuration_(configuration) {}

    bool KeyboardAttached() const override;
    int ActiveProfile() const override;
    std::optional<std::pair<std::size_t, std::size_t>> MacroMemory() override;
    const LightingState* Lighting() const override;
    bool EffectOffered(int code) const override;
    bool HasUnappliedEdits() const override;
    bool Busy() const override;

    int SwitchProfile(int profile) override;
    CallResult ChangeLighting(const LightingChange& change) override;
    CallResult AssignKey(int keyIndex, const KeyAction& action) override;
    void ShowWindow() override;
    std::optional<CallResult> Undo(bool redo) override;
    std::optional<KeyboardHolding> ReadHolding(int& result) override;
    const CKeyboardLayout& Layout() const override;
    const EffectTable* Effects() const override;
    CallResult WriteConfiguration(const ConfigPlan& plan, const KeyboardHolding& current) override;

private:
    // After a step that left key edits unapplied: the window's Apply writes them.
    CallResult ApplyEdits();

    CTesselixDlg& window_;
    Configuration& configuration_;
    // A call is running; its write's event loop may let another call in, which is refused.
    bool inCall_ = false;
};

} // namespace tesselix
