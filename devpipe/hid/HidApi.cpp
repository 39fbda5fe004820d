#include "devpipe/hid/HidApi.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <hidapi.h>
#include <string_view>

#if defined(__linux__)
#include <fcntl.h>
#include <libudev.h>
#include <unistd.h>
#endif

namespace tesselix::devpipe::hid {

struct Device {
    hid_device* handle = nullptr;
    // A second descriptor of the same hidraw node, only to wait on: hidraw hands every
    // report to every open descriptor, and hidapi does not share its own.
    int waitFd = -1;
};

#if defined(__linux__)
struct Monitor {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};
#else
struct Monitor {};
#endif

namespace {

#if defined(__linux__)
// The HID_PHYS line of a HID device's uevent file: where the device sits ("usb-0000:00:14.0-2/
// input1", or what a virtual device's creator gave it); empty when there is none.
std::string PhysicalLocationOf(const std::filesystem::path& hidDevice) {
    std::ifstream uevent(hidDevice / "uevent");
    constexpr std::string_view kKey = "HID_PHYS=";
    std::string line;
    while (std::getline(uevent, line)) {
        if (line.starts_with(kKey)) {
            return line.substr(kKey.size());
        }
    }
    return {};
}
#endif

// The physical device a node belongs to, so that the interfaces of one keyboard are grouped
// and every program names its lock alike: for a USB keyboard the USB device (the port it is
// plugged into, which stays when it is plugged in again and its nodes change); for a virtual
// one (uhid) its physical location without the interface part.
std::string PhysicalDeviceOf(const std::string& path) {
#if defined(__linux__)
    std::error_code error;
    const std::filesystem::path hidDevice =
        std::filesystem::canonical(std::filesystem::path("/sys/class/hidraw") /
                                       std::filesystem::path(path).filename() / "device",
                                   error);
    if (!error) {
        // .../<usb device>/<usb interface>/<hid device>
        const std::filesystem::path usbInterface = hidDevice.parent_path();
        if (!std::filesystem::exists(usbInterface / "bInterfaceNumber", error)) {
            const std::string location = PhysicalLocationOf(hidDevice);
            if (!location.empty()) {
                return "phys:" + location.substr(0, location.rfind('/'));
            }
        }
        return usbInterface.parent_path().string();
    }
#endif
    return path;
}

} // namespace

void DeviceCloser::operator()(Device* device) const {
    hid_close(device->handle);
#if defined(__linux__)
    if (device->waitFd >= 0) {
        ::close(device->waitFd);
    }
#endif
    std::default_delete<Device>()(device);
}

void MonitorCloser::operator()(Monitor* monitor) const {
#if defined(__linux__)
    // The monitor goes before the context it was made from. It is null here when OpenMonitor could
    // not create it, which udev_monitor_unref accepts.
    udev_monitor_unref(monitor->monitor);
    udev_unref(monitor->context);
#endif
    std::default_delete<Monitor>()(monitor);
}

int Init() {
    return hid_init();
}

void Exit() {
    hid_exit();
}

std::vector<NodeInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId) {
    std::vector<NodeInfo> nodes;
    hid_device_info* list = hid_enumerate(vendorId, productId);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        if (info->path != nullptr) {
            nodes.push_back({info->path, PhysicalDeviceOf(info->path), info->interface_number,
                             info->vendor_id, info->product_id, info->usage_page, info->usage});
        }
    }
    // The paths were copied into strings above, so the list can go.
    hid_free_enumeration(list);
    return nodes;
}

DevicePtr OpenPath(const std::string& path) {
    hid_device* handle = hid_open_path(path.c_str());
    if (handle == nullptr) {
        return nullptr;
    }
    auto device = std::make_unique<Device>();
    device->handle = handle;
#if defined(__linux__)
    device->waitFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (device->waitFd < 0) {
        // The unique_ptr still has the default deleter, which frees only the struct, so the handle
        // must be closed by hand.
        hid_close(handle);
        return nullptr;
    }
#endif
    return DevicePtr(device.release());
}

int OpenError(const std::string& path) {
#if defined(__linux__)
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
#else
    (void)path;
#endif
    return 0;
}

int WaitHandle(const Device& device) {
    return device.waitFd;
}

int Read(Device& device, std::span<std::uint8_t> buffer, int timeoutMs) {
    return hid_read_timeout(device.handle, buffer.data(), buffer.size(), timeoutMs);
}

int Write(Device& device, std::span<const std::uint8_t> report) {
    return hid_write(device.handle, report.data(), report.size());
}

int SendFeatureReport(Device& device, std::span<const std::uint8_t> report) {
    return hid_send_feature_report(device.handle, report.data(), report.size());
}

MonitorPtr OpenMonitor() {
#if defined(__linux__)
    // Without a running udev daemon no events would ever come.
    if (::access("/run/udev/control", F_OK) != 0) {
        return nullptr;
    }
    auto monitor = std::make_unique<Monitor>();
    monitor->context = udev_new();
    if (monitor->context == nullptr) {
        return nullptr;
    }
    // The "udev" source delivers an event once the daemon has processed it, so the rules that set
    // a node's permissions have run before a rescan tries to open it.
    monitor->monitor = udev_monitor_new_from_netlink(monitor->context, "udev");
    // From here MonitorCloser owns both udev objects, so each failure below releases them.
    MonitorPtr opened(monitor.release());
    if (opened->monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(opened->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(opened->monitor) < 0) {
        return nullptr;
    }
    return opened;
#else
    return nullptr;
#endif
}

int MonitorHandle(const Monitor& monitor) {
#if defined(__linux__)
    // The descriptor belongs to the monitor and must not be closed by the caller.
    return udev_monitor_get_fd(monitor.monitor);
#else
    (void)monitor;
    return -1;
#endif
}

void DrainMonitor(Monitor& monitor) {
#if defined(__linux__)
    // The monitor's descriptor is non-blocking: this ends when no event is left.
    while (udev_device* event = udev_monitor_receive_device(monitor.monitor)) {
        udev_device_unref(event);
    }
#else
    (void)monitor;
#endif
}

} // namespace tesselix::devpipe::hid
