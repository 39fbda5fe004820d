/*
 * Copies a decoded parameter block into the working state, and decodes the stored raw blocks on
 * request.
 */
#include "core/lighting/LightingState.h"

namespace tesselix {

void LightingState::LoadFrom(const ProfileParamBlock& block) {
    effect = block.effect;
    brightness = block.brightness;
    speed = block.speed;
    direction = block.direction;
    multiColour = block.multiColour != 0;
    singleColour = block.singleColour;
    reportRate = block.reportRate;
    colourChoice = block.colourChoice > 3 ? 0 : block.colourChoice;
    // Otherwise the trigger from before the load stays.
    if (block.trigger <= 1) {
        trigger = block.trigger;
    }
    secondColour = block.secondColour;
    secondMultiColour = block.secondMultiColour != 0;
    thirdColour = block.thirdColour;
    thirdMultiColour = block.thirdMultiColour != 0;
}

// Decodes the bytes last read, so control changes held only in the fields do not appear; a profile
// out of range gives a default block.
ProfileParamBlock LightingState::Block(int profile) const {
    if (profile < 0 || profile >= kProfileCount) {
        return {};
    }
    return ProfileParamBlock::Decode(blocks[static_cast<std::size_t>(profile)]);
}

} // namespace tesselix
