#include "devpipe/hid/HidBackend.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <hidapi.h>
#include <map>
#include <optional>

#if defined(__linux__)
#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace tesselix::devpipe {

namespace {

constexpr int kReadTimeoutMs = 10;
constexpr auto kRescanPeriod = std::chrono::seconds(1);
constexpr std::size_t kMaxReportSize = 65;

struct Collection {
    std::string path;
    std::string physicalDevice;
    Channel channel;
};

// The USB device a node belongs to, so that the interfaces of one keyboard are grouped.
std::string PhysicalDeviceOf(const std::string& path) {
#if defined(__linux__)
    std::error_code error;
    const std::filesystem::path hidDevice =
        std::filesystem::canonical(std::filesystem::path("/sys/class/hidraw") /
                                       std::filesystem::path(path).filename() / "device",
                                   error);
    if (!error) {
        // .../<usb device>/<usb interface>/<hid device>
        return hidDevice.parent_path().parent_path().string();
    }
#endif
    return path;
}

std::vector<Collection> EnumerateCollections() {
    std::vector<Collection> collections;
    hid_device_info* list = hid_enumerate(DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        const std::optional<Channel> channel = ChannelOfUsage(info->usage_page, info->usage);
        if (channel && info->path != nullptr) {
            collections.push_back({info->path, PhysicalDeviceOf(info->path), *channel});
        }
    }
    hid_free_enumeration(list);
    return collections;
}

// Why a node cannot be opened, found by trying it ourselves: hidapi keeps no errno.
OpenProblem ProbeNode(const std::string& path, Channel channel) {
    OpenProblem problem;
    problem.node = path;
    problem.tag = RowOf(channel).tag;
#if defined(__linux__)
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        problem.problem = DEVPIPE_PROBLEM_OPEN_FAILED;
        return problem;
    }
    problem.systemError = errno;
    problem.problem = (errno == EACCES || errno == EPERM) ? DEVPIPE_PROBLEM_ACCESS_DENIED
                                                          : DEVPIPE_PROBLEM_OPEN_FAILED;
#else
    problem.problem = DEVPIPE_PROBLEM_OPEN_FAILED;
#endif
    return problem;
}

} // namespace

CHidBackend::CHidBackend() = default;

CHidBackend::~CHidBackend() {
    Stop();
}

int CHidBackend::Start(CBackendSink& sink) {
    if (hid_init() != 0) {
        return DEVPIPE_ERROR_INTERNAL;
    }
    {
        const std::lock_guard lock(mutex_);
        sink_ = &sink;
        running_ = true;
    }
    {
        const std::lock_guard lock(wakeMutex_);
        stopping_ = false;
        wakeRequested_ = false;
    }
#if defined(__linux__)
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
#endif
    Rescan();
    watcher_ = std::thread([this] { WatchLoop(); });
    return 1;
}

void CHidBackend::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
    }
    {
        const std::lock_guard lock(wakeMutex_);
        stopping_ = true;
    }
    Wake();
    watcher_.join();
    {
        const std::lock_guard lock(mutex_);
        CloseKeyboard();
        count_ = 0;
        running_ = false;
        sink_ = nullptr;
    }
#if defined(__linux__)
    for (int& fd : wakeFds_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
#endif
    hid_exit();
}

int CHidBackend::DeviceCount() {
    const std::lock_guard lock(mutex_);
    return count_;
}

template <typename Operation> int CHidBackend::WithNode(Channel channel, Operation operation) {
    const std::lock_guard lock(mutex_);
    Node* node = channelNodes_[static_cast<int>(channel)];
    if (node == nullptr || node->failed) {
        return DEVPIPE_ERROR_NO_DEVICE;
    }
    int result = 0;
    ++node->writersWaiting;
    {
        const std::lock_guard io(node->io);
        result = operation(node->device);
    }
    --node->writersWaiting;
    if (result < 0) {
        // A failed write is how an unplug during a transfer shows: rescan at once.
        node->failed = true;
        Wake();
        return DEVPIPE_ERROR_IO;
    }
    return result;
}

int CHidBackend::Write(Channel channel, std::span<const std::uint8_t> report) {
    return WithNode(channel, [&](hid_device* device) {
        return hid_write(device, report.data(), report.size());
    });
}

int CHidBackend::SendFeature(Channel channel, std::span<const std::uint8_t> report) {
    return WithNode(channel, [&](hid_device* device) {
        return hid_send_feature_report(device, report.data(), report.size());
    });
}

void CHidBackend::Rescan() {
    const std::vector<Collection> collections = EnumerateCollections();
    // A keyboard is a physical device with a control collection.
    std::vector<std::string> keyboards;
    for (const Collection& collection : collections) {
        if (collection.channel == Channel::Control &&
            std::ranges::find(keyboards, collection.physicalDevice) == keyboards.end()) {
            keyboards.push_back(collection.physicalDevice);
        }
    }

    int count = 0;
    CBackendSink* sink = nullptr;
    bool changed = false;
    {
        const std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
        Node* control = channelNodes_[static_cast<int>(Channel::Control)];
        const bool controlPresent =
            control != nullptr && !control->failed &&
            std::ranges::any_of(collections, [&](const Collection& collection) {
                return collection.path == control->path;
            });
        const bool anyFailed = std::ranges::any_of(
            nodes_, [](const std::unique_ptr<Node>& node) { return node->failed.load(); });
        if (!controlPresent || anyFailed) {
            CloseKeyboard();
        }
        if (nodes_.empty() && !keyboards.empty()) {
            std::vector<std::pair<std::string, Channel>> first;
            for (const Collection& collection : collections) {
                if (collection.physicalDevice == keyboards.front()) {
                    first.emplace_back(collection.path, collection.channel);
                }
            }
            OpenKeyboard(first);
        }
        const bool usable = channelNodes_[static_cast<int>(Channel::Control)] != nullptr;
        count = usable ? static_cast<int>(keyboards.size()) : 0;
        changed = count != count_;
        count_ = count;
        sink = sink_;
    }
    if (changed && sink != nullptr) {
        sink->OnDeviceCountChanged(count);
    }
}

