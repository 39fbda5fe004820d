#pragma once

#include "devpipe/Backend.h"
#include "devpipe/emulator/KeyboardEmulator.h"
#include "devpipe/emulator/RandomFaults.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesselix::devpipe {

// The emulated keyboard behind the library: a CKeyboardEmulator whose memory lives in a
// state file, answering control frames after a per-frame latency on a thread of its own
// (at once, from Write, when there is no latency and nothing else waits), and the controls
// of EmulatorControl.h (plug, notices, faults, memory, oracle). What a frame commits
// (EndAccess, the settings) reaches the state file on a writer thread of its own, behind
// the answer, as a keyboard answers before its flash write ends; Stop writes what is left.
class CEmulatorBackend final : public CBackend {
public:
    struct Options {
        std::filesystem::path stateFile;
        bool startAttached = true;
        int latencyMicroseconds = 0;
        // Faults drawn for frames that no injected fault hits (DEVPIPE_EMULATE_FAULTS).
        std::optional<RandomFaultPlan> randomFaults;
    };

    explicit CEmulatorBackend(Options options);
    ~CEmulatorBackend() override;

    int Start(CBackendSink& sink) override;
    void Stop() override;
    int DeviceCount() override;
    int Write(Channel channel, std::span<const std::uint8_t> report) override;
    int SendFeature(Channel channel, std::span<const std::uint8_t> report) override;
    int Kind() const override { return DEVPIPE_BACKEND_EMULATOR; }
    std::string Description() const override;
    std::string StartProblem() const override { return startProblem_; }
    // "<state file>.lock"; taking it reads the state file again when another program wrote
    // it meanwhile, letting it go writes the memory when it changed.
    std::filesystem::path KeyboardLockPath() override;
    void OnKeyboardLockTaken() override;
    void OnKeyboardLockReleasing() override;

    int SetAttached(bool attached);
    int SendNotice(std::uint16_t usage);
    int SetLatency(int microseconds);
    void InjectFault(const Fault& fault);
    int FramesReceived();
    // The last LED status report the computer wrote (empty when none).
    std::vector<std::uint8_t> LedStatus();
    void ResetCounters();
    bool ReadMemory(MemoryArea area, std::size_t offset, std::span<std::uint8_t> out);
    bool WriteMemory(MemoryArea area, std::size_t offset, std::span<const std::uint8_t> data);
    int ResetFactory();
    int Save();
    std::vector<KeyEvent> KeyOutput(int profile, int slot);

    // Whether the state file was missing when the keyboard was started, so that it began
    // with its factory contents.
    bool StartedFromFactory();

private:
    using Clock = std::chrono::steady_clock;

    struct StateSnapshot {
        std::string bytes;
        std::uint64_t generation = 0;
    };
    // The memory as the state file keeps it, numbered in the order of the changes; under
    // mutex_.
    StateSnapshot SnapshotLocked();
    // Writes a snapshot unless a newer one is already in the file; not under mutex_.
    int WriteState(const StateSnapshot& snapshot);
    // Loads the state file, or starts a factory keyboard in a new one where there is no
    // file. A file that is there but is no state file is the user's: it stays untouched.
    int LoadOrCreateStateLocked();
    void NotifyCount(int count);
    void RunAnswers();
    void RunStateWriter();
    // Snapshots the memory for the writer thread; under mutex_.
    void SaveBehindLocked();
    void DrawRandomFaultLocked();

    const Options options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    CKeyboardEmulator keyboard_;
    bool attached_ = false;
    bool running_ = false;
    bool stopping_ = false;
    bool startedFromFactory_ = false;
    std::string startProblem_;
    int latencyMicroseconds_ = 0;
    std::multimap<Clock::time_point, Frame> pending_;
    bool answerInFlight_ = false; // the answer thread hands one over outside the lock
    std::optional<CRandomFaults> randomFaults_;
    std::optional<Clock::time_point> replugAt_; // a random unplug ends then
    CBackendSink* sink_ = nullptr;
    std::thread worker_;

    // The latest memory a frame committed, waiting for the writer thread; under mutex_.
    std::optional<StateSnapshot> unsavedState_;
    std::uint64_t stateGeneration_ = 0; // under mutex_
    std::condition_variable saveWanted_;
    std::thread stateWriter_;
    std::mutex fileMutex_; // one write of the state file at a time; mutex_ is never taken under it
    std::uint64_t writtenGeneration_ = 0; // under fileMutex_
    std::string writtenBytes_;            // what the file holds; under fileMutex_
    std::mutex notifyMutex_;              // keeps count notifications in the order of the changes
};

} // namespace tesselix::devpipe
