#pragma once

#include "core/device/DeviceCommands.h"
#include "core/edit/WrittenEdit.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/KeyTints.h"
#include "core/lighting/LightingControls.h"
#include "core/lighting/LightingHost.h"
#include "core/lighting/LightingState.h"
#include "core/lighting/PreviewEngine.h"
#include "core/lighting/UserLighting.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// Everything the lighting controls show, for the main window to paint as it stands.
struct LightingControlsView {
    // Of RuledLightingControls(), the ones shown; the window hides the others.
    std::set<int> visible;
    // Effect list 1146 in list order, and the selected position (-1 for none).
    std::vector<std::string> effectNames;
    int effectSelection = -1;
    // Slider positions 0–4 (their faces are in `images`).
    int brightnessPosition = 0;
    int speedPosition = 0;
    // Skin keys that place the direction label and buttons.
    DirectionLayout directionLayout;
    // Skin pictures by control id: slider faces, direction buttons, multi-colour toggles,
    // colour-choice buttons, the lamp and the two tools.
    std::map<int, std::string> images;
    // Colour buttons by control id: both single-colour buttons, paint and base colour.
    std::map<int, Colour> colours;
    // The colour button whose colour the RGB and hex boxes show and edit: the effect's own
    // colour while the shown effect has one, else the paint colour of single keys.
    int rgbBoxesColour = 0;
    // The report-rate button shown checked; the other three are unchecked.
    int checkedReportRate = 0;
    // User mode list 1198: empty until filled, then ten names; the selected position.
    std::vector<std::string> userModeNames;
    int userModeSelection = 0;
};

// What one lighting edit can change: the fields the controls set in the current profile's
// block, and the current mode's key colours.
struct LightingSnapshot {
    int profile = 0;
    std::uint8_t effect = 0;
    std::uint8_t brightness = 0;
    std::uint8_t speed = 0;
    std::uint8_t direction = 0;
    bool multiColour = false;
    Colour singleColour;
    std::uint8_t reportRate = 0;
    std::uint8_t colourChoice = 0;
    UserLightingKeys userLighting;

    friend bool operator==(const LightingSnapshot&, const LightingSnapshot&) = default;
};

// The lighting of the main window: the lighting state of the profile the window edits,
// the controls that change it (each change goes to the keyboard at once, in its own
// BeginAccess … EndAccess transaction, whatever the keyboard answers), the user lighting
// of effect 20 and the preview. The window forwards the user's actions by control id and
// after each call paints Controls() and Tints(); it keeps no lighting state of its own.
class CLightingController {
public:
    CLightingController(CDeviceCommands& device, CLightingHost& host, UserLightingPaths paths,
                        std::unique_ptr<CPreviewRandom> random = nullptr);

    // ---- Loading, driven by keyboard attach, the profile buttons, the keyboard's
    // lighting-change notice and a language change.

    // The profile whose lighting is shown and edited, 0–2; other values change nothing.
    void SetCurrentProfile(int profile);

    enum class UserLightingOnRead {
        Skip,
        // Keyboard attach: when effect 20 is offered, the user mode list is filled and the
        // user lighting loaded and sent right after the read's BeginAccess.
        FillAndSend,
    };
    // Reads the offered effects from the settings block, the three parameter blocks, then
    // loads the state from the current profile's block and its lighting view flag.
    // Returns 0; -1 when the settings block could not be read: the effect list is then
    // empty and nothing else changes. A parameter block that could not be read keeps its
    // previous copy.
    int ReadLighting(UserLightingOnRead userLighting = UserLightingOnRead::Skip);

