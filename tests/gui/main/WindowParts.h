#pragma once

// The main window's parts as its tests find them: by the object names the window gives them,
// never through getters of the window's own.

#include "gui/main/AboutBox.h"
#include "gui/main/KeyboardPane.h"
#include "gui/main/LightingPane.h"
#include "gui/main/ProfileBar.h"
#include "gui/widgets/ControlName.h"

#include <QApplication>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace tesselix::test {

// The child of `parent` of type Part named `objectName`. A test that looks for a part the
// window lacks ends there, failed (the test runner reports the exception).
template <typename Part> Part& FindPart(const QObject& parent, const QString& objectName) {
    Part* part = parent.findChild<Part*>(objectName);
    if (part == nullptr) {
        throw std::runtime_error("the window has no part named " + objectName.toStdString());
    }
    return *part;
}

inline CKeyboardPane& KeyboardPaneOf(const QWidget& window) {
    return FindPart<CKeyboardPane>(window, QStringLiteral("KeyboardPane"));
}
inline CLightingPane& LightingPaneOf(const QWidget& window) {
    return FindPart<CLightingPane>(window, QStringLiteral("LightingPane"));
}
inline CProfileBar& ProfileBarOf(const QWidget& window) {
    return FindPart<CProfileBar>(window, QStringLiteral("ProfileBar"));
}
// A control of the window (or of one of its panes) by its control id.
template <typename Control = QWidget> Control& ControlOf(const QWidget& window, int controlId) {
    return FindPart<Control>(window, ControlName(controlId));
}

// The about box, a window of its own once it has been opened; null before.
inline CAboutBox* OpenedAboutBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<CAboutBox*>(widget)) {
            return box;
        }
    }
    return nullptr;
}

} // namespace tesselix::test
