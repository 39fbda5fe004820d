// Run by the keyboard access rule (as root, by udev) for each of the keyboard's hidraw nodes:
// prints TESSELIX_CONFIGURATION_NODE=1 when the node serves only the configuration channels,
// so that the rule grants the seat's user exactly those nodes. It reads the collections from
// the system's HID descriptors and opens no node.

#include "devpipe/hid/HidApi.h"
#include "devpipe/hid/NodeAccess.h"

#include <cstdio>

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
    std::puts("TESSELIX_CONFIGURATION_NODE=1");
    return 0;
}
