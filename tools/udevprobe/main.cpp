// Run by the keyboard access rule (as root, by udev) for each of the keyboard's hidraw nodes:
// prints TESSELIX_CONFIGURATION_NODE=1 when the node serves only the configuration channels,
// so that the rule grants the seat's user exactly those nodes. It reads the collections from
// the system's HID descriptors, and the node's descriptor for any keystroke field hidden in
// them, and opens no node.

#include "devpipe/hid/HidApi.h"
#include "devpipe/hid/NodeAccess.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

// The node's report descriptor as the kernel keeps it; nothing when it cannot be read or is
// longer than any the kernel takes.
std::optional<std::vector<std::uint8_t>> ReportDescriptorOf(const char* node) {
    constexpr std::size_t kMaxDescriptor = 4096;
    std::ifstream file(std::filesystem::path("/sys/class/hidraw") /
                           std::filesystem::path(node).filename() / "device/report_descriptor",
                       std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    for (std::istreambuf_iterator<char> in(file), end; in != end; ++in) {
        if (bytes.size() == kMaxDescriptor) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<std::uint8_t>(*in));
    }
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    namespace hid = tesselix::devpipe::hid;
    if (argc != 2) {
        std::fputs("usage: tesselix-udev-probe /dev/hidrawN\n", stderr);
        return 2;
    }
    if (hid::Init() != 0) {
        return 1;
    }
    const auto collections = hid::Enumerate(DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID);
    hid::Exit();
    if (!hid::IsConfigurationOnlyNode(collections, argv[1])) {
        return 1;
    }
    const auto descriptor = ReportDescriptorOf(argv[1]);
    if (!descriptor || hid::CarriesKeystrokes(*descriptor)) {
        return 1;
    }
    std::puts("TESSELIX_CONFIGURATION_NODE=1");
    return 0;
}
