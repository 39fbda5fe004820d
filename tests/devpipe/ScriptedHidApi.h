#pragma once

#include "abi/DevPipe.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// A scripted hidapi: the functions of devpipe/hid/HidApi.h over a list of nodes that a test
// plugs and unplugs, so that the library's hidapi backend runs without a keyboard. The
// library built over it is libDevPipeScriptedHid; the test and that library share this one
// (libtesselix_scripted_hidapi), so what the test scripts is what the backend sees.
namespace tesselix::devpipe::test {

using Bytes = std::vector<std::uint8_t>;

struct ScriptedCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
};

// One hidraw node. Like hidapi, the enumeration lists it once per collection.
struct ScriptedNode {
    std::string path;
    std::string physicalDevice; // nodes of one USB device share it
    int interfaceNumber = 0;
    std::uint16_t vendorId = DEVPIPE_VENDOR_ID;
    std::uint16_t productId = DEVPIPE_PRODUCT_ID;
    std::vector<ScriptedCollection> collections;
    int openError = 0; // an errno (EACCES, ENOENT): every open of the node fails with it
    // Write number (1 for the node's first write) -> the errno with which it fails.
    std::map<int, int> failingWrites;
    // The node's answer to an accepted write, readable at once; nothing: no answer.
    std::function<std::optional<Bytes>(const Bytes& written)> answer;
};

// What the test controls. Every call is thread-safe.
class CScriptedHid {
public:
    static CScriptedHid& Get();

    // No nodes, nothing recorded. Only while the library is ended (no node open).
    void Reset();

    // The node appears (replacing one of the same path), and the hot-plug monitors hear
    // of it.
    void Plug(ScriptedNode node);
    // The node disappears: its open handles fail from now on and wake their waiters.
    void Unplug(const std::string& path);
    // A report that the node hands out `after` from now, to the handles open then (as
    // hidraw, a report that comes while nobody has the node open is lost). Reports due at
    // the same time come in the order they were queued.
    void QueueReport(const std::string& path, Bytes bytes, std::chrono::milliseconds after);

    // While held, plugs and unplugs are not announced; Release announces them at once.
    void HoldHotPlug();
    void ReleaseHotPlug();

    // What the node accepted, in order, across all its opens.
    std::vector<Bytes> Writes(const std::string& path) const;
    // Successful opens of the node so far.
    int Opens(const std::string& path) const;
    // Reads of the node so far, including those that found no report.
    int Reads(const std::string& path) const;
    // Handles of the node open now.
    int OpenHandles(const std::string& path) const;

private:
    CScriptedHid() = default;
};

} // namespace tesselix::devpipe::test
