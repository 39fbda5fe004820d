#pragma once

#include "devpipe/Backend.h"

#include <string>

namespace tesselix::devpipe {

// The latest failure to open one of the keyboard's nodes, kept for the Debug export (it
// answers before Init too). Thread-safe.
void RecordOpenProblem(const OpenProblem& problem);
void ClearOpenProblem();
OpenProblem LatestOpenProblem();

// "0c45:767e control (usage page 0xff1c, usage 0x0092)"
std::string DescribeChannel(std::uint32_t tag);
// One English sentence for logs: which device, which node, how to fix it.
std::string DescribeOpenProblem(const OpenProblem& problem);

} // namespace tesselix::devpipe
