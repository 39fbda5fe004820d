#pragma once

#include "devpipe/Backend.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct hid_device_;

namespace tesselix::devpipe {

// Real keyboards through hidapi. The first keyboard found is the one served; its control,
// consumer and LED collections are opened by usage page and usage (several may share one
// node). Each open node has a reader thread; a hot-plug thread rescans on every hidraw
// event of a libudev monitor (Linux) or every second (elsewhere, or without udev), and
// after any failed read or write, which is how an unplug shows.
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

private:
    struct Node {
        std::string path;
        std::vector<Channel> channels;
        hid_device_* device = nullptr;
        std::mutex io; // hidapi is not safe for two calls on one device at once
        std::atomic<int> writersWaiting{0};
        std::atomic<bool> stop{false};
        std::atomic<bool> failed{false};
        std::thread reader;
    };

    template <typename Operation> int WithNode(Channel channel, Operation operation);
    void Rescan();
    void OpenKeyboard(const std::vector<std::pair<std::string, Channel>>& collections);
    void CloseKeyboard();
    // Runs without mutex_: Rescan joins readers while holding it.
    void ReadLoop(Node& node, CBackendSink* sink);
    void WatchLoop();
    void Wake();

    std::mutex mutex_; // the open nodes, the count, the running state
    std::vector<std::unique_ptr<Node>> nodes_;
    std::array<Node*, kChannelCount> channelNodes_{};
    int count_ = 0;
    bool running_ = false;
    CBackendSink* sink_ = nullptr;

    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    bool wakeRequested_ = false; // under wakeMutex_
    bool stopping_ = false;      // under wakeMutex_
    int wakeFds_[2] = {-1, -1};  // wakes the udev poll
    std::thread watcher_;
};

} // namespace tesselix::devpipe
