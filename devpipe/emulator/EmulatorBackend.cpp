#include "devpipe/emulator/EmulatorBackend.h"

#include "core/base/FileIo.h"

#include <algorithm>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace tesselix::devpipe {

namespace {

constexpr int kMaxLatencyMicroseconds = 10'000'000;
// Far above any state file; a larger file is something else and is not read.
constexpr std::uintmax_t kMaxStateFileBytes = 16u << 20;

// How late a timed wait may wake even without slack (about 25 µs on an idle core of a
// virtual machine, less on a busy one). The answer thread sleeps until this long before an
// answer is due and waits out the rest awake, so that the keyboard answers after its
// latency and not a timer's error later. Awake without yielding: a yield hands the core to
// any busy process for a whole time slice, milliseconds, and that for every frame.
constexpr auto kTimerOvershoot = std::chrono::microseconds(30);

// The answer thread sleeps until an answer is due; the default slack of 50 µs that Linux
// adds to such a sleep would lengthen every frame by as much.
void ReduceTimerSlack() {
#if defined(__linux__)
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

} // namespace

CEmulatorBackend::CEmulatorBackend(Options options)
    : options_(std::move(options)),
      latencyMicroseconds_(std::clamp(options_.latencyMicroseconds, 0, kMaxLatencyMicroseconds)) {
    if (options_.randomFaults) {
        randomFaults_.emplace(*options_.randomFaults);
    }
}

CEmulatorBackend::~CEmulatorBackend() {
    Stop();
}

std::string CEmulatorBackend::Description() const {
    std::string description = "emulator:" + options_.stateFile.string();
    if (options_.randomFaults) {
        description += ", random faults on " + std::to_string(options_.randomFaults->ratePercent) +
                       "% of frames";
    }
    return description;
}

void CEmulatorBackend::DrawRandomFaultLocked() {
    if (!randomFaults_ || keyboard_.FaultPending()) {
        return;
    }
    const Fault fault = randomFaults_->Next();
    if (fault.kind != FaultKind::None) {
        keyboard_.InjectFault(fault);
    }
}

int CEmulatorBackend::Start(CBackendSink& sink) {
    const std::lock_guard lock(mutex_);
    if (running_) {
        return 1;
    }
    const int loaded = LoadOrCreateStateLocked();
    if (loaded != 1) {
        return loaded;
    }
    sink_ = &sink;
    attached_ = options_.startAttached;
    stopping_ = false;
    running_ = true;
    worker_ = std::thread([this] { RunAnswers(); });
    stateWriter_ = std::thread([this] { RunStateWriter(); });
    return 1;
}

void CEmulatorBackend::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    saveWanted_.notify_all();
    worker_.join();
    stateWriter_.join();
    const std::lock_guard notifyLock(notifyMutex_);
    StateSnapshot last;
    {
        const std::lock_guard lock(mutex_);
        last = SnapshotLocked();
        pending_.clear();
        running_ = false;
        sink_ = nullptr;
    }
    WriteState(last);
}

int CEmulatorBackend::DeviceCount() {
    const std::lock_guard lock(mutex_);
    return attached_ ? 1 : 0;
}

