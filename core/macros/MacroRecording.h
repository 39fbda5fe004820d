#pragma once

#include "core/macros/MacroRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tesselix {

class CSettingsStore;

// The pause recorded after each captured event when the record-delay option is off.
inline constexpr std::uint32_t kFixedRecordedDelayMs = 50;

// The delay that a recorded event passes on: the measured time when the record-delay
// option is on (at most 40950 ms, the longest the keyboard holds), 50 ms when it is off.
std::uint32_t RecordedDelay(std::uint32_t measuredMs, bool recordDelay);

// Inserts a recorded action into an editor's action list after the selected action, or at
// the end when none is selected (or the selection is past the end). The action before the
// new one gets `delay` (it is the pause that followed it) and the new action takes over
// that action's old delay; an action landing first gets delay 0. A kind other than press
// or release becomes press. Returns the new action's position, or nothing when the list
// already holds 2000 actions (the event is dropped).
std::optional<std::size_t> InsertRecordedAction(std::vector<MacroAction>& actions,
                                                std::optional<std::size_t> selected,
                                                MacroAction action, std::uint32_t delay);

// The record-delay option, kept in section "PROFILES" under the current language's text of
// MACRO_ACTION_RECORD_DELAY as "0" or "1". A missing value, or any other, reads as off; so
// after a change of language it reads as off until it is set again.
bool ReadRecordDelayOption(const CSettingsStore& settings);
void WriteRecordDelayOption(CSettingsStore& settings, bool recordDelay);

} // namespace tesselix
