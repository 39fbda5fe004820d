#pragma once

class QApplication;

namespace tesselix {

// Gives every standard window of the program (questions, message boxes, menus, file and
// colour dialogs, tooltips) the dark look of the skin: the Fusion style, a palette of the
// skin's colours, a small style sheet for what the palette does not reach and the amber
// ring around the focused control (CFocusRing), which the skinned windows get too. The skinned
// windows otherwise draw themselves. Call once, before the first window.
void ApplyApplicationLook(QApplication& application);

} // namespace tesselix
