/*
 * Implements the HID functions over an in-memory table of nodes that a test fills, with one
 * process-wide state behind one mutex. Enumeration, opens and writes consult that table. A report
 * reaches each open handle through the handle's own queue and a signal on its eventfd, either at
 * once as the answer to a write or later from a timer thread. Unplugging only marks handles as
 * gone; their owner still has to close them, which takes them off the shared list.
 */
#include "tests/devpipe/ScriptedHidApi.h"

#include "devpipe/hid/HidApi.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace tesselix::devpipe::hid {

// An open handle of a scripted node: the reports handed to it and the eventfd that polls
// readable while they wait, as hidraw hands every report to every open descriptor.
struct Device {
    std::string path;
    int event = -1;
    std::deque<test::Bytes> readable;
    bool gone = false; // the node was unplugged
};

// Carries no detail of what changed: a signal says only that the set of nodes may differ, and
// Enumerate gives the new one.
struct Monitor {
    int event = -1;
};

} // namespace tesselix::devpipe::hid

namespace tesselix::devpipe::test {

namespace {

using Clock = std::chrono::steady_clock;

// Adds one to the eventfd's counter, which wakes whoever polls it. The result can be ignored: a
// non-blocking eventfd refuses the write when its counter is full, and then it is readable anyway.
void Signal(int event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(event, &one, sizeof one);
}

// Outlives an unplug with plugged set to false, so the counts and recorded writes stay available
// and carry on after a replug. Reset discards them.
struct NodeState {
    ScriptedNode script;
    bool plugged = false;
    int opens = 0;
    int reads = 0;
    int writes = 0; // attempted, failing ones included: they number the failures
    std::vector<Bytes> written;
};

// Names a path, not a handle, because the receivers are decided when the report falls due.
struct Pending {
    Clock::time_point due;
    std::string path;
    Bytes bytes;
};

// The public methods do not lock: the caller must already hold mutex, and since it is not
// recursive, locking inside them would deadlock. The destructor and RunTimer take it themselves.
class CState {
public:
    ~CState() {
        {
            // The lock must be released again before the join, as the timer thread needs it to see
            // the flag and leave its loop.
            const std::lock_guard lock(mutex);
            timerStopping = true;
        }
        timerWake.notify_all();
        if (timer.joinable()) {
            timer.join();
        }
    }

    // The node of `path` when it is plugged; null otherwise.
    NodeState* Plugged(const std::string& path) {
        const auto found = nodes.find(path);
        return found != nodes.end() && found->second.plugged ? &found->second : nullptr;
    }

    // Each handle gets its own copy, so one reader does not take a report away from another.
    void Deliver(const std::string& path, const Bytes& bytes) {
        for (hid::Device* device : devices) {
            if (device->path == path && !device->gone) {
                device->readable.push_back(bytes);
                Signal(device->event);
            }
        }
    }

    void Schedule(const std::string& path, Bytes bytes, std::chrono::milliseconds after) {
        pending.push_back({Clock::now() + after, path, std::move(bytes)});
        if (!timer.joinable()) {
            timer = std::thread([this] { RunTimer(); });
        }
        // Wakes the timer so that it looks for the earliest report again. If it sleeps towards one
        // due in 500 ms and this one is due in 20 ms, it would otherwise deliver this one late.
        timerWake.notify_all();
    }

    void Announce() {
        if (held) {
            // Changes under a hold collapse into one flag: three plugs while held give each
            // monitor one signal on release.
            changedWhileHeld = true;
            return;
        }
        for (hid::Monitor* monitor : monitors) {
            Signal(monitor->event);
        }
    }

    std::mutex mutex;
    std::map<std::string, NodeState> nodes;
    std::vector<std::string> order; // plugged nodes in the order the system lists them
    // Not owned. The closers remove a pointer here before they free the object, so under the mutex
    // every entry is valid.
    std::vector<hid::Device*> devices;
    std::vector<hid::Monitor*> monitors;
    std::vector<Pending> pending;
    bool held = false;
    bool changedWhileHeld = false;

private:
    // Holds the mutex except while waiting. After each wake it starts over, because reports may
    // have been added or cleared and the stop flag set in the meantime.
    void RunTimer() {
        std::unique_lock lock(mutex);
        while (!timerStopping) {
            if (pending.empty()) {
                timerWake.wait(lock);
                continue;
            }
            // Of equal due times min_element returns the first, which keeps the queueing order.
            const auto next = std::ranges::min_element(pending, {}, &Pending::due);
            if (const Clock::time_point due = next->due; Clock::now() < due) {
                timerWake.wait_until(lock, due); // a copy: the list may change meanwhile
                continue;
            }
            // Moved out first, since the erase invalidates next.
            const Pending due = std::move(*next);
            pending.erase(next);
            if (Plugged(due.path) != nullptr) {
                Deliver(due.path, due.bytes);
            }
        }
    }

