/*
 * Runs the lighting panel: it reads the lighting of the profiles from the keyboard, turns control
 * events into parameter writes for the current profile, and builds the view the panel shows.
 * Handlers that change lighting values go through Recorded, which takes a snapshot before and
 * after the action and hands the recorder an edit that can put either one back through Restore.
 * `state_` is the shared model that handlers change, SendParams takes the profile from and
 * Controls draws from. ReadLighting must succeed before effects can be selected, since list
 * positions are looked up in the table it fills.
 */
#include "core/lighting/LightingController.h"

#include "core/lighting/LightingControlIds.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace tesselix {

namespace {

using namespace lightingcontrol;

// Also the value that speed is subtracted from, since the speed slider runs opposite to the stored
// speed.
constexpr int kSliderMaximum = 4;

// Selecting one of these effects sends the code and then the multi-colour flag; the
// other known effects send only the code; unknown effects send nothing.
constexpr int kEffectsWithMultiColour[] = {1, 2, 3, 5, 7, 8, 9, 13, 14, 15};
// Together the two lists hold 1 to 18 and 20, each once. A newly supported code must be added to
// one of them, or SelectEffect sends nothing for it.
constexpr int kEffectsCodeOnly[] = {4, 6, 10, 11, 12, 16, 17, 18, 20};

// Buttons in the order of the values they set.
constexpr int kReportRateButtons[] = {kReportRate1, kReportRate2, kReportRate3, kReportRate4};
// Through IndexIn the array index becomes the stored value, so kChoiceGreen is stored as 2.
// Reordering the array would change what is written to the keyboard.
constexpr int kColourChoiceButtons[] = {kChoiceRed, kChoiceYellow, kChoiceGreen, kChoiceBlue};

// One side of a lighting edit, written back by undo and redo.
class CLightingEdit final : public CWrittenEdit {
public:
    // Keeps a reference to the controller, which must outlive every edit handed to the recorder.
    CLightingEdit(CLightingController& controller, LightingSnapshot before, LightingSnapshot after)
        : controller_(controller), before_(std::move(before)), after_(std::move(after)) {}
    void Put(bool after) override { controller_.Restore(after ? after_ : before_); }

private:
    CLightingController& controller_;
    LightingSnapshot before_;
    LightingSnapshot after_;
};

// The first index of `value`, or -1 when it is absent; callers use this both as a membership test
// and to turn a button id into a value.
template <std::size_t N> int IndexIn(const int (&values)[N], int value) {
    const auto found = std::find(std::begin(values), std::end(values), value);
    return found == std::end(values) ? -1 : static_cast<int>(found - std::begin(values));
}

} // namespace

// The user lighting is handed this controller's `state_` and `tints_`, and OnPreviewTimer passes
// the same two to the preview, so both work with one set of key tints.
CLightingController::CLightingController(CDeviceCommands& device, CLightingHost& host,
                                         UserLightingPaths paths,
                                         std::unique_ptr<CPreviewRandom> random)
    : device_(device), host_(host), paths_(paths), userLighting_(device, state_, tints_, paths),
      preview_(std::move(random)) {}

// A profile out of range is ignored and the current one stays, which keeps `currentProfile` usable
// as an index into the blocks.
void CLightingController::SetCurrentProfile(int profile) {
    if (profile >= 0 && profile < kProfileCount) {
        state_.currentProfile = profile;
    }
}

