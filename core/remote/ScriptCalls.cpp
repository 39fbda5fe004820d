/*
 * Carries out the calls that other programs make to the running one: it checks the arguments, asks
 * the target whether it can act now, and passes the work on. Arguments are examined before the
 * keyboard's state, so a malformed call is refused as such even with no keyboard attached.
 * RefusedWrite is the common gate before writes, and a refusal travels back as a CallResult with
 * an error and a reason. The faults of a configuration file are packed into one reason string by
 * DescribeFileFaults and unpacked by FileFaultsOfReason, so the two must agree on its form.
 */
#include "core/remote/ScriptCalls.h"

#include "core/base/Decimal.h"
#include "core/base/ValueWords.h"
#include "core/device/DeviceCommands.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/lighting/EffectTable.h"
#include "core/lighting/LightingControls.h"
#include "core/lighting/ProfileParamBlock.h"
#include "core/remote/RunningInstance.h"
#include "core/text/Text.h"

#include <algorithm>

namespace tesselix {

namespace {

// The value as the command line would have it typed.
std::optional<std::string> AsText(const ScriptValue& value) {
    // Numbers and flags become text so that SetLighting needs one parser for all value types. Only
    // the text type can be too long, so an empty result means just that.
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return std::string(*flag ? "on" : "off");
    }
    const std::string& text = std::get<std::string>(value);
    return text.size() <= kLongestCallText ? std::optional<std::string>(text) : std::nullopt;
}

CallResult TooLong(std::string_view what) {
    return CallRefused(CallError::InvalidArgument, std::string(what) + " is longer than " +
                                                       std::to_string(kLongestCallText) + " bytes");
}

CallResult RefusedFile(const std::vector<ConfigError>& errors) {
    return CallRefused(CallError::InvalidArgument, DescribeFileFaults(errors));
}

// Both the writer and the reader of the reason string use these words; the ": " after the line
// number and the closing bracket are spelled out in each of them and have to match too.
constexpr std::string_view kLineWord = "line ";
constexpr std::string_view kNextFault = "; line ";
constexpr std::string_view kMoreWords = " (and ";

// Whether the keyboard has the key; every key counts while its default key map was never
// read (nothing is written then anyway).
bool KeyOnKeyboard(const CKeyboardLayout& layout, int keyIndex) {
    if (layout.WhatIsMissing() == CKeyboardLayout::Missing::DefaultKeyMap) {
        return true;
    }
    // The binary search relies on KeysOfLayout returning the key indexes in ascending order.
    const std::vector<int> keys = KeysOfLayout(layout);
    return std::binary_search(keys.begin(), keys.end(), keyIndex);
}

} // namespace

std::string DescribeFileFaults(const std::vector<ConfigError>& faults) {
    std::string reason;
    const std::size_t named = std::min(faults.size(), kMostFileFaultsNamed);
    for (std::size_t f = 0; f < named; ++f) {
        reason += std::string(f == 0 ? kLineWord : kNextFault) + std::to_string(faults[f].line) +
                  ": " + faults[f].message;
    }
    if (const std::size_t more = faults.size() - named; more > 0) {
        reason += std::string(kMoreWords) + std::to_string(more) +
                  (more == 1 ? " more error)" : " more errors)");
    }
    return reason;
}

std::vector<ConfigError> FileFaultsOfReason(std::string_view reason) {
    const std::vector<ConfigError> whole{{0, std::string(reason)}};
    std::size_t more = 0;
    // Searched from the end, since a fault's own message may contain the same words. If no number
    // follows them, the text stays part of the message.
    if (const std::size_t at = reason.rfind(kMoreWords);
        at != std::string_view::npos && reason.ends_with(")")) {
        const std::string_view count = reason.substr(at + kMoreWords.size());
        if (const std::optional<int> k = ParseDecimal(count.substr(0, count.find(' ')))) {
            more = static_cast<std::size_t>(*k);
            reason = reason.substr(0, at);
        }
    }
    if (!reason.starts_with(kLineWord)) {
        return whole;
    }
    std::vector<ConfigError> faults;
    std::string_view rest = reason.substr(kLineWord.size());
    for (;;) {
        const std::size_t end = rest.find(kNextFault);
        const std::string_view one = rest.substr(0, end);
        const std::size_t colon = one.find(": ");
        const std::optional<int> line =
            colon == std::string_view::npos ? std::nullopt : ParseDecimal(one.substr(0, colon));
        // A message that itself contains "; line " splits in the wrong place. Unless a number and
        // a colon happen to follow, the split is given up and the whole reason returned as one
        // entry.
        if (!line) {
            return whole;
        }
        faults.push_back({static_cast<std::size_t>(*line), std::string(one.substr(colon + 2))});
        if (end == std::string_view::npos) {
            break;
        }
        rest = rest.substr(end + kNextFault.size());
    }
    faults.resize(faults.size() + more);
    return faults;
}