    std::condition_variable timerWake;
    std::thread timer;
    bool timerStopping = false;
};

CState& State() {
    static CState state;
    return state;
}

// Runs read under the lock and returns its result by value, so the caller holds no reference into
// the table. Only a path with no entry yields none; an unplugged node still answers.
template <typename Value, typename Read>
Value ReadNode(const std::string& path, Value none, Read read) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    const auto found = state.nodes.find(path);
    return found != state.nodes.end() ? read(found->second) : none;
}

} // namespace

CScriptedHid& CScriptedHid::Get() {
    static CScriptedHid script;
    return script;
}

void CScriptedHid::Reset() {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    // The handles stay in the list because their owners still hold them; each closer removes its
    // own later.
    for (hid::Device* device : state.devices) {
        device->gone = true;
        Signal(device->event);
    }
    state.nodes.clear();
    state.order.clear();
    state.pending.clear();
    state.held = false;
    state.changedWhileHeld = false;
}

void CScriptedHid::Plug(ScriptedNode node) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    const std::string path = node.path;
    // An existing entry keeps its counts when the script is replaced. After three writes, a new
    // script that fails write 4 therefore fails the very next one.
    NodeState& entry = state.nodes[path];
    entry.script = std::move(node);
    entry.plugged = true;
    // A node replaced while plugged keeps its place in the listing; one that was unplugged goes to
    // the end.
    if (std::ranges::find(state.order, path) == state.order.end()) {
        state.order.push_back(path);
    }
    state.Announce();
}

void CScriptedHid::Unplug(const std::string& path) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    NodeState* node = state.Plugged(path);
    if (node == nullptr) {
        return;
    }
    node->plugged = false;
    std::erase(state.order, path);
    for (hid::Device* device : state.devices) {
        if (device->path == path) {
            // Final for this handle: plugging the path in again does not revive it, and the node
            // must be opened anew.
            device->gone = true;
            Signal(device->event);
        }
    }
    state.Announce();
}

void CScriptedHid::QueueReport(const std::string& path, Bytes bytes,
                               std::chrono::milliseconds after) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    state.Schedule(path, std::move(bytes), after);
}

void CScriptedHid::HoldHotPlug() {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    state.held = true;
}

void CScriptedHid::ReleaseHotPlug() {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    // Cleared before Announce, which would otherwise just set the flag again.
    state.held = false;
    if (state.changedWhileHeld) {
        state.changedWhileHeld = false;
        state.Announce();
    }
}

std::vector<Bytes> CScriptedHid::Writes(const std::string& path) const {
    return ReadNode(path, std::vector<Bytes>{}, [](const NodeState& node) { return node.written; });
}

int CScriptedHid::Opens(const std::string& path) const {
    return ReadNode(path, 0, [](const NodeState& node) { return node.opens; });
}

int CScriptedHid::Reads(const std::string& path) const {
    return ReadNode(path, 0, [](const NodeState& node) { return node.reads; });
}

// Handles of an unplugged node count too until they are closed.
int CScriptedHid::OpenHandles(const std::string& path) const {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    return static_cast<int>(std::ranges::count_if(
        state.devices, [&](const hid::Device* device) { return device->path == path; }));
}

} // namespace tesselix::devpipe::test

// ---- The functions of devpipe/hid/HidApi.h ----

