#pragma once

namespace tesselix {

// What the lighting needs from the main window beyond the keyboard: the two steps of the
// lighting view toggle that belong to the key assignments.
class CLightingHost {
public:
    virtual ~CLightingHost() = default;

    // Makes `profile` the keyboard's active profile after settling unsaved key
    // assignments (it may ask the user). 1 when done, 0 when refused.
    virtual int SwitchProfile(int profile) = 0;

    // The key buttons show their assigned functions again.
    virtual void RefreshAllKeyButtons() = 0;
};

} // namespace tesselix
