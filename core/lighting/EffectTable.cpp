/*
 * Builds the list of effects a keyboard offers from its settings block and translates between
 * codes and list positions.
 */
#include "core/lighting/EffectTable.h"

#include "core/text/Text.h"

#include <algorithm>

namespace tesselix {

bool IsKnownEffect(int code) {
    // Code 19 lies between the two accepted ranges and is refused.
    return (code >= 1 && code <= 18) || code == kEffectUserLighting;
}

EffectTable
EffectTable::FromSettingsBlock(std::span<const std::uint8_t, kSettingsBlockSize> block) {
    EffectTable table;
    for (std::size_t slot = 0; slot < kEffectSlotCount; ++slot) {
        const std::uint8_t code = block[kEffectSlotsOffset + slot];
        if (code != 0) {
            // Empty slots are squeezed out, so slots 3, 0, 5 become positions 0 and 1 and later
            // positions can differ from slot numbers.
            table.codes_[table.size_++] = code;
        }
    }
    return table;
}

int EffectTable::PositionOf(int code) const {
    const auto codes = Codes();
    // If a code occurs twice, the first position is returned.
    const auto found = std::find(codes.begin(), codes.end(), code);
    return found == codes.end() ? -1 : static_cast<int>(found - codes.begin());
}

int EffectTable::CodeAt(int position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= size_) {
        return 0;
    }
    return codes_[static_cast<std::size_t>(position)];
}

std::string EffectName(int code) {
    return ModeText(std::to_string(code));
}

} // namespace tesselix