int CLightingController::ReadLighting(UserLightingOnRead userLighting) {
    // The old effect list is dropped before the read. If the read fails, no effect is offered, so
    // selecting one does nothing and the user mode list is not filled.
    effects_ = {};
    std::fill(settingsBlock_.begin() + kEffectSlotsOffset, settingsBlock_.end(), 0);
    const DeviceConversation conversation = device_.Converse();
    // Returns before the access bracket is opened and before `state_` is touched, so the values of
    // the last read remain.
    if (device_.ReadSettings(settingsBlock_) != kResultSuccess) {
        return -1;
    }
    effects_ = EffectTable::FromSettingsBlock(settingsBlock_);

    device_.BeginAccess();
    // Has to come after the effect table is decoded, because FillUserModeList asks it whether user
    // lighting is offered.
    if (userLighting == UserLightingOnRead::FillAndSend) {
        FillUserModeList();
    }
    for (int profile = 0; profile < kProfileCount; ++profile) {
        std::array<std::uint8_t, kFramePayloadSize> answer{};
        if (device_.ReadProfileParams(answer, static_cast<int>(answer.size()),
                                      ParamBlockOffset(profile)) != kResultSuccess) {
            // A profile that cannot be read keeps its previous block, and the others are still
            // read; the method returns 0 all the same.
            continue;
        }
        // The answer is a full frame payload, of which only the first kParamBlockSize bytes are
        // this profile's block.
        std::copy_n(answer.begin(), kParamBlockSize,
                    state_.blocks[static_cast<std::size_t>(profile)].begin());
    }
    device_.EndAccess();

    // The blocks hold all profiles, but the single values in `state_` describe the current one
    // alone, so they are loaded again from its block. The lighting view flag comes from the
    // settings file, not from the keyboard.
    state_.LoadFrom(state_.Block(state_.currentProfile));
    state_.lightingView = ReadLightingViewFlag(paths_.SettingsFile(), state_.currentProfile);
    return 0;
}

void CLightingController::FillUserModeList() {
    if (effects_.Offers(kEffectUserLighting)) {
        userLighting_.FillModeList();
    }
}

void CLightingController::LoadUserLighting() {
    userLighting_.Load();
}

// The profile is set first because ReadLighting loads `state_` from that profile's block. The base
// flags come last because they depend on the effect table just read.
void CLightingController::ReadOnAttach(int activeProfile) {
    SetCurrentProfile(activeProfile);
    ReadLighting(UserLightingOnRead::FillAndSend);
    RecomputeBaseFlags();
}

void CLightingController::RecomputeBaseFlags() {
    if (effects_.Offers(kEffectUserLighting)) {
        userLighting_.RecomputeBaseFlags();
    }
}

void CLightingController::ApplyLightingView() {
    if (state_.lightingView) {
        TurnLightingViewOn();
    } else {
        TurnLightingViewOff();
    }
}

void CLightingController::ResetToDefaults() {
    // Goes through the ordinary selection, so painted keys are cleared and the preview restarts;
    // the full default record sent at the end then replaces the parameters. Neither step is
    // recorded here as an edit.
    SelectEffect(kDefaultEffect);

    // The defaults are laid over the profile's last read block, so bytes that the record does not
    // cover keep their read values when the block is decoded.
    auto block = state_.blocks[static_cast<std::size_t>(state_.currentProfile)];
    std::copy(kDefaultParamRecord.begin(), kDefaultParamRecord.end(), block.begin());
    state_.LoadFrom(ProfileParamBlock::Decode(block));

    if (effects_.Offers(kEffectUserLighting)) {
        ResetUserLightingFile(paths_, state_.currentProfile);
        userLighting_.FillModeList();
    }
    SendParams({{paramfield::kEffect, kDefaultParamRecord}});
}

void CLightingController::SendParams(std::initializer_list<ParamWrite> writes) {
    SendParams(std::span(writes.begin(), writes.size()));
}

// Sends all writes in one access bracket while holding the conversation. Each write lands at the
// current profile's block offset plus its field, so `currentProfile` must already be the profile
// meant. The writes only refer to their bytes, which must stay alive until this returns.
void CLightingController::SendParams(std::span<const ParamWrite> writes) {
    const DeviceConversation conversation = device_.Converse();
    device_.BeginAccess();
    for (const auto& write : writes) {
        device_.WriteProfileParams(write.bytes,
                                   ParamBlockOffset(state_.currentProfile) + write.field);
    }
    device_.EndAccess();
}

