#pragma once

#include "devpipe/Channels.h"
#include "devpipe/hid/HidApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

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

// Whether a node's HID report descriptor could hand out keystrokes: an input field of
// keyboard usages (a key array or modifier bits), or a keyboard or keypad collection, at any
// depth, so also inside a collection whose own usage is a configuration channel's. A
// descriptor that ends inside an item is taken to (nothing of it can be trusted).
inline bool CarriesKeystrokes(std::span<const std::uint8_t> descriptor) {
    constexpr std::uint32_t kKeyboardPage = 0x07;
    constexpr std::uint32_t kGenericDesktopPage = 0x01;
    constexpr std::uint32_t kKeyboardUsage = 0x06;
    constexpr std::uint32_t kKeypadUsage = 0x07;
    std::vector<std::uint32_t> pages = {0}; // the usage page, with the pushed ones below it
    std::vector<std::uint32_t> usages;      // this main item's, each with its page on top
    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == 0xFE) { // a long item: its size, its tag, its data; no meaning here
            if (descriptor.size() - at < 3 || descriptor.size() - at - 3 < descriptor[at + 1]) {
                return true;
            }
            at += 3 + descriptor[at + 1];
            continue;
        }
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : prefix & 0x03;
        if (descriptor.size() - at - 1 < size) {
            return true;
        }
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < size; ++i) {
            data |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
        }
        at += 1 + size;
        const int type = (prefix >> 2) & 0x03;
        const int tag = prefix >> 4;
        if (type == 1) { // global
            if (tag == 0x0) {
                pages.back() = data;
            } else if (tag == 0xA) {
                pages.push_back(pages.back());
            } else if (tag == 0xB && pages.size() > 1) {
                pages.pop_back();
            }
        } else if (type == 2 && tag <= 0x2) { // local: usage, usage minimum, usage maximum
            usages.push_back(size == 4 ? data : (pages.back() << 16) | data);
        } else if (type == 0) { // main
            const bool input = tag == 0x8;
            const bool collection = tag == 0xA;
            if (input && usages.empty() && pages.back() == kKeyboardPage) {
                return true;
            }
            for (const std::uint32_t usage : usages) {
                if (input && usage >> 16 == kKeyboardPage) {
                    return true;
                }
                if (collection && (usage == (kGenericDesktopPage << 16 | kKeyboardUsage) ||
                                   usage == (kGenericDesktopPage << 16 | kKeypadUsage))) {
                    return true;
                }
            }
            usages.clear();
        }
    }
    return false;
}

} // namespace tesselix::devpipe::hid
