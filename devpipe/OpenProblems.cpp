/*
 * Keeps one process-wide record of the latest failure to open a keyboard node and turns such
 * records into text. Recording overwrites the earlier problem, clearing puts back a default one,
 * and reading hands out a copy, all under one mutex. The describing functions work from their
 * arguments and the channel table, so they take no lock.
 */
#include "devpipe/OpenProblems.h"

#include <cstdio>
#include <mutex>
#include <system_error>

namespace tesselix::devpipe {

namespace {

std::mutex& ProblemMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the shared record, so a caller must hold ProblemMutex for as long as it
// uses it.
OpenProblem& Latest() {
    static OpenProblem problem;
    return problem;
}

} // namespace

void RecordOpenProblem(const OpenProblem& problem) {
    const std::lock_guard lock(ProblemMutex());
    Latest() = problem;
}

void ClearOpenProblem() {
    const std::lock_guard lock(ProblemMutex());
    Latest() = OpenProblem{};
}

OpenProblem LatestOpenProblem() {
    const std::lock_guard lock(ProblemMutex());
    // The copy is made before the guard lets go, so it cannot mix two problems.
    return Latest();
}

std::string DescribeChannel(std::uint32_t tag) {
    for (const ChannelRow& row : kChannels) {
        if (row.tag == tag) {
            char text[96];
            std::snprintf(text, sizeof text, "%04x:%04x %s (usage page 0x%04x, usage 0x%04x)",
                          DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID, row.name, row.usagePage,
                          row.usage);
            return text;
        }
    }
    // An unknown tag gives an empty string, not an error.
    return {};
}

std::string DescribeOpenProblem(const OpenProblem& problem) {
    const std::string device = "keyboard " + DescribeChannel(problem.tag);
    switch (problem.problem) {
    case DEVPIPE_PROBLEM_ACCESS_DENIED:
        return "Access to " + problem.node + " (" + device +
               ") was refused by the system. Install the udev rule 70-tesselix.rules with its "
               "probe (the package does; from a build, 'cmake --install' as root and the "
               "installed rule copied into /etc/udev/rules.d), run 'udevadm control --reload' "
               "and 'udevadm trigger', then plug the keyboard in again.";
    case DEVPIPE_PROBLEM_OPEN_FAILED:
        return "Could not open " + problem.node + " (" + device +
               "): " + std::system_category().message(problem.systemError) + ".";
    default:
        return "No problem opening the keyboard.";
    }
}

} // namespace tesselix::devpipe
