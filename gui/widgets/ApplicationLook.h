#pragma once

class QApplication;

namespace tesselix {

// Gives every standard window of the program (questions, message boxes, menus, file and
// colour dialogs, tooltips) the dark look of the skin: the Fusion style, a palette of the
// skin's colours and a small style sheet for what the palette does not reach. The skinned
// windows draw themselves and are not changed by it. Call once, before the first window.
void ApplyApplicationLook(QApplication& application);

} // namespace tesselix
