#pragma once

#include "devpipe/Channels.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tesselix::devpipe {

// Why a node of the keyboard could not be opened, for the program to tell the user.
struct OpenProblem {
    int problem = DEVPIPE_PROBLEM_NONE; // DEVPIPE_PROBLEM_*
    std::uint32_t tag = 0;              // channel of the node
    std::string node;                   // e.g. "/dev/hidraw3"
    int systemError = 0;                // errno
};

// What a backend reports. Calls may come from any of the backend's threads; apart from
// OnReportFromOwnThread they only queue work and never call back into the backend.
class CBackendSink {
public:
    virtual void OnReport(Channel channel, std::span<const std::uint8_t> report) = 0;
    // Like OnReport, from a thread of the backend's own that holds none of its locks: when
    // nothing of the channel waits or runs, its callbacks run at once on this thread (a
    // thread hand-over fewer per report), as if it were the channel's dispatch thread.
    virtual void OnReportFromOwnThread(Channel channel, std::span<const std::uint8_t> report) = 0;
    virtual void OnDeviceCountChanged(int count) = 0;
    virtual void OnOpenProblem(const OpenProblem& problem) = 0;

protected:
    ~CBackendSink() = default;
};

// A source of keyboards: real ones through hidapi or the emulated one. Every call returns
// a DEVPIPE_* result and never throws.
class CBackend {
public:
    virtual ~CBackend() = default;

    // Starts reporting to `sink` (which outlives the backend's run until Stop returns).
    virtual int Start(CBackendSink& sink) = 0;
    // After it returns the sink is not called again.
    virtual void Stop() = 0;

    virtual int DeviceCount() = 0;
    // An output report on the channel; returns its size, or a DEVPIPE_ERROR_*.
    virtual int Write(Channel channel, std::span<const std::uint8_t> report) = 0;
    // A feature report; returns its size, or a DEVPIPE_ERROR_*.
    virtual int SendFeature(Channel channel, std::span<const std::uint8_t> report) = 0;

    virtual int Kind() const = 0; // DEVPIPE_BACKEND_*
    virtual std::string Description() const = 0;
    // Why the latest Start failed, in an English sentence for the user; empty when it
    // did not or there is nothing to add to its result code.
    virtual std::string StartProblem() const { return {}; }

    // The file whose exclusive lock (flock) holds the keyboard against other programs (see
    // DevPipeAcquireKeyboard); empty when there is nothing to lock (no keyboard open).
    virtual std::filesystem::path KeyboardLockPath() { return {}; }
    // Why KeyboardLockPath is empty though a keyboard is open: there is no safe place for
    // the lock file; an English sentence that names the place. Empty otherwise.
    virtual std::string KeyboardLockProblem() { return {}; }
    // Just after the keyboard lock was taken, and just before it is let go.
    virtual void OnKeyboardLockTaken() {}
    virtual void OnKeyboardLockReleasing() {}
};

} // namespace tesselix::devpipe
