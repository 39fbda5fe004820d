#include "core/macros/MacroRecording.h"

#include "core/base/Settings.h"
#include "core/macros/MacroText.h"
#include "core/text/Text.h"

#include <algorithm>
#include <iterator>

namespace tesselix {

std::uint32_t RecordedDelay(std::uint32_t measuredMs, bool recordDelay) {
    // A longer pause is more than the keyboard can hold, and a file holding it is refused.
    return recordDelay ? std::min(measuredMs, kMaxMacroDelayMs) : kFixedRecordedDelayMs;
}

std::optional<std::size_t> InsertRecordedAction(std::vector<MacroAction>& actions,
                                                std::optional<std::size_t> selected,
                                                MacroAction action, std::uint32_t delay) {
    if (actions.size() >= kMaxMacroActions) {
        return std::nullopt;
    }
    if (action.kind != kMacroKeyPressed && action.kind != kMacroKeyReleased) {
        action.kind = kMacroKeyPressed;
    }
    const std::size_t position =
        selected && *selected < actions.size() ? *selected + 1 : actions.size();
    // Only an empty list gives position 0, since a valid selection gives at least 1.
    if (position == 0) {
        action.delay = 0;
    } else {
        // With delays 10, 20, the first action selected and `delay` 50, the list becomes 50, 10,
        // 20. The reference must not be used after the insert below, which may move the elements.
        MacroAction& before = actions[position - 1];
        action.delay = before.delay;
        before.delay = delay;
    }
    actions.insert(actions.begin() + static_cast<std::ptrdiff_t>(position), action);
    return position;
}

bool ReadRecordDelayOption(const CSettingsStore& settings) {
    const auto value = settings.ReadString(kProfilesSection, Text("MACRO_ACTION_RECORD_DELAY"));
    return value && ParseDword(*value) == 1u;
}

void WriteRecordDelayOption(CSettingsStore& settings, bool recordDelay) {
    settings.WriteString(kProfilesSection, Text("MACRO_ACTION_RECORD_DELAY"),
                         recordDelay ? "1" : "0");
}

} // namespace tesselix
