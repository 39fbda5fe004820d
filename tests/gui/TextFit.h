#pragma once

// Finds the texts that a window shows cut: a label, a check box, a radio button, a push
// button, an image button's caption or a list's entries wider than the room they get.

#include <QWidget>
#include <string>
#include <vector>

namespace tesselix::test {

// "objectName (class): text" of every visible control of `window` whose text is cut.
std::vector<std::string> CutTexts(const QWidget& window);

} // namespace tesselix::test
