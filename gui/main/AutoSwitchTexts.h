#pragma once

#include "core/apprules/AutoSwitcher.h"

#include <QString>

namespace tesselix {

// Why the keyboard has its active profile, for the tray tip: empty while the automatic
// switch has not decided anything.
QString ProfileReasonText(const SwitchStatus& status);

} // namespace tesselix
