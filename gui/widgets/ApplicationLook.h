#pragma once

class QApplication;
class QString;

namespace tesselix {

// Gives every standard window of the program (questions, message boxes, menus, file and
// colour dialogs, tooltips) the dark look of the skin: the Fusion style, a palette of the
// skin's colours, a small style sheet for what the palette does not reach and the amber
// ring around the focused control (CFocusRing), which the skinned windows get too. The skinned
// windows otherwise draw themselves. Call once, before the first window.
void ApplyApplicationLook(QApplication& application);

// The style sheet of a plain push button drawn inside a skinned window: the skin's rounded
// edge, room around the caption, the accent on the default button.
QString SkinPushButtonStyle();

} // namespace tesselix
