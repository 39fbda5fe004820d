#pragma once

#include <QString>

namespace tesselix {

// A control's object name: its control id, so that tests and the windows find it by id.
inline QString ControlName(int controlId) {
    return QString::number(controlId);
}

} // namespace tesselix
