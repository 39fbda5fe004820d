/*
 * Checks IsConfigurationOnlyNode against hand-built listings with one NodeInfo per collection, so
 * several entries can share a path. A path is expected to be granted only if the listing contains
 * it and no entry under it is of another kind or product. The cases share the constants built
 * first, and each combines them into its own listing.
 */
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
    // Same path as control: the two entries describe one node and have to be judged together.
    const NodeInfo consumerOnSame =
        Collection("/dev/hidraw1", DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER);
    const NodeInfo led = Collection("/dev/hidraw2", DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED);
    const NodeInfo bootKeyboard = Collection("/dev/hidraw0", 0x01, 0x06);
    // Shares its path with led, so adding this entry has to turn the verdict for /dev/hidraw2 from
    // true to false. led comes first in that case, so stopping at the first match would wrongly
    // grant it.
    const NodeInfo keyboardOnLedNode = Collection("/dev/hidraw2", 0x01, 0x06);
    // Usage page and usage equal those of the granted control node, which leaves product id 0x1234
    // as the reason for refusal.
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

} // namespace
} // namespace tesselix::devpipe::hid
