#pragma once

#include <stdexcept>
#include <string>

namespace tesselix::ctl {

// Exit codes of tesselixctl: 0 only when the command did everything it was asked.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;    // the keyboard, a file or its contents
inline constexpr int kExitUsage = 2;      // the command line: syntax, names, ranges
inline constexpr int kExitNoKeyboard = 3; // no keyboard answers, or access to it was refused

// Ends a command: its message is the one line that goes to stderr (nothing when empty,
// because the line was already printed), its code the exit code.
class CtlError : public std::runtime_error {
public:
    CtlError(int exitCode, const std::string& message)
        : std::runtime_error(message), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

[[noreturn]] inline void UsageError(const std::string& message) {
    throw CtlError(kExitUsage, message);
}

[[noreturn]] inline void Fail(const std::string& message) {
    throw CtlError(kExitFailure, message);
}

} // namespace tesselix::ctl