int CEmulatorBackend::Write(Channel channel, std::span<const std::uint8_t> report) {
    std::unique_lock lock(mutex_);
    if (!running_ || !attached_) {
        return DEVPIPE_ERROR_NO_DEVICE;
    }
    const int size = static_cast<int>(report.size());
    if (channel == Channel::Led) {
        keyboard_.SetLedStatus(report);
        return size;
    }
    if (channel != Channel::Control) {
        return size;
    }
    DrawRandomFaultLocked();
    const FrameOutcome outcome = keyboard_.HandleFrame(report);
    if (outcome.commit || outcome.unplug) {
        unsavedState_ = SnapshotLocked();
        saveWanted_.notify_one();
    }
    if (outcome.unplug) {
        attached_ = false;
        pending_.clear();
        if (randomFaults_ && randomFaults_->Plan().Includes(FaultKind::Unplug)) {
            replugAt_ = Clock::now() + std::chrono::milliseconds(randomFaults_->Plan().replugMs);
        }
        lock.unlock();
        wake_.notify_all();
        NotifyCount(0);
        return size;
    }
    if (!outcome.answer) {
        return size;
    }
    const auto delay = std::chrono::microseconds(latencyMicroseconds_) +
                       std::chrono::milliseconds(outcome.extraDelayMs);
    if (delay.count() == 0 && pending_.empty() && !answerInFlight_) {
        // Due now and nothing before it: hand it over from here, sparing the answer
        // thread's wake-up. The sink only queues, so this lock is safe to hold, and it
        // keeps the answer from reaching a sink that Stop has already let go.
        sink_->OnReport(Channel::Control, *outcome.answer);
        return size;
    }
    pending_.emplace(Clock::now() + delay, *outcome.answer);
    lock.unlock();
    wake_.notify_all();
    return size;
}

int CEmulatorBackend::SendFeature(Channel, std::span<const std::uint8_t> report) {
    const std::lock_guard lock(mutex_);
    if (!running_ || !attached_) {
        return DEVPIPE_ERROR_NO_DEVICE;
    }
    return static_cast<int>(report.size());
}

void CEmulatorBackend::RunStateWriter() {
    std::unique_lock lock(mutex_);
    for (;;) {
        saveWanted_.wait(lock, [this] { return stopping_ || unsavedState_.has_value(); });
        if (!unsavedState_) {
            return;
        }
        const StateSnapshot snapshot = std::move(*unsavedState_);
        unsavedState_.reset();
        lock.unlock();
        WriteState(snapshot);
        lock.lock();
    }
}

void CEmulatorBackend::RunAnswers() {
    ReduceTimerSlack();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (replugAt_ && Clock::now() >= *replugAt_) {
            replugAt_.reset();
            const bool plugged = !attached_;
            attached_ = true;
            if (plugged) {
                lock.unlock();
                NotifyCount(1);
                lock.lock();
            }
            continue;
        }
        if (pending_.empty()) {
            if (replugAt_) {
                wake_.wait_until(lock, *replugAt_);
            } else {
                wake_.wait(lock);
            }
            continue;
        }
        auto due = pending_.begin()->first;
        if (replugAt_ && *replugAt_ < due) {
            due = *replugAt_;
        }
        const auto now = Clock::now();
        if (now < due - kTimerOvershoot) {
            wake_.wait_until(lock, due - kTimerOvershoot);
            continue;
        }
        if (now < due) {
            // Closer to the due time than a timer wakes reliably: wait it out here, with
            // the lock free for the frames that come meanwhile.
            lock.unlock();
            while (Clock::now() < due) {
            }
            lock.lock();
            continue;
        }
        const Frame answer = pending_.begin()->second;
        pending_.erase(pending_.begin());
        CBackendSink* sink = sink_;
        answerInFlight_ = true;
        lock.unlock();
        sink->OnReportFromOwnThread(Channel::Control, answer);
        lock.lock();
        answerInFlight_ = false;
    }
}

void CEmulatorBackend::NotifyCount(int count) {
    const std::lock_guard notifyLock(notifyMutex_);
    CBackendSink* sink = nullptr;
    {
        const std::lock_guard lock(mutex_);
        sink = running_ ? sink_ : nullptr;
    }
    if (sink != nullptr) {
        sink->OnDeviceCountChanged(count);
    }
}

int CEmulatorBackend::SetAttached(bool attached) {
    std::optional<StateSnapshot> unplugged;
    {
        const std::lock_guard lock(mutex_);
        if (!running_) {
            return DEVPIPE_ERROR_NOT_INITIALISED;
        }
        if (attached_ == attached) {
            return 1;
        }
        attached_ = attached;
        if (!attached) {
            pending_.clear();
            unplugged = SnapshotLocked();
        }
    }
    if (unplugged) {
        WriteState(*unplugged);
    }
    NotifyCount(attached ? 1 : 0);
    return 1;
}