void CHidBackend::OpenKeyboard(const std::vector<std::pair<std::string, Channel>>& collections) {
    std::map<std::string, std::vector<Channel>> channelsByPath;
    for (const auto& [path, channel] : collections) {
        auto& channels = channelsByPath[path];
        if (std::ranges::find(channels, channel) == channels.end()) {
            channels.push_back(channel);
        }
    }
    // When several nodes fail, the one the program can least do without is reported: the
    // control node before the consumer node before the LED node.
    std::optional<std::pair<Channel, OpenProblem>> problem;
    for (auto& [path, channels] : channelsByPath) {
        hid_device* device = hid_open_path(path.c_str());
        if (device == nullptr) {
            const Channel channel = *std::ranges::min_element(channels);
            if (!problem || channel < problem->first) {
                problem.emplace(channel, ProbeNode(path, channel));
            }
            continue;
        }
        auto node = std::make_unique<Node>();
        node->path = path;
        node->channels = channels;
        node->device = device;
        for (Channel channel : channels) {
            channelNodes_[static_cast<int>(channel)] = node.get();
        }
        Node& opened = *node;
        nodes_.push_back(std::move(node));
        opened.reader = std::thread([this, &opened, sink = sink_] { ReadLoop(opened, sink); });
    }
    if (sink_ != nullptr && !channelsByPath.empty()) {
        sink_->OnOpenProblem(problem ? problem->second : OpenProblem{});
    }
}

void CHidBackend::CloseKeyboard() {
    for (const auto& node : nodes_) {
        node->stop = true;
    }
    for (const auto& node : nodes_) {
        if (node->reader.joinable()) {
            node->reader.join();
        }
        const std::lock_guard io(node->io);
        hid_close(node->device);
        node->device = nullptr;
    }
    nodes_.clear();
    channelNodes_.fill(nullptr);
}

void CHidBackend::ReadLoop(Node& node, CBackendSink* sink) {
    std::uint8_t buffer[kMaxReportSize];
    while (!node.stop) {
        int read = 0;
        {
            const std::lock_guard io(node.io);
            read = hid_read_timeout(node.device, buffer, sizeof buffer, kReadTimeoutMs);
        }
        if (read < 0) {
            node.failed = true;
            Wake();
            return;
        }
        if (read > 0 && sink != nullptr) {
            const std::span<const std::uint8_t> report(buffer, static_cast<std::size_t>(read));
            if (const auto channel = ChannelOfReport(node.channels, buffer[0])) {
                sink->OnReport(*channel, report);
            }
        }
        // Let a waiting writer take the device before the next read.
        while (node.writersWaiting > 0 && !node.stop) {
            std::this_thread::yield();
        }
    }
}

void CHidBackend::Wake() {
    {
        const std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wakeCondition_.notify_all();
#if defined(__linux__)
    if (wakeFds_[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &byte, 1);
    }
#endif
}

void CHidBackend::WatchLoop() {
#if defined(__linux__)
    // Without a running udev daemon no events would ever come: poll instead.
    const bool udevRunning = ::access("/run/udev/control", F_OK) == 0;
    udev* context = udevRunning ? udev_new() : nullptr;
    udev_monitor* monitor =
        context != nullptr ? udev_monitor_new_from_netlink(context, "udev") : nullptr;
    if (monitor != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
         udev_monitor_enable_receiving(monitor) < 0)) {
        udev_monitor_unref(monitor);
        monitor = nullptr;
    }
    if (monitor != nullptr && wakeFds_[0] >= 0) {
        for (;;) {
            pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno != EINTR) {
                break;
            }
            char drain[16];
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
            while ((fds[0].revents & POLLIN) != 0) {
                udev_device* event = udev_monitor_receive_device(monitor);
                if (event == nullptr) {
                    break;
                }
                udev_device_unref(event);
            }
            {
                std::lock_guard lock(wakeMutex_);
                if (stopping_) {
                    break;
                }
                wakeRequested_ = false;
            }
            Rescan();
        }
        udev_monitor_unref(monitor);
        udev_unref(context);
        return;
    }
    if (monitor != nullptr) {
        udev_monitor_unref(monitor);
    }
    if (context != nullptr) {
        udev_unref(context);
    }
#endif
    // Without a udev monitor: rescan every second, and at once when woken.
    for (;;) {
        {
            std::unique_lock lock(wakeMutex_);
            wakeCondition_.wait_for(lock, kRescanPeriod,
                                    [this] { return stopping_ || wakeRequested_; });
            if (stopping_) {
                return;
            }
            wakeRequested_ = false;
        }
        Rescan();
    }
}

} // namespace tesselix::devpipe