void CLightingController::SendParamByte(int field, std::uint8_t value) {
    const std::uint8_t bytes[] = {value};
    SendParams({{field, bytes}});
}

void CLightingController::OnEffectSelected(int position) {
    // CodeAt gives 0 for a position outside the list, including the -1 that PositionOf returns for
    // an effect the keyboard does not offer; such a selection is ignored.
    const int code = effects_.CodeAt(position);
    if (code != 0) {
        Recorded([&] { SelectEffect(code); });
    }
}

// Clears the painted keys of the effect being left, sends the code in the form its list asks for,
// and shows the key colours again only for user lighting. It records nothing itself;
// OnEffectSelected wraps it.
void CLightingController::SelectEffect(int code) {
    userLighting_.ClearKeyColours();
    const std::uint8_t codeByte[] = {static_cast<std::uint8_t>(code)};
    const std::uint8_t multiColour[] = {static_cast<std::uint8_t>(state_.multiColour ? 1 : 0)};
    if (IndexIn(kEffectsWithMultiColour, code) >= 0) {
        // The flag goes along with the code in the same bracket, so the new effect gets the
        // multi-colour setting the panel shows.
        SendParams({{paramfield::kEffect, codeByte}, {paramfield::kMultiColour, multiColour}});
    } else if (IndexIn(kEffectsCodeOnly, code) >= 0) {
        SendParams({{paramfield::kEffect, codeByte}});
        if (code == kEffectUserLighting) {
            userLighting_.ShowKeyColours();
        }
    }
    state_.effect = static_cast<std::uint8_t>(code);
    preview_.MarkRestart();
}

void CLightingController::OnSliderMoved(int controlId, int position) {
    if (position < 0 || position > kSliderMaximum) {
        return;
    }
    Recorded([&] { MoveSlider(controlId, position); });
}

// A position that matches the stored value sends nothing, so repeated slider events cause no
// traffic.
void CLightingController::MoveSlider(int controlId, int position) {
    if (controlId == kBrightnessSlider) {
        if (position != state_.brightness) {
            state_.brightness = static_cast<std::uint8_t>(position);
            SendParamByte(paramfield::kBrightness, state_.brightness);
        }
    } else if (controlId == kSpeedSlider) {
        // Position 4 is stored as speed 0, and position 1 as speed 3.
        const int speed = kSliderMaximum - position;
        if (speed != state_.speed) {
            state_.speed = static_cast<std::uint8_t>(speed);
            SendParamByte(paramfield::kSpeed, state_.speed);
        }
    }
}

void CLightingController::OnButtonClicked(int controlId) {
    if (controlId == kColourPen || controlId == kBasePen) {
        // Choosing a pen or switching the lamp runs outside Recorded and so makes no undo step.
        userLighting_.SelectTool(controlId == kColourPen ? kColourPenTool : kBasePenTool);
    } else if (controlId == kLamp) {
        ToggleLightingView();
    } else {
        Recorded([&] { SetByButton(controlId); });
    }
}

// Tries the button groups in turn. The two lookups return -1 for ids that are not theirs, so an id
// in no group changes and sends nothing.
void CLightingController::SetByButton(int controlId) {
    if (controlId == kFirstDirectionButton || controlId == kSecondDirectionButton) {
        state_.direction = controlId == kFirstDirectionButton ? kDirectionFirst : kDirectionSecond;
        SendParamByte(paramfield::kDirection, state_.direction);
    } else if (controlId == kMultiColourToggle1 || controlId == kMultiColourToggle2) {
        // Both toggles flip the one shared flag, so a click reverses whatever is stored; a caller
        // that wants a given value has to compare first.
        state_.multiColour = !state_.multiColour;
        SendParamByte(paramfield::kMultiColour, state_.multiColour ? 1 : 0);
    } else if (const int choice = IndexIn(kColourChoiceButtons, controlId); choice >= 0) {
        state_.colourChoice = static_cast<std::uint8_t>(choice);
        SendParamByte(paramfield::kColourChoice, state_.colourChoice);
    } else if (const int rate = IndexIn(kReportRateButtons, controlId); rate >= 0) {
        state_.reportRate = static_cast<std::uint8_t>(rate);
        SendParamByte(paramfield::kReportRate, state_.reportRate);
    }
}

