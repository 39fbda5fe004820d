#pragma once

#include "abi/DevPipe.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace tesselix::devpipe {

// The keyboard's three interfaces that the library serves, one thread each.
enum class Channel : int { Control = 0, Consumer = 1, Led = 2 };
inline constexpr std::size_t kChannelCount = 3;

struct ChannelRow {
    Channel channel;
    std::uint16_t usagePage;
    std::uint16_t usage;
    std::uint32_t tag;
    const char* name;
};

inline constexpr ChannelRow kChannels[kChannelCount] = {
    {Channel::Control, DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL, DEVPIPE_TAG_CTRL,
     "control"},
    {Channel::Consumer, DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER, DEVPIPE_TAG_CONS,
     "consumer"},
    {Channel::Led, DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED, DEVPIPE_TAG_LED, "LED"},
};

inline const ChannelRow& RowOf(Channel channel) {
    return kChannels[static_cast<int>(channel)];
}

inline std::optional<Channel> ChannelOfUsage(std::uint16_t usagePage, std::uint16_t usage) {
    for (const ChannelRow& row : kChannels) {
        if (row.usagePage == usagePage && row.usage == usage) {
            return row.channel;
        }
    }
    return std::nullopt;
}

// The channel a selector names, or nothing when it does not name one of this keyboard's.
inline std::optional<Channel> ChannelOfSelector(const DevPipeSelector& selector) {
    if (selector.fieldMask != DEVPIPE_SELECT_ALL || selector.vendorId != DEVPIPE_VENDOR_ID ||
        selector.productId != DEVPIPE_PRODUCT_ID || selector.reserved != 0) {
        return std::nullopt;
    }
    return ChannelOfUsage(selector.usagePage, selector.usage);
}

// The channel of a report read from a node that serves `nodeChannels`. A node of one
// channel serves it whatever the first byte; on a node of several the report id decides,
// and a report whose id belongs to none of them is nobody's: nothing, and it is dropped.
inline std::optional<Channel> ChannelOfReport(std::span<const Channel> nodeChannels,
                                              std::uint8_t reportId) {
    static constexpr std::pair<std::uint8_t, Channel> kReportIds[] = {
        {DEVPIPE_FRAME_REPORT_ID, Channel::Control},
        {DEVPIPE_CONSUMER_REPORT_ID, Channel::Consumer},
        {DEVPIPE_LED_REPORT_ID, Channel::Led},
    };
    if (nodeChannels.size() == 1) {
        return nodeChannels.front();
    }
    for (const auto& [id, channel] : kReportIds) {
        for (const Channel served : nodeChannels) {
            if (id == reportId && served == channel) {
                return channel;
            }
        }
    }
    return std::nullopt;
}

inline DevPipeSelector SelectorOf(Channel channel) {
    const ChannelRow& row = RowOf(channel);
    return DevPipeSelector{DEVPIPE_SELECT_ALL, DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID,
                           row.usagePage,      row.usage,         0};
}

} // namespace tesselix::devpipe