namespace tesselix::devpipe::hid {

using test::CState;
using test::NodeState;
using test::State;

void DeviceCloser::operator()(Device* device) const {
    CState& state = State();
    {
        const std::lock_guard lock(state.mutex);
        // Must precede the close: once off the list, no delivery can signal a descriptor number
        // that the system may already have reused.
        std::erase(state.devices, device);
    }
    ::close(device->event);
    std::default_delete<Device>()(device);
}

void MonitorCloser::operator()(Monitor* monitor) const {
    CState& state = State();
    {
        const std::lock_guard lock(state.mutex);
        std::erase(state.monitors, monitor);
    }
    ::close(monitor->event);
    std::default_delete<Monitor>()(monitor);
}

int Init() {
    return 0;
}

void Exit() {}

// Both ids must match exactly; zero is no wildcard here. A node without collections is not listed
// at all.
std::vector<NodeInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    std::vector<NodeInfo> nodes;
    for (const std::string& path : state.order) {
        const test::ScriptedNode& node = state.nodes.at(path).script;
        if (node.vendorId != vendorId || node.productId != productId) {
            continue;
        }
        for (const test::ScriptedCollection& collection : node.collections) {
            nodes.push_back({node.path, node.physicalDevice, node.interfaceNumber, node.vendorId,
                             node.productId, collection.usagePage, collection.usage});
        }
    }
    return nodes;
}

// Counts only successful opens. The list keeps a plain pointer while the returned DevicePtr owns
// the device.
DevicePtr OpenPath(const std::string& path) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    NodeState* node = state.Plugged(path);
    if (node == nullptr || node->script.openError != 0) {
        return nullptr;
    }
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event < 0) {
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->path = path;
    device->event = event;
    state.devices.push_back(device.get());
    ++node->opens;
    return DevicePtr(device.release());
}

// Worked out from the node's present state, not remembered from a failed open; 0 means that the
// script does not refuse opens.
int OpenError(const std::string& path) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    const NodeState* node = state.Plugged(path);
    return node == nullptr ? ENOENT : node->script.openError;
}

int WaitHandle(const Device& device) {
    return device.event;
}

// Never waits: the backend reads only what its wait handle announced.
int Read(Device& device, std::span<std::uint8_t> buffer, int) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    if (NodeState* node = state.Plugged(device.path)) {
        ++node->reads;
    }
    // Checked before the queue, so reports still waiting at the unplug are not handed out.
    if (device.gone) {
        return -1;
    }
    if (device.readable.empty()) {
        return 0;
    }
    const test::Bytes report = std::move(device.readable.front());
    // The whole report leaves the queue even when cut: with a 64-byte buffer, the last 6 bytes of
    // a 70-byte report are lost.
    device.readable.pop_front();
    // As hidraw: a report longer than the buffer is cut to it.
    const std::size_t count = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), count, buffer.begin());
    return static_cast<int>(count);
}

int Write(Device& device, std::span<const std::uint8_t> report) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    NodeState* node = state.Plugged(device.path);
    if (device.gone || node == nullptr) {
        errno = ENODEV;
        return -1;
    }
    // Counted before the lookup, so failures use up numbers. If write 2 is set to fail, three
    // writes leave two recorded, the first and the third.
    ++node->writes;
    const auto failure = node->script.failingWrites.find(node->writes);
    if (failure != node->script.failingWrites.end()) {
        errno = failure->second;
        return -1;
    }
    test::Bytes written(report.begin(), report.end());
    node->written.push_back(written);
    if (node->script.answer) {
        // Runs with the mutex held, so the script's answer must not call CScriptedHid, which would
        // deadlock. The reply goes to all open handles of the path, not just the writer's.
        if (const std::optional<test::Bytes> answer = node->script.answer(written)) {
            state.Deliver(device.path, *answer);
        }
    }
    return static_cast<int>(report.size());
}

// Accepted whenever the node is there, but neither recorded nor counted: Writes does not show it
// and failingWrites does not affect it.
int SendFeatureReport(Device& device, std::span<const std::uint8_t> report) {
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    if (device.gone || state.Plugged(device.path) == nullptr) {
        errno = ENODEV;
        return -1;
    }
    return static_cast<int>(report.size());
}

MonitorPtr OpenMonitor() {
    const int event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (event < 0) {
        return nullptr;
    }
    auto monitor = std::make_unique<Monitor>();
    monitor->event = event;
    CState& state = State();
    const std::lock_guard lock(state.mutex);
    state.monitors.push_back(monitor.get());
    return MonitorPtr(monitor.release());
}

int MonitorHandle(const Monitor& monitor) {
    return monitor.event;
}

void DrainMonitor(Monitor& monitor) {
    std::uint64_t events = 0;
    // One read returns the counter and sets it to zero, so three signals are drained together.
    // With none pending it fails at once instead of blocking.
    [[maybe_unused]] const ssize_t read = ::read(monitor.event, &events, sizeof events);
}

} // namespace tesselix::devpipe::hid