int CEmulatorBackend::SendNotice(std::uint16_t usage) {
    CBackendSink* sink = nullptr;
    {
        const std::lock_guard lock(mutex_);
        if (!running_ || !attached_) {
            return DEVPIPE_ERROR_NO_DEVICE;
        }
        if (usage == DEVPIPE_NOTICE_BANK_SWITCH) {
            keyboard_.SwitchBank();
        }
        sink = sink_;
    }
    const std::uint8_t report[DEVPIPE_CONSUMER_REPORT_SIZE] = {
        DEVPIPE_CONSUMER_REPORT_ID, static_cast<std::uint8_t>(usage & 0xFF),
        static_cast<std::uint8_t>(usage >> 8)};
    sink->OnReport(Channel::Consumer, report);
    return 1;
}

int CEmulatorBackend::SetLatency(int microseconds) {
    if (microseconds < 0 || microseconds > kMaxLatencyMicroseconds) {
        return DEVPIPE_ERROR_BAD_ARGUMENT;
    }
    const std::lock_guard lock(mutex_);
    latencyMicroseconds_ = microseconds;
    return 1;
}

void CEmulatorBackend::InjectFault(const Fault& fault) {
    const std::lock_guard lock(mutex_);
    keyboard_.InjectFault(fault);
}

std::vector<std::uint8_t> CEmulatorBackend::LedStatus() {
    const std::lock_guard lock(mutex_);
    const auto status = keyboard_.LedStatus();
    return {status.begin(), status.end()};
}

int CEmulatorBackend::FramesReceived() {
    const std::lock_guard lock(mutex_);
    return keyboard_.FramesReceived();
}

void CEmulatorBackend::ResetCounters() {
    const std::lock_guard lock(mutex_);
    keyboard_.ResetCounters();
}

bool CEmulatorBackend::ReadMemory(MemoryArea area, std::size_t offset,
                                  std::span<std::uint8_t> out) {
    const std::lock_guard lock(mutex_);
    return keyboard_.ReadMemory(area, offset, out);
}

bool CEmulatorBackend::WriteMemory(MemoryArea area, std::size_t offset,
                                   std::span<const std::uint8_t> data) {
    StateSnapshot written;
    {
        const std::lock_guard lock(mutex_);
        if (!keyboard_.WriteMemory(area, offset, data)) {
            return false;
        }
        written = SnapshotLocked();
    }
    WriteState(written);
    return true;
}

int CEmulatorBackend::ResetFactory() {
    StateSnapshot factory;
    {
        const std::lock_guard lock(mutex_);
        keyboard_.ResetFactory();
        factory = SnapshotLocked();
    }
    return WriteState(factory);
}

int CEmulatorBackend::Save() {
    StateSnapshot now;
    {
        const std::lock_guard lock(mutex_);
        now = SnapshotLocked();
    }
    return WriteState(now);
}