void CLightingController::OnColourChosen(int controlId, Colour colour) {
    Recorded([&] { SetColour(controlId, colour); });
}

void CLightingController::SetColour(int controlId, Colour colour) {
    if (controlId == kColourButton1 || controlId == kColourButton2) {
        // Choosing a single colour also ends multi-colour. Both fields go in one bracket, the flag
        // first.
        state_.multiColour = false;
        state_.singleColour = colour;
        const std::uint8_t off[] = {0};
        const std::uint8_t rgb[] = {colour.red, colour.green, colour.blue};
        SendParams({{paramfield::kMultiColour, off}, {paramfield::kSingleColour, rgb}});
    } else if (controlId == kPaintColourButton) {
        userLighting_.SetPaintColour(colour);
    } else if (controlId == kBaseColourButton) {
        userLighting_.SetBaseColour(colour);
    }
}

// Returns true when the click was used for painting, which needs the lighting view on, effect 20
// and a paintable key. On false nothing was changed.
bool CLightingController::OnKeyButtonClicked(int controlId, const std::vector<int>& together) {
    if (!state_.lightingView || state_.effect != kEffectUserLighting ||
        !IsPaintableKeyButton(controlId)) {
        return false;
    }
    // Keys painted together form one undo step. The clicked key may also be in `together`, so it
    // is skipped there and painted once.
    Recorded([&] {
        userLighting_.PaintKey(controlId);
        for (const int other : together) {
            if (other != controlId) {
                userLighting_.PaintKey(other);
            }
        }
    });
    return true;
}

void CLightingController::OnUserModeSelected(int position) {
    userLighting_.SelectMode(position);
}

void CLightingController::OnUserModeEdited(std::string_view text) {
    userLighting_.RenameMode(text);
}

void CLightingController::OnPreviewTimer() {
    preview_.Tick(state_, tints_);
}

void CLightingController::SetEditRecorder(EditRecorder recorder) {
    recorder_ = std::move(recorder);
}

// Groups several handler calls: the outer Recorded takes the snapshots, and the calls inside see
// `recording_` set and just run.
void CLightingController::AsOneEdit(const std::function<void()>& actions) {
    Recorded(actions);
}

void CLightingController::Recorded(const std::function<void()>& action) {
    // Without a recorder the action still runs, but no snapshots are taken. The `recording_` test
    // keeps nested actions from adding edits of their own.
    if (!recorder_ || recording_) {
        action();
        return;
    }
    LightingSnapshot before = Snapshot();
    recording_ = true;
    action();
    recording_ = false;
    LightingSnapshot after = Snapshot();
    // An action that changed nothing leaves no empty undo step. One that ended on another profile
    // is dropped too, because the two snapshots would describe different profiles.
    if (after.profile == before.profile && !(after == before)) {
        recorder_(std::make_shared<CLightingEdit>(*this, std::move(before), std::move(after)));
    }
}

// Holds what an undo puts back. A new lighting value must be added both here and in Restore, or
// undo will leave it as it is.
LightingSnapshot CLightingController::Snapshot() const {
    return {.profile = state_.currentProfile,
            .effect = state_.effect,
            .brightness = state_.brightness,
            .speed = state_.speed,
            .direction = state_.direction,
            .multiColour = state_.multiColour,
            .singleColour = state_.singleColour,
            .reportRate = state_.reportRate,
            .colourChoice = state_.colourChoice,
            .userLighting = userLighting_.Keys()};
}

