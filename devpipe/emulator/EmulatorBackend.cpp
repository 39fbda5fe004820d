#include "devpipe/emulator/EmulatorBackend.h"

#include "core/base/FileIo.h"

#include <algorithm>

namespace tesselix::devpipe {

namespace {

constexpr int kMaxLatencyMicroseconds = 10'000'000;
// Far above any state file; a larger file is something else and is not read.
constexpr std::uintmax_t kMaxStateFileBytes = 16u << 20;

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
    worker_.join();
    const std::lock_guard notifyLock(notifyMutex_);
    const std::lock_guard lock(mutex_);
    SaveLocked();
    pending_.clear();
    running_ = false;
    sink_ = nullptr;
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
    if (outcome.commit) {
        SaveLocked();
    }
    if (outcome.unplug) {
        attached_ = false;
        pending_.clear();
        SaveLocked();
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

void CEmulatorBackend::RunAnswers() {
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
        if (Clock::now() < due) {
            wake_.wait_until(lock, due);
            continue;
        }
        const Frame answer = pending_.begin()->second;
        pending_.erase(pending_.begin());
        CBackendSink* sink = sink_;
        lock.unlock();
        sink->OnReport(Channel::Control, answer);
        lock.lock();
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
            SaveLocked();
        }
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
    const std::lock_guard lock(mutex_);
    if (!keyboard_.WriteMemory(area, offset, data)) {
        return false;
    }
    SaveLocked();
    return true;
}

int CEmulatorBackend::ResetFactory() {
    const std::lock_guard lock(mutex_);
    keyboard_.ResetFactory();
    return SaveLocked();
}

int CEmulatorBackend::Save() {
    const std::lock_guard lock(mutex_);
    return SaveLocked();
}

int CEmulatorBackend::LoadOrCreateStateLocked() {
    startProblem_.clear();
    const std::string file = options_.stateFile.string();
    const FileRead saved = ReadFileIfPresent(options_.stateFile, kMaxStateFileBytes);
    switch (saved.status) {
    case FileReadStatus::Missing:
        keyboard_.ResetFactory();
        startedFromFactory_ = true;
        if (SaveLocked() != 1) {
            startProblem_ = "cannot create the emulated keyboard's state file " + file;
            return DEVPIPE_ERROR_STATE_FILE;
        }
        return 1;
    case FileReadStatus::Read:
        if (keyboard_.LoadState(saved.bytes)) {
            startedFromFactory_ = false;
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

int CEmulatorBackend::SaveLocked() {
    return WriteFileAtomically(options_.stateFile, keyboard_.SaveState()) ? 1 : DEVPIPE_ERROR_IO;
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