std::string_view CallErrorName(CallError error) {
    switch (error) {
    case CallError::None:
        return "None";
    case CallError::InvalidArgument:
        return "InvalidArgument";
    case CallError::NoKeyboard:
        return "NoKeyboard";
    case CallError::UnappliedEdits:
        return "UnappliedEdits";
    case CallError::Busy:
        return "Busy";
    case CallError::DeviceFailed:
        return "DeviceFailed";
    case CallError::NothingToUndo:
        return "NothingToUndo";
    }
    // Reached only by a value outside the enumeration. CallErrorNamed does not know this name and
    // turns it into InvalidArgument.
    return "Failed";
}

CallError CallErrorNamed(std::string_view name) {
    // Finds the error by comparing with CallErrorName, so names are spelled in one place. A new
    // error has to be added to this list as well, or its name is read back as InvalidArgument.
    for (const CallError error : {CallError::None, CallError::InvalidArgument,
                                  CallError::NoKeyboard, CallError::UnappliedEdits, CallError::Busy,
                                  CallError::DeviceFailed, CallError::NothingToUndo}) {
        if (CallErrorName(error) == name) {
            return error;
        }
    }
    return CallError::InvalidArgument;
}

CallResult CallRefused(CallError error, std::string reason) {
    return {error, std::move(reason)};
}

NamedScriptValues DescribeProfileLighting(const LightingState& state, int profile) {
    LightingState shown;
    // The current profile is described from the live state; any other is loaded from its stored
    // block into a fresh state, which leaves `state` untouched.
    if (profile == state.currentProfile) {
        shown = state;
    } else {
        shown.LoadFrom(state.Block(profile));
    }
    // A direction that is neither of the two known ones is shown as its number instead of being
    // hidden.
    const std::string direction = shown.direction == kDirectionFirst ? "first"
                                  : shown.direction == kDirectionSecond
                                      ? "second"
                                      : std::to_string(shown.direction);
    constexpr std::string_view kChoices[] = {"red", "yellow", "green", "blue"};
    // The colour choice is capped at 3, so a larger stored value is shown as "blue" and does not
    // index past the array. The report rate counts from 1, one more than its button.
    return {
        {"effect", std::int64_t{shown.effect}},
        {"effect-name", EffectName(shown.effect)},
        {"brightness", std::int64_t{BrightnessSliderPosition(shown)}},
        {"speed", std::int64_t{SpeedSliderPosition(shown)}},
        {"direction", direction},
        {"color",
         FormatRgb(shown.singleColour.red, shown.singleColour.green, shown.singleColour.blue)},
        {"multicolor", shown.multiColour},
        {"colour-choice", std::string(kChoices[std::min<int>(shown.colourChoice, 3)])},
        {"report-rate", std::int64_t{ReportRateButtonOf(shown.reportRate) + 1}},
    };
}

// Profiles count from 1 for callers and from 0 in the target; 0 here means that no valid profile
// is active.
int CScriptService::ActiveProfileNumber() const {
    const int active = target_.ActiveProfile();
    return active >= 0 && active < kProfileCount ? active + 1 : 0;
}

// Gives the first reason that stands in the way, or nothing when the write may go ahead. Unapplied
// edits matter only to calls that pass `writesKeys`; a lighting change goes through in spite of
// them.
std::optional<CallResult> CScriptService::RefusedWrite(bool writesKeys) const {
    if (!target_.KeyboardAttached()) {
        return CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
    }
    if (target_.Busy()) {
        return CallRefused(CallError::Busy, Text("SCRIPT_BUSY"));
    }
    if (writesKeys && target_.HasUnappliedEdits()) {
        return CallRefused(CallError::UnappliedEdits, Text("SCRIPT_UNAPPLIED"));
    }
    return std::nullopt;
}

