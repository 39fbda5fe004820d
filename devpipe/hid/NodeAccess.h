#pragma once

#include "devpipe/Channels.h"
#include "devpipe/hid/HidApi.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace tesselix::devpipe::hid {

// Whether the user may be given the node at `path`: it serves at least one of the keyboard's
// configuration channels and nothing else. A node that also serves any other collection (the
// boot keyboard, a second keyboard collection, a mouse) could be read for keystrokes, so it
// is refused even when it carries a channel too.
inline bool IsConfigurationOnlyNode(std::span<const NodeInfo> collections, std::string_view path) {
    bool servesChannel = false;
    for (const NodeInfo& collection : collections) {
        if (collection.path != path) {
            continue;
        }
        if (collection.vendorId != DEVPIPE_VENDOR_ID ||
            collection.productId != DEVPIPE_PRODUCT_ID ||
            !ChannelOfUsage(collection.usagePage, collection.usage)) {
            return false;
        }
        servesChannel = true;
    }
    return servesChannel;
}

} // namespace tesselix::devpipe::hid
