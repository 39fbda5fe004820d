// The emulated keyboard behind the kernel: makes the keyboard's three HID interfaces through
// /dev/uhid (the boot keyboard, the control collection, the consumer and LED collections) and
// answers what the computer writes to them through the emulator's own keyboard (memory in a
// state file, notices, faults), so that the library's hidapi backend talks to it through
// hidraw nodes, hidapi and udev as to a real keyboard.
//
//   tesselix-uhid-keyboard STATE_FILE CONTROL_FOLDER [--descriptor=mixed]
//
// CONTROL_FOLDER gets two FIFOs: write one command line into "in", read its one answer line
// from "out" ("ok" or "error ..."); an unplug or plug is done when it is answered. Commands:
// unplug, plug, save (the memory into the state file now), unplug-after N (leave on the control
// frame after the next N), latency MICROSECONDS (of every answer), notice USAGE (hex). Every plug
// after the first makes the interfaces in another order, so that they get other hidraw nodes, as a
// keyboard plugged in again does.
// --descriptor=mixed makes one node only, whose control collection also carries key-array
// input fields: a node the access rule must refuse.

#include "devpipe/emulator/EmulatorBackend.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/uhid.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace tesselix::devpipe;
using Bytes = std::vector<std::uint8_t>;

// The keyboard's own boot keyboard interface: modifiers, LEDs and a six-key array.
const Bytes kBootKeyboardDescriptor = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01, 0x95, 0x06,
    0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00, 0xC0};

// Vendor page 0xFF1C usage 0x92, report 4: 63 bytes in and out after the id.
#define TESSELIX_CONTROL_FIELDS                                                                    \
    0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, DEVPIPE_FRAME_REPORT_ID, 0x15, 0x00, 0x26,     \
        0xFF, 0x00, 0x75, 0x08, 0x95, DEVPIPE_FRAME_SIZE - 1, 0x09, 0x01, 0x81, 0x02, 0x09, 0x02,  \
        0x91, 0x02
const Bytes kControlDescriptor = {TESSELIX_CONTROL_FIELDS, 0xC0};
// The same collection with a six-key array of keyboard usages among its inputs.
const Bytes kMixedControlDescriptor = {TESSELIX_CONTROL_FIELDS,
                                       0x05,
                                       0x07,
                                       0x19,
                                       0x00,
                                       0x29,
                                       0x65,
                                       0x15,
                                       0x00,
                                       0x25,
                                       0x65,
                                       0x75,
                                       0x08,
                                       0x95,
                                       0x06,
                                       0x81,
                                       0x00,
                                       0xC0};
#undef TESSELIX_CONTROL_FIELDS

// Consumer collection (report 3: a 16-bit notice) and LED collection (report 5: one byte).
const Bytes kNoticesDescriptor = {0x05,
                                  0x0C,
                                  0x09,
                                  0x01,
                                  0xA1,
                                  0x01,
                                  0x85,
                                  DEVPIPE_CONSUMER_REPORT_ID,
                                  0x15,
                                  0x00,
                                  0x26,
                                  0xFF,
                                  0x00,
                                  0x75,
                                  0x08,
                                  0x95,
                                  DEVPIPE_CONSUMER_REPORT_SIZE - 1,
                                  0x09,
                                  0x00,
                                  0x81,
                                  0x02,
                                  0xC0,
                                  0x05,
                                  0x08,
                                  0x09,
                                  0x89,
                                  0xA1,
                                  0x01,
                                  0x85,
                                  DEVPIPE_LED_REPORT_ID,
                                  0x15,
                                  0x00,
                                  0x26,
                                  0xFF,
                                  0x00,
                                  0x75,
                                  0x08,
                                  0x95,
                                  DEVPIPE_LED_REPORT_SIZE - 1,
                                  0x09,
                                  0x00,
                                  0x91,
                                  0x02,
                                  0xC0};