CallResult CScriptService::SwitchProfile(std::int64_t number) {
    // Checked while still 64 bits wide, so that a huge number cannot be cut down to a valid
    // profile by the cast below.
    if (number < 1 || number > kProfileCount) {
        return CallRefused(CallError::InvalidArgument,
                           "profile must be a number from 1 to " + std::to_string(kProfileCount) +
                               ", not " + Quoted(std::to_string(number)));
    }
    if (auto refused = RefusedWrite(true)) {
        return *refused;
    }
    const int result = target_.SwitchProfile(static_cast<int>(number - 1));
    if (result != kResultSuccess) {
        return CallRefused(CallError::DeviceFailed, DeviceResultText(result));
    }
    return {};
}

CallResult CScriptService::SwitchToNextProfile() {
    const int active = ActiveProfileNumber();
    if (active == 0) {
        return CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
    }
    // Wraps around: 1 gives 2, and with three profiles 3 gives 1. The 0 of an unknown profile was
    // refused above, since it would lead to profile 1.
    return SwitchProfile(active % kProfileCount + 1);
}

CallResult CScriptService::SetLighting(const NamedScriptValues& values) {
    // All values are gathered into one change before the target is asked to do anything, so one
    // bad value refuses the call and leaves the lighting as it was.
    LightingChange change;
    for (const auto& [name, value] : values) {
        if (name.size() > kLongestCallText) {
            return TooLong("a lighting value's name");
        }
        const std::optional<std::string> text = AsText(value);
        if (!text) {
            return TooLong(name);
        }
        std::string why;
        if (!SetLightingValue(change, name, *text, name, why)) {
            return CallRefused(CallError::InvalidArgument, why);
        }
    }
    if (change.Empty()) {
        return CallRefused(CallError::InvalidArgument, "SetLighting needs at least one value");
    }
    if (auto refused = RefusedWrite(false)) {
        return *refused;
    }
    // Which effects are offered depends on the keyboard, so this is asked only after RefusedWrite
    // has found one attached.
    if (change.effect && !target_.EffectOffered(*change.effect)) {
        return CallRefused(CallError::InvalidArgument,
                           "this keyboard does not offer effect " + std::to_string(*change.effect));
    }
    return target_.ChangeLighting(change);
}

CallResult CScriptService::AssignKey(std::string_view key, std::string_view action) {
    if (key.size() > kLongestCallText) {
        return TooLong("the key");
    }
    if (action.size() > kLongestCallText) {
        return TooLong("the action");
    }
    const std::optional<int> keyIndex = FindKeyIndex(key);
    if (!keyIndex) {
        return CallRefused(CallError::InvalidArgument, "unknown key " + Quoted(key));
    }
    std::string why;
    const std::optional<KeyAction> parsed = ParseKeyAction(action, why);
    if (!parsed) {
        return CallRefused(CallError::InvalidArgument, why);
    }
    if (auto refused = RefusedWrite(true)) {
        return *refused;
    }
    // Comes after the gate because the layout belongs to the attached keyboard. A name can be a
    // known key and still be missing on this one.
    if (!KeyOnKeyboard(target_.Layout(), *keyIndex)) {
        return CallRefused(CallError::InvalidArgument, "this keyboard has no key " + Quoted(key));
    }
    return target_.AssignKey(*keyIndex, *parsed);
}

CallResult CScriptService::ShowWindow() {
    target_.ShowWindow();
    return {};
}

CallResult CScriptService::UndoOrRedo(bool redo) {
    if (auto refused = RefusedWrite(true)) {
        return *refused;
    }
    // No value means there was no step to take; a value is the outcome of a step that was tried,
    // which may itself be a failure.
    std::optional<CallResult> done = target_.Undo(redo);
    if (!done) {
        return CallRefused(CallError::NothingToUndo,
                           Text(redo ? "SCRIPT_NOTHING_TO_REDO" : "SCRIPT_NOTHING_TO_UNDO"));
    }
    return *done;
}

