/*
 * Serves the first keyboard found: its nodes are kept open, their input reports go to a sink, and
 * output and feature reports are written to them. Once started, the watcher thread runs Rescan,
 * which opens and closes nodes, while each open node has a reader thread. A reader or writer that
 * meets a failure only flags the node and wakes the watcher, whose Rescan then closes the keyboard
 * and opens it again. When locks nest, mutex_ is taken first, then a node's io or wakeMutex_.
 */
#include "devpipe/hid/HidBackend.h"

#include "core/base/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

#if defined(__linux__)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#else
#include <unistd.h>
#endif

namespace tesselix::devpipe {

namespace {

constexpr auto kRescanPeriod = std::chrono::seconds(1);
// Only where the system offers no descriptor to wait on.
constexpr auto kReadPollPeriod = std::chrono::milliseconds(10);
constexpr std::size_t kMaxReportSize = 65;

struct Collection {
    std::string path;
    std::string physicalDevice;
    Channel channel;
};

std::vector<Collection> EnumerateCollections() {
    std::vector<Collection> collections;
    for (const hid::NodeInfo& info : hid::Enumerate(DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID)) {
        const std::optional<Channel> channel = ChannelOfUsage(info.usagePage, info.usage);
        if (channel && !info.path.empty()) {
            collections.push_back({info.path, info.physicalDevice, *channel});
        }
    }
    return collections;
}

#if defined(__linux__)
// Empties a non-blocking descriptor that only signals (a wake-up pipe, a node's readiness).
void Drain(int fd) {
    std::uint8_t scratch[kMaxReportSize];
    while (::read(fd, scratch, sizeof scratch) > 0) {
    }
}
#endif

// Why a node cannot be opened.
OpenProblem ProbeNode(const std::string& path, Channel channel) {
    OpenProblem problem;
    problem.node = path;
    problem.tag = RowOf(channel).tag;
    // OpenError tries the open once more, and it may succeed by now: systemError is then 0 and the
    // problem goes out as DEVPIPE_PROBLEM_OPEN_FAILED.
    problem.systemError = hid::OpenError(path);
    problem.problem = (problem.systemError == EACCES || problem.systemError == EPERM)
                          ? DEVPIPE_PROBLEM_ACCESS_DENIED
                          : DEVPIPE_PROBLEM_OPEN_FAILED;
    return problem;
}

// The lock file of the keyboard of that physical device (NodeInfo::physicalDevice).
std::string KeyboardLockName(std::string_view identity) {
    // Within a file name's limit; two identities cut to one name share a lock, which only
    // makes them wait for each other.
    constexpr std::size_t kMaxIdentity = 200;
    // Separators and anything unusual made plain; runs of them become one '-'.
    std::string name = "tesselix-keyboard-";
    for (const char c : identity.substr(0, kMaxIdentity)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        // An odd character is dropped when the name already ends in '-', which it does at the
        // start; a '-' of the identity itself is kept. So "/a::b--c" gives
        // "tesselix-keyboard-a-b--c.lock": the '/' and the second ':' vanish, the first ':'
        // becomes '-'.
        if (!(name.back() == '-' && !plain)) {
            name.push_back(plain ? c : '-');
        }
    }
    return name + ".lock";
}

} // namespace

CHidBackend::CHidBackend() = default;

CHidBackend::~CHidBackend() {
    Stop();
}

int CHidBackend::Start(CBackendSink& sink) {
    if (hid::Init() != 0) {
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
    // Made before the first Rescan, because a reader started there may fail at once and write to
    // this pipe through Wake. Without the pipe, WatchLoop uses its timed loop.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
#endif
    monitor_ = hid::OpenMonitor();
    // The count at start is what DeviceCount answers: no standing read exists yet to hear
    // it as a change, and one registered later must not hear it as one.
    Rescan(false);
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
    // mutex_ must not be held here: the watcher may be inside Rescan and need it to finish. After
    // the join nothing polls the monitor, so it can go.
    watcher_.join();
    monitor_.reset();
    {
        const std::lock_guard lock(mutex_);
        // Ends the readers and empties channelNodes_. With that, neither a reader nor WithNode can
        // reach MarkFailed any more, so no late Wake writes to the pipe closed below.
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
    hid::Exit();
}

int CHidBackend::DeviceCount() {
    const std::lock_guard lock(mutex_);
    return count_;
}

std::filesystem::path CHidBackend::KeyboardLockPath() {
    std::string identity;
    {
        const std::lock_guard lock(mutex_);
        if (channelNodes_[static_cast<int>(Channel::Control)] == nullptr) {
            return {};
        }
        // Copied so that the folder checks below, which touch the file system, run without mutex_
        // and hold up neither Rescan nor a write.
        identity = keyboardIdentity_;
    }
    const std::string name = KeyboardLockName(identity);
    std::filesystem::path folder;
    std::error_code notThere;
    // The runtime folder is used only if it is an absolute path to an existing folder that is not
    // judged unsafe. Otherwise the lock goes below the temporary folder: with /tmp and user id
    // 1000, into /tmp/tesselix-1000.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' &&
        std::filesystem::is_directory(runtime, notThere) && !IsFolderUnsafeForThisUser(runtime)) {
        folder = runtime;
    } else {
        std::error_code error;
        folder = std::filesystem::temp_directory_path(error) /
                 ("tesselix-" + std::to_string(::getuid()));
        std::string problem =
            error ? "there is no temporary folder for it" : CreateFolderOfThisUserAlone(folder);
        if (!problem.empty()) {
            const std::lock_guard lock(mutex_);
            lockProblem_ = std::move(problem);
            return {};
        }
    }
    return folder / name;
}

std::string CHidBackend::KeyboardLockProblem() {
    const std::lock_guard lock(mutex_);
    return std::exchange(lockProblem_, {});
}

// Runs one hidapi call on the channel's node. Holding mutex_ throughout keeps the node alive,
// since CloseKeyboard runs under it too, and the io lock keeps the node's reader out of hidapi
// meanwhile. A result of 0 or more is returned unchanged.
template <typename Operation> int CHidBackend::WithNode(Channel channel, Operation operation) {
    const std::lock_guard lock(mutex_);
    Node* node = channelNodes_[static_cast<int>(channel)];
    if (node == nullptr || node->failed) {
        return DEVPIPE_ERROR_NO_DEVICE;
    }
    int result = 0;
    {
        const std::lock_guard io(node->io);
        result = operation(*node->device);
    }
    if (result < 0) {
        // A failed write is how an unplug during a transfer shows: rescan at once.
        MarkFailed(*node);
        return DEVPIPE_ERROR_IO;
    }
    return result;
}

int CHidBackend::Write(Channel channel, std::span<const std::uint8_t> report) {
    return WithNode(channel, [&](hid::Device& device) { return hid::Write(device, report); });
}

int CHidBackend::SendFeature(Channel channel, std::span<const std::uint8_t> report) {
    return WithNode(channel,
                    [&](hid::Device& device) { return hid::SendFeatureReport(device, report); });
}

// Brings the open nodes and count_ in line with what is plugged in. A healthy open keyboard stays,
// even if another now comes first in the list. If the served one of two is unplugged and the other
// opens, count_ goes from 2 to 0 to 1 and counts holds {0, 1}; plugging in a second gives just
// {2}.
void CHidBackend::Rescan(bool announce) {
    const std::vector<Collection> collections = EnumerateCollections();
    // A keyboard is a physical device with a control collection.
    std::vector<std::string> keyboards;
    for (const Collection& collection : collections) {
        if (collection.channel == Channel::Control &&
            std::ranges::find(keyboards, collection.physicalDevice) == keyboards.end()) {
            keyboards.push_back(collection.physicalDevice);
        }
    }

    std::vector<int> counts; // every change, in order
    CBackendSink* sink = nullptr;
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
        // Also entered when nothing is open, where closing has no effect, and when the control
        // node alone could not be opened: the other nodes are then closed and the whole keyboard
        // is tried again at each rescan.
        if (!controlPresent || anyFailed) {
            CloseKeyboard();
            // The keyboard the program talked to is gone, even if it is opened again at
            // once: what the program knows of it may no longer hold.
            if (count_ != 0) {
                count_ = 0;
                counts.push_back(0);
            }
        }
        if (nodes_.empty() && !keyboards.empty()) {
            std::vector<std::pair<std::string, Channel>> first;
            for (const Collection& collection : collections) {
                if (collection.physicalDevice == keyboards.front()) {
                    first.emplace_back(collection.path, collection.channel);
                }
            }
            OpenKeyboard(keyboards.front(), first);
        }
        const bool usable = channelNodes_[static_cast<int>(Channel::Control)] != nullptr;
        const int count = usable ? static_cast<int>(keyboards.size()) : 0;
        if (count != count_) {
            count_ = count;
            counts.push_back(count);
        }
        sink = sink_;
    }
    // mutex_ is released by now, so the sink may call DeviceCount or Write from the callback. It
    // runs on the watcher thread, so it must not call Stop, which joins that thread.
    if (sink != nullptr && announce) {
        for (const int count : counts) {
            sink->OnDeviceCountChanged(count);
        }
    }
}

// Needs mutex_ held and nodes_ empty. Rows are grouped by path so that a node shared by several
// channels is opened once and gets one reader. A node that fails to open is skipped and the others
// still serve. OnOpenProblem is called under mutex_, so the sink must not call back into a method
// that takes it.
void CHidBackend::OpenKeyboard(const std::string& identity,
                               const std::vector<std::pair<std::string, Channel>>& collections) {
    keyboardIdentity_ = identity;
    std::map<std::string, std::vector<Channel>> channelsByPath;
    for (const auto& [path, channel] : collections) {
        auto& channels = channelsByPath[path];
        if (std::ranges::find(channels, channel) == channels.end()) {
            channels.push_back(channel);
        }
    }
#if defined(__linux__)
    if (::pipe2(readersStop_, O_CLOEXEC | O_NONBLOCK) != 0) {
        readersStop_[0] = readersStop_[1] = -1;
    }
#endif
    // When several nodes fail, the one the program can least do without is reported: the
    // control node before the consumer node before the LED node.
    std::optional<std::pair<Channel, OpenProblem>> problem;
    for (auto& [path, channels] : channelsByPath) {
        hid::DevicePtr device = hid::OpenPath(path);
        if (!device) {
            const Channel channel = *std::ranges::min_element(channels);
            if (!problem || channel < problem->first) {
                problem.emplace(channel, ProbeNode(path, channel));
            }
            continue;
        }
        auto node = std::make_unique<Node>();
        node->path = path;
        node->channels = channels;
        node->device = std::move(device);
        for (Channel channel : channels) {
            // The raw pointer stays valid while nodes_ grows: the vector moves the unique_ptr, not
            // the Node.
            channelNodes_[static_cast<int>(channel)] = node.get();
        }
        Node& opened = *node;
        nodes_.push_back(std::move(node));
        opened.reader = std::thread([this, &opened, stopFd = readersStop_[0], sink = sink_] {
            ReadLoop(opened, stopFd, sink);
        });
    }
    if (sink_ != nullptr && !channelsByPath.empty()) {
        sink_->OnOpenProblem(problem ? problem->second : OpenProblem{});
    }
}

// Needs mutex_ held and must not run on a reader, since it joins them. All readers are signalled
// before the first join, so they wind down side by side. A device is closed only after its reader
// has returned, and the read end only after all have, so no reader polls a closed descriptor.
void CHidBackend::CloseKeyboard() {
    for (const auto& node : nodes_) {
        node->stop = true;
    }
#if defined(__linux__)
    // Every reader waiting on the read end wakes with it hung up.
    if (readersStop_[1] >= 0) {
        ::close(readersStop_[1]);
        readersStop_[1] = -1;
    }
#endif
    for (const auto& node : nodes_) {
        if (node->reader.joinable()) {
            node->reader.join();
        }
        const std::lock_guard io(node->io);
        node->device.reset();
    }
#if defined(__linux__)
    if (readersStop_[0] >= 0) {
        ::close(readersStop_[0]);
        readersStop_[0] = -1;
    }
#endif
    nodes_.clear();
    channelNodes_.fill(nullptr);
    keyboardIdentity_.clear();
}

// Closes nothing itself, since the caller may be the node's own reader, which cannot join itself.
// The flag is set before Wake so that the rescan it causes sees it.
void CHidBackend::MarkFailed(Node& node) {
    node.failed = true;
    Wake();
}

bool CHidBackend::ReadWaiting(Node& node, CBackendSink* sink) {
    std::uint8_t buffer[kMaxReportSize];
    while (!node.stop) {
        int read = 0;
        {
            const std::lock_guard io(node.io);
            read = hid::Read(*node.device, buffer, 0);
        }
        if (read < 0) {
            MarkFailed(node);
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (sink != nullptr) {
            const std::span<const std::uint8_t> report(
                buffer, std::min(static_cast<std::size_t>(read), sizeof buffer));
            // A report whose id belongs to none of the node's channels is dropped.
            if (const auto channel = ChannelOfReport(node.channels, buffer[0])) {
                // Called without the io lock, so writes can go on. CloseKeyboard may be joining
                // this thread with mutex_ held, so OnReport must not wait for mutex_. The span
                // points into this stack buffer and is valid only during the call.
                sink->OnReport(*channel, report);
            }
        }
    }
    return true;
}

void CHidBackend::ReadLoop(Node& node, int stopFd, CBackendSink* sink) {
#if defined(__linux__)
    const int waitFd = hid::WaitHandle(*node.device);
    if (waitFd >= 0 && stopFd >= 0) {
        for (;;) {
            pollfd fds[2] = {{waitFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                MarkFailed(node);
                return;
            }
            // Looked at before the device's flags, so that a requested close is not taken for a
            // failure. The closed write end shows as POLLHUP, which poll reports unasked.
            if (fds[1].revents != 0) {
                return;
            }
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                MarkFailed(node);
                return;
            }
            // The readiness goes first: a report that arrives after it wakes the next poll.
            Drain(waitFd);
            if (!ReadWaiting(node, sink)) {
                return;
            }
        }
    }
#else
    (void)stopFd;
#endif
    while (!node.stop) {
        if (!ReadWaiting(node, sink)) {
            return;
        }
        std::this_thread::sleep_for(kReadPollPeriod);
    }
}

// Signals in two ways because WatchLoop may be in either of its loops: the flag and condition
// reach the timed one, the byte reaches the poll.
void CHidBackend::Wake() {
    {
        const std::lock_guard lock(wakeMutex_);
        wakeRequested_ = true;
    }
    wakeCondition_.notify_all();
#if defined(__linux__)
    if (wakeFds_[1] >= 0) {
        const char byte = 1;
        // A full pipe refuses the byte, which does no harm: it is readable already.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds_[1], &byte, 1);
    }
#endif
}

void CHidBackend::WatchLoop() {
#if defined(__linux__)
    if (monitor_ && wakeFds_[0] >= 0) {
        for (;;) {
            pollfd fds[2] = {{hid::MonitorHandle(*monitor_), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break; // rescan periodically instead
            }
            // Emptied before stopping_ is read. The other way round, the byte of a Stop falling
            // between the two steps would be swallowed and the next poll could sleep on.
            Drain(wakeFds_[0]);
            if ((fds[0].revents & POLLIN) != 0) {
                hid::DrainMonitor(*monitor_);
            }
            {
                const std::lock_guard lock(wakeMutex_);
                if (stopping_) {
                    return;
                }
                wakeRequested_ = false;
            }
            Rescan();
        }
    }
#endif
    // Without hot-plug events: rescan every second, and at once when woken.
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