enum Interface : int { Boot = 0, Control = 1, Notices = 2 };
constexpr int kInterfaces = 3;

bool SendEvent(int fd, const uhid_event& event) {
    return ::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

// Whether the kernel has made the hidraw node of the HID device at that physical location.
bool HasNode(const std::string& phys) {
    std::error_code error;
    for (const auto& node : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
        std::ifstream uevent(node.path() / "device" / "uevent");
        for (std::string line; std::getline(uevent, line);) {
            if (line == "HID_PHYS=" + phys) {
                return true;
            }
        }
    }
    return false;
}

// Waits up to 5 s for the node of a new device, serving the device's events meanwhile
// (none but its start come before the node).
bool WaitForNode(int fd, const std::string& phys) {
    for (int waits = 0; waits < 250; ++waits) {
        uhid_event event{};
        while (::read(fd, &event, sizeof event) > 0) {
        }
        if (HasNode(phys)) {
            return true;
        }
        ::usleep(20000);
    }
    return false;
}

void CopyText(std::uint8_t* target, std::size_t capacity, const std::string& text) {
    std::strncpy(reinterpret_cast<char*>(target), text.c_str(), capacity - 1);
}

class CUhidKeyboard final : public CBackendSink {
public:
    CUhidKeyboard(std::string phys, bool mixed) : phys_(std::move(phys)), mixed_(mixed) {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    // The interfaces appear; false when /dev/uhid refused one.
    bool Create() {
        const std::lock_guard lock(mutex_);
        static constexpr std::array<std::array<Interface, kInterfaces>, 2> kOrders = {{
            {Boot, Control, Notices},
            {Control, Notices, Boot},
        }};
        const auto& order = kOrders[plugs_++ % 2];
        for (const Interface interface : order) {
            if (mixed_ && interface != Control) {
                continue;
            }
            const Bytes& descriptor = interface == Boot      ? kBootKeyboardDescriptor
                                      : interface == Notices ? kNoticesDescriptor
                                      : mixed_               ? kMixedControlDescriptor
                                                             : kControlDescriptor;
            const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) {
                std::perror("tesselix-uhid-keyboard: /dev/uhid");
                return false;
            }
            uhid_event event{};
            event.type = UHID_CREATE2;
            CopyText(event.u.create2.name, sizeof event.u.create2.name, "Tesselix uhid keyboard");
            const std::string phys = phys_ + "/input" + std::to_string(interface);
            CopyText(event.u.create2.phys, sizeof event.u.create2.phys, phys);
            event.u.create2.rd_size = static_cast<std::uint16_t>(descriptor.size());
            event.u.create2.bus = 0x03; // USB
            event.u.create2.vendor = DEVPIPE_VENDOR_ID;
            event.u.create2.product = DEVPIPE_PRODUCT_ID;
            std::memcpy(event.u.create2.rd_data, descriptor.data(), descriptor.size());
            if (!SendEvent(fd, event)) {
                std::perror("tesselix-uhid-keyboard: create");
                ::close(fd);
                return false;
            }
            fds_[interface] = fd;
            // One at a time, so that each gets its node in this order.
            if (!WaitForNode(fd, phys)) {
                std::fputs("tesselix-uhid-keyboard: the kernel did not start an interface\n",
                           stderr);
                return false;
            }
        }
        return true;
    }

    void Destroy() {
        const std::lock_guard lock(mutex_);
        for (int& fd : fds_) {
            if (fd >= 0) {
                uhid_event event{};
                event.type = UHID_DESTROY;
                SendEvent(fd, event);
                ::close(fd);
                fd = -1;
            }
        }
    }

    bool Present() {
        const std::lock_guard lock(mutex_);
        return fds_[Control] >= 0;
    }

    // The descriptors to wait on, in interface order (-1: not there).
    std::array<int, kInterfaces> Descriptors() {
        const std::lock_guard lock(mutex_);
        return fds_;
    }
    int WakeDescriptor() const { return wake_; }

    // Whether the emulator has left or come back since the last call.
    bool TakePresenceChange() {
        std::uint64_t value = 0;
        return ::read(wake_, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    }
    bool EmulatorAttached() {
        const std::lock_guard lock(mutex_);
        return attached_;
    }

    void OnReport(Channel channel, std::span<const std::uint8_t> report) override {
        Input(channel == Channel::Consumer ? Notices : Control, report);
    }
    void OnReportFromOwnThread(Channel channel, std::span<const std::uint8_t> report) override {
        OnReport(channel, report);
    }
    void OnDeviceCountChanged(int count) override {
        {
            const std::lock_guard lock(mutex_);
            attached_ = count > 0;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    }
    void OnOpenProblem(const OpenProblem&) override {}

    // Answers a feature report request of the kernel: set ones are taken, get ones refused.
    void AnswerRequest(Interface interface, const uhid_event& request, CEmulatorBackend& backend) {
        uhid_event reply{};
        if (request.type == UHID_SET_REPORT) {
            const std::size_t size =
                std::min<std::size_t>(request.u.set_report.size, sizeof request.u.set_report.data);
            backend.SendFeature(interface == Control ? Channel::Control : Channel::Led,
                                std::span(request.u.set_report.data, size));
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = request.u.set_report.id;
            reply.u.set_report_reply.err = 0;
        } else {
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = request.u.get_report.id;
            reply.u.get_report_reply.err = EIO;
        }
        const std::lock_guard lock(mutex_);
        if (fds_[interface] >= 0) {
            SendEvent(fds_[interface], reply);
        }
    }

private:
    void Input(Interface interface, std::span<const std::uint8_t> report) {
        uhid_event event{};
        event.type = UHID_INPUT2;
        const std::size_t size = std::min(report.size(), sizeof event.u.input2.data);
        std::memcpy(event.u.input2.data, report.data(), size);
        event.u.input2.size = static_cast<std::uint16_t>(size);
        const std::lock_guard lock(mutex_);
        if (fds_[interface] >= 0) {
            SendEvent(fds_[interface], event);
        }
    }

    const std::string phys_;
    const bool mixed_;
    std::mutex mutex_; // the descriptors, the emulator's presence
    std::array<int, kInterfaces> fds_ = {-1, -1, -1};
    bool attached_ = true;
    int plugs_ = 0;
    int wake_ = -1;
};

// One command line of the control FIFO, answered in one line.
std::string RunCommand(const std::string& line, CEmulatorBackend& backend) {
    unsigned value = 0;
    if (line == "unplug") {
        return backend.SetAttached(false) == 1 ? "ok" : "error unplug";
    }
    if (line == "plug") {
        return backend.SetAttached(true) == 1 ? "ok" : "error plug";
    }
    if (line == "save") {
        return backend.Save() == 1 ? "ok" : "error save";
    }
    if (std::sscanf(line.c_str(), "unplug-after %u", &value) == 1) {
        backend.InjectFault({FaultKind::Unplug, static_cast<int>(value), 1, 0});
        return "ok";
    }
    if (std::sscanf(line.c_str(), "latency %u", &value) == 1) {
        return backend.SetLatency(static_cast<int>(value)) == 1 ? "ok" : "error latency";
    }
    if (std::sscanf(line.c_str(), "notice %x", &value) == 1 && value <= 0xFFFF) {
        return backend.SendNotice(static_cast<std::uint16_t>(value)) == 1 ? "ok" : "error notice";
    }
    return "error unknown command: " + line;
}

void Answer(const std::string& folder, const std::string& answer) {
    // Opening blocks until the asker opens its end to read.
    const int out = ::open((folder + "/out").c_str(), O_WRONLY | O_CLOEXEC);
    if (out >= 0) {
        const std::string text = answer + "\n";
        [[maybe_unused]] const ssize_t written = ::write(out, text.data(), text.size());
        ::close(out);
    }
}

// The interfaces leave or come back as the emulated keyboard did; false when they cannot.
bool FollowEmulator(CUhidKeyboard& keyboard) {
    if (keyboard.TakePresenceChange()) {
        const bool attached = keyboard.EmulatorAttached();
        if (!attached && keyboard.Present()) {
            keyboard.Destroy();
        } else if (attached && !keyboard.Present()) {
            return keyboard.Create();
        }
    }
    return true;
}

// One event of an interface's uhid descriptor.
void HandleEvent(Interface interface, const uhid_event& event, CUhidKeyboard& keyboard,
                 CEmulatorBackend& backend) {
    switch (event.type) {
    case UHID_OUTPUT: {
        const std::size_t size =
            std::min<std::size_t>(event.u.output.size, sizeof event.u.output.data);
        const std::span<const std::uint8_t> report(event.u.output.data, size);
        if (interface == Control) {
            backend.Write(Channel::Control, report);
        } else if (interface == Notices && size > 0 && report[0] == DEVPIPE_LED_REPORT_ID) {
            backend.Write(Channel::Led, report);
        }
        break;
    }
    case UHID_GET_REPORT:
    case UHID_SET_REPORT:
        keyboard.AnswerRequest(interface, event, backend);
        break;
    default:
        break;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "--descriptor=mixed")) {
        std::fputs("usage: tesselix-uhid-keyboard STATE_FILE CONTROL_FOLDER [--descriptor=mixed]\n",
                   stderr);
        return 2;
    }
    const std::string folder = argv[2];
    const bool mixed = argc == 4;
    for (const char* name : {"/in", "/out"}) {
        const std::string path = folder + name;
        if (::mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) {
            std::perror(path.c_str());
            return 1;
        }
    }
    // Read and write: the FIFO never reads as ended between two askers.
    const int in = ::open((folder + "/in").c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        std::perror("tesselix-uhid-keyboard: control FIFO");
        return 1;
    }

    CEmulatorBackend::Options options;
    options.stateFile = argv[1];
    CEmulatorBackend backend(options);
    CUhidKeyboard keyboard(mixed ? "tesselix-uhid-mixed" : "tesselix-uhid-keyboard", mixed);
    if (backend.Start(keyboard) != 1) {
        std::fprintf(stderr, "tesselix-uhid-keyboard: %s\n", backend.StartProblem().c_str());
        return 1;
    }
    if (!keyboard.Create()) {
        return 1;
    }
    std::string pending;
    for (;;) {
        const std::array<int, kInterfaces> fds = keyboard.Descriptors();
        std::array<pollfd, kInterfaces + 2> waits{};
        for (int i = 0; i < kInterfaces; ++i) {
            waits[i] = {fds[i], POLLIN, 0};
        }
        waits[kInterfaces] = {in, POLLIN, 0};
        waits[kInterfaces + 1] = {keyboard.WakeDescriptor(), POLLIN, 0};
        if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) {
            std::perror("tesselix-uhid-keyboard: poll");
            return 1;
        }
        for (int i = 0; i < kInterfaces; ++i) {
            uhid_event event{};
            while (fds[i] >= 0 && (waits[i].revents & POLLIN) != 0 &&
                   ::read(fds[i], &event, sizeof event) > 0) {
                HandleEvent(static_cast<Interface>(i), event, keyboard, backend);
            }
        }
        if (!FollowEmulator(keyboard)) {
            return 1;
        }
        char buffer[256];
        ssize_t read = 0;
        while ((read = ::read(in, buffer, sizeof buffer)) > 0) {
            pending.append(buffer, static_cast<std::size_t>(read));
        }
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            const std::string answer = RunCommand(line, backend);
            if (!FollowEmulator(keyboard)) {
                return 1;
            }
            Answer(folder, answer);
        }
    }
}
