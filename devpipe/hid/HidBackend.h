#pragma once

#include "devpipe/Backend.h"
#include "devpipe/hid/HidApi.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesselix::devpipe {

// Real keyboards through hidapi (HidApi.h). The first keyboard found is the one served; its
// control, consumer and LED collections are opened by usage page and usage (several may
// share one node). Each open node has a reader thread that sleeps until a report waits or
// the keyboard is closed (where the system offers nothing to wait on, it looks every
// 10 ms); a hot-plug thread rescans on every hidraw event of a libudev
// monitor (Linux) or every second (elsewhere, or without udev), and after any failed read
// or write, which is how an unplug shows. When the served keyboard is closed, its count
// drops to 0 before the next one (or the same one, opened again) is counted, so that the
// program hears that the keyboard it talked to went away.
class CHidBackend final : public CBackend {
public:
    CHidBackend();
    ~CHidBackend() override;

    int Start(CBackendSink& sink) override;
    void Stop() override;
    int DeviceCount() override;
    int Write(Channel channel, std::span<const std::uint8_t> report) override;
    int SendFeature(Channel channel, std::span<const std::uint8_t> report) override;
    int Kind() const override { return DEVPIPE_BACKEND_HID; }
    std::string Description() const override { return "hidapi"; }
    // "tesselix-keyboard-<physical device>.lock" in the user's runtime folder, so that every
    // program names one keyboard's lock alike whichever nodes it got at its latest plug;
    // empty while no keyboard is open.
    std::filesystem::path KeyboardLockPath() override;
    std::string KeyboardLockProblem() override;

private:
    struct Node {
        std::string path;
        std::vector<Channel> channels;
        hid::DevicePtr device;
        std::mutex io; // hidapi is not safe for two calls on one device at once
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::thread reader;
    };

    template <typename Operation> int WithNode(Channel channel, Operation operation);
    // Opens the first keyboard found when none is open; `announce`: tell the sink how the
    // count changed.
    void Rescan(bool announce = true);
    void OpenKeyboard(const std::string& identity,
                      const std::vector<std::pair<std::string, Channel>>& collections);
    void CloseKeyboard();
    // Runs without mutex_: Rescan joins readers while holding it.
    void ReadLoop(Node& node, int stopFd, CBackendSink* sink);
    // Takes every report waiting on the node; false when the node failed.
    bool ReadWaiting(Node& node, CBackendSink* sink);
    void MarkFailed(Node& node);
    void WatchLoop();
    void Wake();

    std::mutex mutex_;        // the open nodes, the count, the running state
    std::string lockProblem_; // under mutex_: why the last KeyboardLockPath found no place
    std::vector<std::unique_ptr<Node>> nodes_;
    std::array<Node*, kChannelCount> channelNodes_{};
    std::string keyboardIdentity_; // the open keyboard's physical device
    int count_ = 0;
    bool running_ = false;
    CBackendSink* sink_ = nullptr;
    // Readers of the open nodes wait on the read end; closing the write end ends them all.
    int readersStop_[2] = {-1, -1};

    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool wakeRequested_ = false; // under wakeMutex_
    bool stopping_ = false;      // under wakeMutex_
    int wakeFds_[2] = {-1, -1};  // wakes the hot-plug poll
    hid::MonitorPtr monitor_;    // opened before the first scan, so that no event is missed
    std::thread watcher_;
};

} // namespace tesselix::devpipe