void CLightingController::Restore(const LightingSnapshot& snapshot) {
    // SendParams writes to the current profile, so putting back another profile's snapshot would
    // overwrite the wrong one.
    if (snapshot.profile != state_.currentProfile) {
        return;
    }
    const LightingSnapshot now = Snapshot();
    // These arrays are named locals because the entries in `writes` only refer to them, and they
    // must last until SendParams has run.
    const std::uint8_t effect[] = {snapshot.effect};
    const std::uint8_t brightness[] = {snapshot.brightness};
    const std::uint8_t speed[] = {snapshot.speed};
    const std::uint8_t direction[] = {snapshot.direction};
    const std::uint8_t multiColour[] = {static_cast<std::uint8_t>(snapshot.multiColour ? 1 : 0)};
    const std::uint8_t singleColour[] = {snapshot.singleColour.red, snapshot.singleColour.green,
                                         snapshot.singleColour.blue};
    const std::uint8_t reportRate[] = {snapshot.reportRate};
    const std::uint8_t colourChoice[] = {snapshot.colourChoice};
    std::vector<ParamWrite> writes;
    // Only fields that differ are sent. Undoing a colour chosen while multi-colour was on, for
    // example, gives two writes, the flag and the old colour, provided the old colour was a
    // different one.
    const auto writeWhen = [&writes](bool differs, int field, std::span<const std::uint8_t> bytes) {
        if (differs) {
            writes.push_back({field, bytes});
        }
    };
    writeWhen(now.effect != snapshot.effect, paramfield::kEffect, effect);
    writeWhen(now.brightness != snapshot.brightness, paramfield::kBrightness, brightness);
    writeWhen(now.speed != snapshot.speed, paramfield::kSpeed, speed);
    writeWhen(now.direction != snapshot.direction, paramfield::kDirection, direction);
    writeWhen(now.multiColour != snapshot.multiColour, paramfield::kMultiColour, multiColour);
    writeWhen(now.singleColour != snapshot.singleColour, paramfield::kSingleColour, singleColour);
    writeWhen(now.reportRate != snapshot.reportRate, paramfield::kReportRate, reportRate);
    writeWhen(now.colourChoice != snapshot.colourChoice, paramfield::kColourChoice, colourChoice);

    // Assigned directly and not through the handlers, so undo and redo record no new edit, and
    // handler side effects such as a colour switching multi-colour off do not occur.
    state_.effect = snapshot.effect;
    state_.brightness = snapshot.brightness;
    state_.speed = snapshot.speed;
    state_.direction = snapshot.direction;
    state_.multiColour = snapshot.multiColour;
    state_.singleColour = snapshot.singleColour;
    state_.reportRate = snapshot.reportRate;
    state_.colourChoice = snapshot.colourChoice;
    if (!writes.empty()) {
        SendParams(writes);
    }

    const bool effectChanged = now.effect != snapshot.effect;
    const bool keysChanged = !(now.userLighting == snapshot.userLighting);
    // The keys are put back before any are shown, so ShowKeyColours below works from the restored
    // ones.
    if (keysChanged) {
        userLighting_.PutKeys(snapshot.userLighting);
    }
    // Mirrors SelectEffect: the tints of the effect being left are cleared and the preview starts
    // afresh.
    if (effectChanged) {
        userLighting_.ClearKeyColours();
        preview_.MarkRestart();
    }
    // Painted keys are shown only while the lighting view is on and the restored effect is user
    // lighting; a change of the other values alone leaves the tints as they are.
    if ((effectChanged || keysChanged) && state_.lightingView &&
        state_.effect == kEffectUserLighting) {
        userLighting_.ShowKeyColours();
    }
}

void CLightingController::ToggleLightingView() {
    // Flipped first, because ApplyLightingView chooses its branch from this flag.
    state_.lightingView = !state_.lightingView;
    ApplyLightingView();
}

