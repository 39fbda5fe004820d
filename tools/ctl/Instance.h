#pragma once

#include "core/remote/RunningInstance.h"
#include "tools/ctl/Context.h"

#include <memory>

namespace tesselix::ctl {

// The running program to talk to instead of the keyboard: with --bus, the one on the
// session bus (none there: exit 3); with --direct or --emulate, none; otherwise the one on
// the bus when there is one.
std::unique_ptr<CRunningInstance> RunningInstance(const CtlContext& context);

// Ends the command as the keyboard path would for the same refusal: a wrong argument exits
// 2, no keyboard 3, anything else 1, each with the program's one-line reason.
void RequireDone(const CRunningInstance::Answer& answer);

} // namespace tesselix::ctl
