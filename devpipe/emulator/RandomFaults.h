#pragma once

#include "devpipe/emulator/KeyboardEmulator.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace tesselix::devpipe {

// Faults the emulated keyboard gives by itself, so that anyone can try the program against
// a flaky keyboard: DEVPIPE_EMULATE_FAULTS="rate=P,seed=S,kinds=drop+delay+corrupt+echo+
// busy+refuse+unplug" (P percent of control frames, each drawn independently; `kinds`
// optional, every kind but unplug by default). Two more fields tune it: "delay=MS" the
// longest extra delay of a delayed answer (1500 by default, beyond the host's one-second
// wait) and "replug=MS" how long an unplugged keyboard stays away (2000 by default).
struct RandomFaultPlan {
    int ratePercent = 0;
    std::uint64_t seed = 0;
    std::uint32_t kinds = 0; // bit (1 << FaultKind)
    int maxDelayMs = 1500;
    int replugMs = 2000;

    bool Includes(FaultKind kind) const {
        return (kinds & (1u << static_cast<unsigned>(kind))) != 0;
    }
};

// The plan of a DEVPIPE_EMULATE_FAULTS value; nothing for a malformed one (an unknown field
// or kind, a rate outside 0..100, a number that does not parse), with the reason in `error`.
std::optional<RandomFaultPlan> ParseRandomFaultPlan(std::string_view text, std::string& error);

// Draws the fault of each frame from a plan; the same seed gives the same faults.
class CRandomFaults {
public:
    explicit CRandomFaults(const RandomFaultPlan& plan);

    // The fault for the next control frame: kind None for most frames.
    Fault Next();
    const RandomFaultPlan& Plan() const { return plan_; }

private:
    RandomFaultPlan plan_;
    std::vector<FaultKind> kinds_;
    std::mt19937_64 random_;
};

} // namespace tesselix::devpipe
