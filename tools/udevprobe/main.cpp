// Run by the keyboard access rule (as root, by udev) for each of the keyboard's hidraw nodes:
// prints TESSELIX_CONFIGURATION_NODE=1 when the node serves only the configuration channels,
// so that the rule grants the seat's user exactly those nodes. It reads the collections from
// the system's HID descriptors and opens no node: the collections' usages as hidapi lists
// them, and every item of the node's own report descriptor, since a node whose usages look
// right may still carry keyboard input fields or a keyboard collection without a usage.

#include "devpipe/hid/HidApi.h"
#include "devpipe/hid/NodeAccess.h"
#include "devpipe/hid/ReportDescriptor.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace hid = tesselix::devpipe::hid;

// The node's report descriptor as the kernel parsed it; nothing for a path that does not
// name a hidraw node, or a descriptor that cannot be read or is longer than one may be.
std::optional<std::vector<std::uint8_t>> ReportDescriptorOf(std::string_view node) {
    constexpr std::string_view kPrefix = "/dev/hidraw";
    if (!node.starts_with(kPrefix) || node.size() == kPrefix.size() ||
        node.substr(kPrefix.size()).find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string file =
        "/sys/class/hidraw/" + std::string(node.substr(5)) + "/device/report_descriptor";
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes(hid::kMaxReportDescriptorSize + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad() || in.gcount() <= 0 ||
        static_cast<std::size_t>(in.gcount()) > hid::kMaxReportDescriptorSize) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: tesselix-udev-probe /dev/hidrawN\n", stderr);
        return 2;
    }
    const auto descriptor = ReportDescriptorOf(argv[1]);
    if (!descriptor || hid::DescriptorMayCarryKeystrokes(*descriptor)) {
        return 1;
    }
    if (hid::Init() != 0) {
        return 1;
    }
    const auto collections = hid::Enumerate(DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID);
    hid::Exit();
    if (!hid::IsConfigurationOnlyNode(collections, argv[1])) {
        return 1;
    }
    std::puts("TESSELIX_CONFIGURATION_NODE=1");
    return 0;
}
