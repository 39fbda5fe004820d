#pragma once

#include "core/device/DeviceLink.h"
#include "core/remote/RunningInstance.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>

namespace tesselix::ctl {

// Where tesselixctl finds what it needs: the program folder (the device library, the
// language files and the Skins folder), the user's data and configuration folders.
struct CtlEnvironment {
    std::filesystem::path programFolder;
    std::filesystem::path dataHome;   // $XDG_DATA_HOME, or ~/.local/share
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, or ~/.config
    std::function<std::uint16_t()> systemLanguageId;
    DeviceLinkTiming timing;
    // Runs once the device link has found a keyboard, before the command talks to it.
    std::function<void()> onKeyboardReady;
    // The running program, when one is on the user's session bus; none: never looked for.
    std::function<std::unique_ptr<CRunningInstance>()> findRunningInstance;
};

// The environment of this process: the executable's folder and the XDG folders.
CtlEnvironment ProcessEnvironment();

// Runs one command line (the words after the program name) and returns its exit code.
// Nothing throws out of it; errors are one line on `err`.
int RunCtl(std::span<const std::string> arguments, const CtlEnvironment& environment,
           std::istream& in, std::ostream& out, std::ostream& err);

} // namespace tesselix::ctl
