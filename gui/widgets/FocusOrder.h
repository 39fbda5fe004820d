#pragma once

class QWidget;

namespace tesselix {

// Chains the Tab order of the window's controls as a person reads them (ReadingOrder of
// the core): the controls inside `sidePanel` (may be null) after all others. A control
// inside another focusable control (a combo box's editor) or in another window (a popup,
// a sub-dialog) is left to its owner. Run once the controls are placed.
void ChainTabOrderByReading(QWidget& window, const QWidget* sidePanel);

} // namespace tesselix