// Showing the lighting changes no key assignment, so unapplied ones are left alone.
void CLightingController::TurnLightingViewOn() {
    // The choice is kept per profile in the settings file, from which ReadLighting takes it again.
    WriteLightingViewFlag(paths_.SettingsFile(), state_.currentProfile, true);
    userLighting_.ClearKeyColours();
    if (state_.effect == kEffectUserLighting) {
        userLighting_.ShowKeyColours();
    }
}

void CLightingController::TurnLightingViewOff() {
    WriteLightingViewFlag(paths_.SettingsFile(), state_.currentProfile, false);
    userLighting_.ClearKeyColours();
    // With the tints cleared, the host is asked to refresh the key buttons, as they no longer show
    // lighting.
    host_.RefreshAllKeyButtons();
}

// Builds the whole view afresh from the held state, without reading from the keyboard.
LightingControlsView CLightingController::Controls() const {
    LightingControlsView view;
    view.visible = VisibleLightingControls(state_);
    // Names are added in table order, so a list index is the same position that OnEffectSelected
    // expects. The selection is -1 when the current effect is not offered.
    for (const auto code : effects_.Codes()) {
        view.effectNames.push_back(EffectName(code));
    }
    view.effectSelection = effects_.PositionOf(state_.effect);

    view.brightnessPosition = BrightnessSliderPosition(state_);
    view.speedPosition = SpeedSliderPosition(state_);
    view.images[kBrightnessSlider] = BrightnessSliderFace(view.brightnessPosition);
    view.images[kSpeedSlider] = SpeedSliderFace(view.speedPosition);

    view.directionLayout = DirectionLayoutFor(state_.effect);
    const DirectionImages direction = DirectionImagesFor(state_.effect, state_.direction);
    view.images[kFirstDirectionButton] = direction.first;
    view.images[kSecondDirectionButton] = direction.second;

    view.images[kMultiColourToggle1] = MultiColourToggleImage(state_.multiColour);
    view.images[kMultiColourToggle2] = MultiColourToggleImage(state_.multiColour);
    for (int choice = 0; choice < 4; ++choice) {
        view.images[kColourChoiceButtons[choice]] =
            ColourChoiceImage(choice, choice == state_.colourChoice);
    }
    view.images[kLamp] = LampImage(state_.lightingView);
    // Exactly one pen is drawn pressed: the base pen when its tool is selected, otherwise the
    // colour pen.
    const bool basePen = userLighting_.Settings().tool == kBasePenTool;
    view.images[kColourPen] = basePen ? "user1up.bmp" : "user1down.bmp";
    view.images[kBasePen] = basePen ? "user2down.bmp" : "user2up.bmp";

    view.colours[kColourButton1] = state_.singleColour;
    view.colours[kColourButton2] = state_.singleColour;
    view.colours[kPaintColourButton] = userLighting_.Settings().paintColour;
    view.colours[kBaseColourButton] = userLighting_.Settings().baseColour;
    // The number boxes edit whichever colour is on show: the first group's button if visible, then
    // the second's, and the paint colour when neither is.
    view.rgbBoxesColour = view.visible.contains(kColourButton1)   ? kColourButton1
                          : view.visible.contains(kColourButton2) ? kColourButton2
                                                                  : kPaintColourButton;

    view.checkedReportRate = kReportRateButtons[ReportRateButtonOf(state_.reportRate)];

    // Until the mode list has been filled, the names stay empty; afterwards there is one for each
    // user mode, in mode order, so an index is a mode number.
    if (userLighting_.ModeListFilled()) {
        const auto& names = userLighting_.ModeNames();
        for (int mode = 0; mode < kUserModeCount; ++mode) {
            view.userModeNames.push_back(
                ShownUserModeName(mode, names[static_cast<std::size_t>(mode)]));
        }
    }
    view.userModeSelection = userLighting_.Mode();
    return view;
}

} // namespace tesselix