    // Only when effect 20 is offered: the ten mode names, then the user lighting is
    // loaded and sent.
    void FillUserModeList();
    // The current profile's user lighting from its file, sent to the keyboard.
    void LoadUserLighting();
    // Only when effect 20 is offered: the base flags of all profiles from the base colours
    // of the blocks read (after the keyboard reported a profile change).
    void RecomputeBaseFlags();
    // Keyboard attach: `activeProfile` becomes the current one when it is 0 to 2; the
    // lighting is read with the user lighting filled in and sent, then the base flags are
    // recomputed.
    void ReadOnAttach(int activeProfile);
    // The steps of turning the lighting view on or off, as the current flag says (after a
    // profile button). A refused profile switch stops the turning-on steps.
    void ApplyLightingView();
    // The default button's lighting part, while the lighting view is on: effect 1 selected
    // and sent, the state takes the default record, the current profile's user lighting
    // file is copied from the template and loaded (when effect 20 is offered), and the
    // default record is sent.
    void ResetToDefaults();

    // ---- User actions.

    // Effect list selection change.
    void OnEffectSelected(int position);
    // Image slider message: brightness (1178) or speed (1179), position 0–4.
    void OnSliderMoved(int controlId, int position);
    // Direction buttons, multi-colour toggles, colour-choice buttons, report-rate buttons,
    // tool buttons and the lamp; other ids are ignored.
    void OnButtonClicked(int controlId);
    // A colour chosen in colour button 1152, 1155 (single colour), 1160 (paint colour) or
    // 1162 (base colour).
    void OnColourChosen(int controlId, Colour colour);
    // A key button click: true when the lighting took it and painted it (lighting view on,
    // the per-key effect, a grid key or Fn); false when it goes to the key assignment, so
    // that a click never does nothing. `together`: the keys marked with it, painted with
    // it in one step.
    bool OnKeyButtonClicked(int controlId, const std::vector<int>& together = {});
    // User mode list: selection change and typing in its edit field.
    void OnUserModeSelected(int position);
    void OnUserModeEdited(std::string_view text);

    // One tick of the preview timer.
    void OnPreviewTimer();

    // ---- Undo and redo.
    // Hears every user action above that changed the lighting, once it is written, as an
    // edit that writes either side back (null: none is kept). Choosing a user mode, a tool
    // or the paint colour, the lamp and the default button are not such edits.
    using EditRecorder = std::function<void(std::shared_ptr<CWrittenEdit>)>;
    void SetEditRecorder(EditRecorder recorder);
    // Runs user actions above as one edit for the recorder (a script's several values).
    void AsOneEdit(const std::function<void()>& actions);
    LightingSnapshot Snapshot() const;
    // Writes the snapshot back where it differs from the state (the fields in one
    // transaction, then the key colours). Nothing when it is of another profile.
    void Restore(const LightingSnapshot& snapshot);

    // ---- What to paint and read.
    LightingControlsView Controls() const;
    const KeyTints& Tints() const { return tints_; }
    const LightingState& State() const { return state_; }
    const EffectTable& Effects() const { return effects_; }
    const CUserLighting& UserLighting() const { return userLighting_; }

private:
    struct ParamWrite {
        int field;
        std::span<const std::uint8_t> bytes;
    };
    // BeginAccess, the writes at 42 × current profile + field, EndAccess.
    void SendParams(std::span<const ParamWrite> writes);
    void SendParams(std::initializer_list<ParamWrite> writes);
    void SendParamByte(int field, std::uint8_t value);

    void SelectEffect(int code);
    // Runs a user action and hands what it changed to the recorder.
    void Recorded(const std::function<void()>& action);
    void MoveSlider(int controlId, int position);
    void SetByButton(int controlId);
    void SetColour(int controlId, Colour colour);
    void ToggleLightingView();
    void TurnLightingViewOn();
    void TurnLightingViewOff();

    CDeviceCommands& device_;
    CLightingHost& host_;
    UserLightingPaths paths_;
    LightingState state_;
    KeyTints tints_;
    EffectTable effects_;
    std::array<std::uint8_t, kSettingsBlockSize> settingsBlock_{};
    CUserLighting userLighting_;
    CPreviewEngine preview_;
    EditRecorder recorder_;
    bool recording_ = false; // inside Recorded: nested actions join its edit
};

} // namespace tesselix
