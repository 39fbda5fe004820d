#pragma once

#include "core/remote/RunningInstance.h"

#include <memory>

namespace tesselix {

// The running program on the user's session bus, for another process of the user (the
// command-line tool); null when no bus is known or nobody owns the program's name. Makes
// the Qt application object the bus needs when the process has none.
std::unique_ptr<CRunningInstance> FindRunningInstance();

} // namespace tesselix
