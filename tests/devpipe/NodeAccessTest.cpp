#include "devpipe/hid/NodeAccess.h"

#include <gtest/gtest.h>
#include <vector>

namespace tesselix::devpipe::hid {
namespace {

NodeInfo Collection(const char* path, std::uint16_t usagePage, std::uint16_t usage,
                    std::uint16_t productId = DEVPIPE_PRODUCT_ID) {
    return {path, "usb1", 0, DEVPIPE_VENDOR_ID, productId, usagePage, usage};
}

// Which of the keyboard's nodes the access rule may give the seat's user.
TEST(NodeAccessTest, OnlyNodesThatServeNothingButConfigurationChannels) {
    const NodeInfo control =
        Collection("/dev/hidraw1", DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL);
    const NodeInfo consumerOnSame =
        Collection("/dev/hidraw1", DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER);
    const NodeInfo led = Collection("/dev/hidraw2", DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED);
    const NodeInfo bootKeyboard = Collection("/dev/hidraw0", 0x01, 0x06);
    const NodeInfo keyboardOnLedNode = Collection("/dev/hidraw2", 0x01, 0x06);
    const NodeInfo controlOfAnotherProduct =
        Collection("/dev/hidraw3", DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL, 0x1234);
    struct Case {
        const char* name;
        std::vector<NodeInfo> collections;
        const char* path;
        bool granted;
    };
    const Case cases[] = {
        {"control and consumer on one node",
         {bootKeyboard, control, consumerOnSame, led},
         "/dev/hidraw1",
         true},
        {"the LED node alone", {bootKeyboard, control, led}, "/dev/hidraw2", true},
        {"the boot keyboard", {bootKeyboard, control, led}, "/dev/hidraw0", false},
        {"LED mixed with a keyboard collection", {led, keyboardOnLedNode}, "/dev/hidraw2", false},
        {"a node the listing does not know", {control, led}, "/dev/hidraw9", false},
        {"another product's node", {controlOfAnotherProduct}, "/dev/hidraw3", false},
        {"nothing listed", {}, "/dev/hidraw1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConfigurationOnlyNode(c.collections, c.path), c.granted);
    }
}

using Bytes = std::vector<std::uint8_t>;

// The vendor control collection with 63 bytes in and out after report id 4; `inner` goes
// before its end.
Bytes ControlCollection(const Bytes& inner = {}) {
    Bytes descriptor = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04,
                        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F,
                        0x09, 0x01, 0x81, 0x02, 0x09, 0x02, 0x91, 0x02};
    for (const std::uint8_t byte : inner) {
        descriptor.push_back(byte);
    }
    descriptor.push_back(0xC0);
    return descriptor;
}

// What the probe finds in a node's descriptor: keystrokes anywhere refuse the node.
TEST(NodeAccessTest, KeystrokeFieldsAnywhereInTheDescriptorAreFound) {
    const Bytes keyArray = {0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x15, 0x00,
                            0x25, 0x65, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00};
    struct Case {
        const char* name;
        Bytes descriptor;
        bool keystrokes;
    };
    const Case cases[] = {
        {"the control collection", ControlCollection(), false},
        {"consumer and LED collections",
         {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x75, 0x08, 0x95,
          0x02, 0x09, 0x00, 0x81, 0x02, 0xC0, 0x05, 0x08, 0x09, 0x89, 0xA1,
          0x01, 0x85, 0x05, 0x95, 0x01, 0x09, 0x00, 0x91, 0x02, 0xC0},
         false},
        {"the boot keyboard",
         {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x75, 0x01, 0x95,
          0x08, 0x81, 0x02, 0xC0},
         true},
        {"a key array inside the control collection", ControlCollection(keyArray), true},
        {"modifier bits by extended usages, page left as the vendor's",
         ControlCollection({0x1B, 0xE0, 0x00, 0x07, 0x00, 0x2B, 0xE7, 0x00, 0x07, 0x00, 0x75, 0x01,
                            0x95, 0x08, 0x81, 0x02}),
         true},
        {"keyboard usages as LED outputs only",
         ControlCollection({0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x91, 0x02}), false},
        {"keyboard usages of an output do not carry over to the input after it",
         ControlCollection(
             {0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x91, 0x02, 0x06, 0x1C, 0xFF, 0x81, 0x02}),
         false},
        {"an input on the keyboard page without a usage",
         ControlCollection({0x05, 0x07, 0x75, 0x08, 0x95, 0x01, 0x81, 0x00}), true},
        {"a keyboard collection nested in the control collection",
         ControlCollection({0x05, 0x01, 0x09, 0x06, 0xA1, 0x00, 0xC0}), true},
        {"a keypad collection on its own", {0x05, 0x01, 0x09, 0x07, 0xA1, 0x01, 0xC0}, true},
        {"the keyboard page pushed and popped before the input",
         ControlCollection({0xA4, 0x05, 0x07, 0xB4, 0x09, 0x03, 0x81, 0x02}), false},
        {"a long item skipped", ControlCollection({0xFE, 0x02, 0x10, 0x81, 0x00}), false},
        {"a long item cut short", {0x06, 0x1C, 0xFF, 0xFE, 0x05, 0x10, 0x00}, true},
        {"an item cut short", {0x06, 0x1C}, true},
        {"a four-byte item cut short", {0x06, 0x1C, 0xFF, 0x1B, 0x01, 0x00}, true},
        {"nothing", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CarriesKeystrokes(c.descriptor), c.keystrokes);
    }
}

} // namespace
} // namespace tesselix::devpipe::hid