int CEmulatorBackend::LoadOrCreateStateLocked() {
    startProblem_.clear();
    const std::string file = options_.stateFile.string();
    // A link that another user could have planted is neither read nor written through.
    if (const std::string problem = WriteProblemOf(options_.stateFile); !problem.empty()) {
        startProblem_ = "the emulated keyboard's state file " + file + " is not used: " + problem;
        return DEVPIPE_ERROR_STATE_FILE;
    }
    const FileRead saved = ReadFileIfPresent(options_.stateFile, kMaxStateFileBytes);
    switch (saved.status) {
    case FileReadStatus::Missing:
        keyboard_.ResetFactory();
        startedFromFactory_ = true;
        if (const auto folder = options_.stateFile.parent_path();
            !folder.empty() && !CreatePrivateFolder(folder)) {
            startProblem_ = "cannot create the folder " + folder.string() +
                            " of the emulated keyboard's state file (a file or another "
                            "user's link is in the way, or it may not be written)";
            return DEVPIPE_ERROR_STATE_FILE;
        }
        if (WriteState(SnapshotLocked()) != 1) {
            startProblem_ = "cannot create the emulated keyboard's state file " + file;
            return DEVPIPE_ERROR_STATE_FILE;
        }
        return 1;
    case FileReadStatus::Read:
        if (keyboard_.LoadState(saved.bytes)) {
            startedFromFactory_ = false;
            const std::lock_guard fileLock(fileMutex_);
            writtenBytes_ = saved.bytes;
            return 1;
        }
        startProblem_ = file + " is not a state file of the emulated keyboard (or one of a newer "
                               "version); it was left as it is. Name a new file, or move this "
                               "one away to start a factory keyboard there";
        return DEVPIPE_ERROR_STATE_FILE;
    case FileReadStatus::TooLarge:
        startProblem_ = file + " is too large for a state file of the emulated keyboard; it was "
                               "left as it is";
        return DEVPIPE_ERROR_STATE_FILE;
    case FileReadStatus::Unreadable:
        break;
    }
    startProblem_ =
        "cannot read the emulated keyboard's state file " + file + "; it was left as it is";
    return DEVPIPE_ERROR_STATE_FILE;
}

CEmulatorBackend::StateSnapshot CEmulatorBackend::SnapshotLocked() {
    return {keyboard_.SaveState(), ++stateGeneration_};
}

int CEmulatorBackend::WriteState(const StateSnapshot& snapshot) {
    const std::lock_guard lock(fileMutex_);
    // An older snapshot never overwrites a newer one, and the same bytes are not written
    // twice (each write waits for the disk).
    if (snapshot.generation <= writtenGeneration_) {
        return 1;
    }
    if (snapshot.bytes != writtenBytes_ &&
        !WriteFileAtomically(options_.stateFile, snapshot.bytes)) {
        return DEVPIPE_ERROR_IO;
    }
    writtenGeneration_ = snapshot.generation;
    writtenBytes_ = snapshot.bytes;
    return 1;
}

std::filesystem::path CEmulatorBackend::KeyboardLockPath() {
    std::filesystem::path path = options_.stateFile;
    path += ".lock";
    return path;
}

void CEmulatorBackend::OnKeyboardLockTaken() {
    // Another program may have changed the keyboard since this one last wrote or read the
    // file: its memory is the file's from here on.
    // Read under the file's lock: a write of this process's own (the writer thread's) that
    // is under way would otherwise leave an older file to be read, and taken for another
    // program's.
    const std::lock_guard lock(mutex_);
    const std::lock_guard fileLock(fileMutex_);
    const FileRead saved = ReadFileIfPresent(options_.stateFile, kMaxStateFileBytes);
    if (saved.status != FileReadStatus::Read || saved.bytes == writtenBytes_ ||
        !keyboard_.LoadState(saved.bytes)) {
        return;
    }
    // What this process had not written yet is older than the file: never write it now.
    unsavedState_.reset();
    writtenGeneration_ = ++stateGeneration_;
    writtenBytes_ = saved.bytes;
}

void CEmulatorBackend::OnKeyboardLockReleasing() {
    StateSnapshot now;
    {
        const std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
        now = SnapshotLocked();
    }
    WriteState(now);
}

std::vector<KeyEvent> CEmulatorBackend::KeyOutput(int profile, int slot) {
    const std::lock_guard lock(mutex_);
    return keyboard_.KeyOutput(profile, slot);
}

bool CEmulatorBackend::StartedFromFactory() {
    const std::lock_guard lock(mutex_);
    return startedFromFactory_;
}

} // namespace tesselix::devpipe
