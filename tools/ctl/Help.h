#pragma once

#include <string_view>

namespace tesselix::ctl {

// The help of the whole tool and of each command; empty for an unknown command.
std::string_view MainHelp();
std::string_view CommandHelp(std::string_view command);

} // namespace tesselix::ctl