CallResult CScriptService::Undo() {
    return UndoOrRedo(false);
}

CallResult CScriptService::Redo() {
    return UndoOrRedo(true);
}

// Writes to `failed` only when the reading fails, so callers can pass their answer's own result
// and return as soon as nothing comes back.
std::optional<KeyboardHolding> CScriptService::Holding(CallResult& failed) {
    int result = kResultSuccess;
    std::optional<KeyboardHolding> holding = target_.ReadHolding(result);
    if (!holding) {
        failed = CallRefused(CallError::DeviceFailed, DeviceResultText(result));
    }
    return holding;
}

// Goes from parsing to planning to writing and returns at the first stage that fails. Nothing is
// sent before the complete plan is free of errors, so a faulty file changes nothing on the
// keyboard.
ConfigurationAnswer CScriptService::ApplyConfiguration(std::string_view text, bool dryRun) {
    ConfigurationAnswer answer;
    if (text.size() > kMaxConfigFileBytes) {
        answer.result = CallRefused(CallError::InvalidArgument,
                                    "the configuration is larger than " +
                                        std::to_string(kMaxConfigFileBytes / 1024) + " KiB");
        return answer;
    }
    if (!format_.parse) {
        answer.result = CallRefused(CallError::InvalidArgument, "no configuration files here");
        return answer;
    }
    const ConfigParseResult parsed = format_.parse(text);
    if (!parsed.errors.empty()) {
        answer.result = RefusedFile(parsed.errors);
        return answer;
    }
    // A dry run passes in spite of unapplied edits, as it writes no keys, but it still needs an
    // attached keyboard that is not busy, because the plan compares with what the keyboard holds.
    if (auto refused = RefusedWrite(!dryRun)) {
        answer.result = *refused;
        return answer;
    }
    const EffectTable* effects = target_.Effects();
    if (effects == nullptr) {
        answer.result = CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
        return answer;
    }
    const std::optional<KeyboardHolding> current = Holding(answer.result);
    if (!current) {
        return answer;
    }
    const ConfigPlan plan = PlanConfiguration(*current, parsed.config, target_.Layout(), *effects);
    // Errors belong to lines of the file and are packed as a list; a failure concerns the plan as
    // a whole and is passed on as plain text.
    if (!plan.errors.empty()) {
        answer.result = RefusedFile(plan.errors);
        return answer;
    }
    if (!plan.failure.empty()) {
        answer.result = CallRefused(CallError::InvalidArgument, plan.failure);
        return answer;
    }
    // Filled in before the write, so a dry run returns the planned lines, and so does a call whose
    // write fails.
    answer.changes = plan.changes.lines;
    answer.macroNamesLeftOut = !plan.withNames && plan.changes.macros;
    // A file that matches what the keyboard holds succeeds here without a write.
    if (dryRun || !plan.changes.Any()) {
        return answer;
    }
    answer.result = target_.WriteConfiguration(plan, *current);
    if (!answer.result.Succeeded()) {
        return answer;
    }
    // The keyboard is read once more, and success is reported only if it differs in nothing from
    // the plan's target. The first difference found is quoted in the refusal.
    const std::optional<KeyboardHolding> after = Holding(answer.result);
    if (!after) {
        return answer;
    }
    if (const ConfigChanges left = DifferencesOf(after->config, plan.target); left.Any()) {
        answer.result =
            CallRefused(CallError::DeviceFailed,
                        "the keyboard does not hold what was written (" + left.lines.front() + ")");
    }
    return answer;
}

ExportAnswer CScriptService::ExportConfiguration() {
    ExportAnswer answer;
    // Exporting only reads, so it does not go through RefusedWrite, and unapplied edits do not
    // stop it.
    if (!target_.KeyboardAttached()) {
        answer.result = CallRefused(CallError::NoKeyboard, Text("SCRIPT_NO_KEYBOARD"));
        return answer;
    }
    const std::optional<KeyboardHolding> current = Holding(answer.result);
    if (current && format_.format) {
        answer.text = format_.format(current->config);
    }
    return answer;
}

} // namespace tesselix
