// The device link against the emulated keyboard of libDevPipe, bound as the program binds
// it: the host-side cost of one transaction (alone, which takes and lets go the keyboard
// lock, and inside a conversation, which holds it), a full write of three key maps and the
// whole macro area with 1 ms per frame against its bound (frames × 1 ms + the 10 ms that
// EndAccess waits; each frame on its own, and in one conversation as the program writes),
// and a key map write as it goes through at once (no read-back: 7 frames) and with one
// piece answered busy (sent again, then the map read back: 7 + 1 + 7 frames).

#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tesselix {
namespace {

class CSilentSink final : public CDeviceEventSink {
public:
    void OnKeyboardCount(int) override {}
    void OnMacroBankSwitched(bool) override {}
    void OnKeyboardLightingChanged() override {}
    void OnSpecialState(bool) override {}
};

// One bound library with its emulated keyboard for the whole run.
struct Session {
    test::TempDir folder;
    std::unique_ptr<CDevPipeBinding> binding;
    test::EmulatorControls emulator;
    CSilentSink sink;
    std::atomic<int> activeProfile{-1};
    std::unique_ptr<CDeviceLink> link;
    std::unique_ptr<CCommandSet> commands;
    std::string error;

    Session() {
        ::setenv("DEVPIPE_EMULATE", (folder / "keyboard.state").c_str(), 1);
        const std::filesystem::path programFolder(TESSELIX_PROGRAM_FOLDER);
        auto bound = BindDevPipe(programFolder);
        if (bound.failure != DevPipeBindFailure::None) {
            error = "cannot bind libDevPipe: " + bound.detail;
            return;
        }
        binding = std::move(bound.binding);
        emulator = test::BindEmulatorControlsInFolder(programFolder);
        if (const std::string missing = test::MissingControls(emulator); !missing.empty()) {
            error = "libDevPipe lacks emulator controls: " + missing;
            return;
        }
        link = std::make_unique<CDeviceLink>(*binding, sink);
        link->Start();
        commands = std::make_unique<CCommandSet>(*link, activeProfile);
    }
};

Session& TheSession() {
    static Session session;
    return session;
}

// One transaction on its own (range(0) = 0), or inside a conversation that the benchmark
// holds, as a command holds one for a whole transfer (range(0) = 1).
void BM_OneTransaction(benchmark::State& state) {
    Session& session = TheSession();
    if (session.commands == nullptr) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    session.emulator.setLatency(0);
    const Frame request = BuildRequest(static_cast<std::uint8_t>(DeviceCommand::BeginAccess), 0, 0);
    Frame answer{};
    DeviceConversation conversation;
    if (state.range(0) != 0) {
        conversation = session.link->Converse();
    }
    for (auto _ : state) {
        std::size_t received = 0;
        if (session.link->Transact(request, answer, received) != kResultSuccess) {
            state.SkipWithError("transaction failed");
            return;
        }
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_OneTransaction)
    ->ArgName("inConversation")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// A key map write in one conversation; with range(0) = 1 the keyboard answers the fourth
// piece busy once, so that it goes again and the map is read back before success.
void BM_WriteKeyMap(benchmark::State& state) {
    Session& session = TheSession();
    if (session.commands == nullptr) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    session.emulator.setLatency(0);
    const bool retried = state.range(0) != 0;
    std::array<std::uint8_t, kKeyMapSize> keyMap{};
    keyMap.fill(0x02);
    const DeviceConversation conversation = session.link->Converse();
    const int readBacksBefore = session.commands->ReadBacks();
    int frames = 0;
    for (auto _ : state) {
        if (retried) {
            session.emulator.injectFault(DEVPIPE_EMU_FAULT_STATUS_254, 3, 1, 0);
        }
        session.emulator.resetCounters();
        if (session.commands->WriteKeyMap(keyMap, 1) != kResultSuccess) {
            state.SkipWithError("the write failed");
            return;
        }
        frames = session.emulator.framesReceived();
    }
    state.counters["frames"] = frames;
    state.counters["read_backs_per_write"] =
        static_cast<double>(session.commands->ReadBacks() - readBacksBefore) /
        static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteKeyMap)
    ->ArgName("busy_piece")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FullWriteAtOneMillisecondPerFrame(benchmark::State& state) {
    Session& session = TheSession();
    if (session.commands == nullptr) {
        state.SkipWithError(session.error.c_str());
        return;
    }
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    if (session.commands->ReadSettings(settings) != kResultSuccess) {
        state.SkipWithError("cannot read the settings block");
        return;
    }
    const std::vector<std::uint8_t> macros(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit,
                                           0x5A);
    const std::array<std::uint8_t, kKeyMapSize> keyMap{};
    session.emulator.setLatency(1000);

    double measuredMs = 0;
    double endAccessMs = 0;
    int frames = 0;
    for (auto _ : state) {
        session.emulator.resetCounters();
        const auto started = std::chrono::steady_clock::now();
        DeviceConversation conversation;
        if (state.range(0) != 0) {
            conversation = session.link->Converse();
        }
        bool written = session.commands->BeginAccess() == kResultSuccess &&
                       session.commands->WriteMacroArea(macros) == kResultSuccess;
        for (int profile = 0; written && profile < kProfileCount; ++profile) {
            written = session.commands->WriteKeyMap(keyMap, profile) == kResultSuccess;
        }
        const auto ending = std::chrono::steady_clock::now();
        written = written && session.commands->EndAccess() == kResultSuccess;
        conversation.Reset();
        const auto ended = std::chrono::steady_clock::now();
        measuredMs += std::chrono::duration<double, std::milli>(ended - started).count();
        endAccessMs += std::chrono::duration<double, std::milli>(ended - ending).count();
        if (!written) {
            state.SkipWithError("the write failed");
            break;
        }
        frames = session.emulator.framesReceived();
    }
    session.emulator.setLatency(0);

    const double boundMs = frames * 1.0 + 10.0;
    const double perWriteMs = measuredMs / static_cast<double>(state.iterations());
    state.counters["frames"] = frames;
    state.counters["bound_ms"] = boundMs;
    state.counters["measured_ms"] = perWriteMs;
    state.counters["ratio"] = perWriteMs / boundMs;
    state.counters["end_access_ms"] = endAccessMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FullWriteAtOneMillisecondPerFrame)
    ->ArgName("inConversation")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace tesselix
