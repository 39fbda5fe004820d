#include "devpipe/hid/NodeAccess.h"

#include "devpipe/hid/ReportDescriptor.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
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

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Pieces of descriptors as keyboards write them (HID short items: prefix, then data).
const Bytes kControl = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04,
                        0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
                        0x95, 0x3F, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0};
const Bytes kConsumer = {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x03, 0x19, 0x00,
                         0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0};
const Bytes kLed = {0x05, 0x08, 0x09, 0x89, 0xA1, 0x01, 0x85, 0x05,
                    0x75, 0x08, 0x95, 0x01, 0x91, 0x02, 0xC0};
// The modifier bits and six key slots of a boot keyboard, without their collection.
const Bytes kKeyFields = {0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
                          0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x19, 0x00, 0x29, 0x65,
                          0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00};
const Bytes kVendorInput = {0x06, 0x00, 0xFF, 0x09, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02};
const Bytes kEnd = {0xC0};

// The probe refuses a node whose descriptor carries keystrokes anywhere, whatever the usages
// of its top-level collections (all hidapi lists) say.
TEST(NodeAccessTest, DescriptorsThatMayCarryKeystrokesAreRefused) {
    Bytes padded(kMaxReportDescriptorSize - kControl.size(), 0x00); // reserved items, skipped
    struct Case {
        const char* name;
        Bytes descriptor;
        bool refused;
    };
    const Case cases[] = {
        {"the control collection", kControl, false},
        {"control and consumer collections", Joined({kControl, kConsumer}), false},
        {"the LED collection", kLed, false},
        {"nothing at all", {}, false},
        {"a boot keyboard", Joined({{0x05, 0x01, 0x09, 0x06, 0xA1, 0x01}, kKeyFields, kEnd}), true},
        {"a control collection that also holds key fields",
         Joined({Bytes(kControl.begin(), kControl.end() - 1), kKeyFields, kEnd}), true},
        {"a keyboard collection without a usage after the control collection",
         Joined({kControl, {0x05, 0x01, 0xA1, 0x01}, kKeyFields, kEnd}), true},
        {"an application collection without a usage, vendor fields only",
         Joined({{0xA1, 0x01}, kVendorInput, kEnd}), true},
        {"key fields without usages in a vendor collection",
         Joined({{0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x05, 0x07, 0x15,
                  0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x06, 0x81, 0x00},
                 kEnd}),
         true},
        {"a keypad collection with vendor fields only",
         Joined({{0x05, 0x01, 0x09, 0x07, 0xA1, 0x01}, kVendorInput, kEnd}), true},
        {"a collection named by a usage range that covers the keyboard",
         Joined({{0x05, 0x01, 0x19, 0x01, 0x29, 0x0A, 0xA1, 0x01}, kVendorInput, kEnd}), true},
        {"a key field by an extended usage on a vendor page",
         Joined({{0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x0B, 0x04, 0x00, 0x07, 0x00, 0x75,
                  0x08, 0x95, 0x01, 0x81, 0x00},
                 kEnd}),
         true},
        {"a key usage whose page changes before its field",
         Joined({{0xA1, 0x02, 0x05, 0x07, 0x09, 0x04, 0x06, 0x00, 0xFF, 0x75, 0x08, 0x95, 0x01,
                  0x81, 0x00},
                 kEnd}),
         true},
        {"the keyboard page brought back by a pop",
         Joined({{0x05, 0x07, 0xA4, 0x06, 0x1C, 0xFF, 0xB4, 0xA1, 0x02, 0x09, 0x01, 0x75, 0x08,
                  0x95, 0x01, 0x81, 0x00},
                 kEnd}),
         true},
        {"the keyboard page put away by a push and pop",
         Joined({{0x06, 0x1C, 0xFF, 0xA4, 0x05, 0x07, 0xB4}, kControl}), false},
        {"a long item, skipped", Joined({{0xFE, 0x02, 0x10, 0xAA, 0xBB}, kControl}), false},
        {"a long item cut short", Joined({kControl, {0xFE, 0x05, 0x10, 0xAA}}), true},
        {"an item cut short", Joined({kControl, {0x06, 0x1C}}), true},
        {"a collection never ended", Bytes(kControl.begin(), kControl.end() - 1), true},
        {"an end without a collection", Joined({kControl, kEnd}), true},
        {"a pop without a push", Joined({{0xB4}, kControl}), true},
        {"a push never popped", Joined({{0xA4}, kControl}), true},
        {"as long as a descriptor may be", Joined({kControl, padded}), false},
        {"longer than a descriptor may be", Joined({kControl, padded, {0x00}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescriptorMayCarryKeystrokes(c.descriptor), c.refused);
    }
}

} // namespace
} // namespace tesselix::devpipe::hid
