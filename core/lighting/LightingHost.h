#pragma once

namespace tesselix {

// What the lighting needs from the main window beyond the keyboard: the step of the
// lighting view toggle that belongs to the key assignments.
class CLightingHost {
public:
    virtual ~CLightingHost() = default;

    // The key buttons show their assigned functions again.
    virtual void RefreshAllKeyButtons() = 0;
};

} // namespace tesselix
