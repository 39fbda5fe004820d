#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// What the hidapi backend asks of hidapi and of the system around it: listing the nodes,
// opening them, reading and writing reports, and hearing of nodes arriving and leaving.
// The library is built against HidApi.cpp, which calls hidapi and libudev directly; the
// tests build it a second time against a scripted stand-in with the same functions.
// None of these calls throws.
namespace tesselix::devpipe::hid {

// One top-level collection of a node, as hidapi lists it: a node that serves several
// collections appears once for each, with the same path.
struct NodeInfo {
    std::string path;           // e.g. "/dev/hidraw3"
    std::string physicalDevice; // the USB device the node belongs to
    int interfaceNumber = -1;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// An open node.
struct Device;
struct DeviceCloser {
    void operator()(Device* device) const; // closes the node
};
using DevicePtr = std::unique_ptr<Device, DeviceCloser>;

// A source of hot-plug events.
struct Monitor;
struct MonitorCloser {
    void operator()(Monitor* monitor) const;
};
using MonitorPtr = std::unique_ptr<Monitor, MonitorCloser>;

// hid_init and hid_exit: once each per run of the backend. Init returns 0 on success.
int Init();
void Exit();

// Every collection of the nodes with these ids, in the system's order (hid_enumerate).
std::vector<NodeInfo> Enumerate(std::uint16_t vendorId, std::uint16_t productId);

// Opens the node for reading and writing (hid_open_path); null when it cannot be opened.
DevicePtr OpenPath(const std::string& path);
// Why OpenPath failed: the errno of opening the node for reading and writing ourselves
// (hidapi keeps none), 0 when it opens now.
int OpenError(const std::string& path);

// A descriptor that polls readable while a report waits on the device, and reports
// POLLHUP or POLLERR once the device is gone; reading from it consumes that readiness and
// nothing else (the reports are taken with Read). -1 when the system offers none: the
// caller then reads with a timeout.
int WaitHandle(const Device& device);

// hid_read_timeout: one report into `buffer` (report id first), at most buffer.size()
// bytes of it; returns the bytes read, 0 when none came within `timeoutMs` (0: do not
// wait), -1 when the device failed (e.g. unplugged).
int Read(Device& device, std::span<std::uint8_t> buffer, int timeoutMs);
// hid_write: one output report (report id first); returns the bytes written or -1.
int Write(Device& device, std::span<const std::uint8_t> report);
// hid_send_feature_report: returns the bytes sent or -1.
int SendFeatureReport(Device& device, std::span<const std::uint8_t> report);

// Hot-plug events of hidraw nodes; null when the system sends none (no udev daemon, not
// Linux): the caller then rescans periodically.
MonitorPtr OpenMonitor();
// Polls readable while events wait.
int MonitorHandle(const Monitor& monitor);
// Consumes the waiting events; which node they concern does not matter, the caller
// rescans.
void DrainMonitor(Monitor& monitor);

} // namespace tesselix::devpipe::hid
