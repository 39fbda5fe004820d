/*
 * Walks a HID report descriptor item by item and answers whether its node could reveal keystrokes.
 * The usage page lasts until changed or popped, while the usages in Locals gather only up to the
 * next main item, where they are judged together with the page. Malformed or ambiguous input met
 * on the way returns true at once; false comes only from the last line, after the whole descriptor
 * has been read.
 */
#include "devpipe/hid/ReportDescriptor.h"

#include <vector>

namespace tesselix::devpipe::hid {

namespace {

constexpr std::uint32_t kGenericDesktopPage = 0x01;
constexpr std::uint32_t kKeyboardPage = 0x07;
constexpr std::uint32_t kKeyboardUsage = 0x06;
constexpr std::uint32_t kKeypadUsage = 0x07;
constexpr std::uint32_t kApplicationCollection = 0x01;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
// The prefix byte holds the tag in its top four bits, then two bits of type and two of size. The
// bytes 05 01 09 06 A1 01 thus read as usage page 1, usage 6, application collection, and
// NamesKeyboard answers true at the third item.
enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : std::uint8_t { kInput = 0x8, kCollection = 0xA, kEndCollection = 0xC };
enum GlobalTag : std::uint8_t { kUsagePage = 0x0, kPush = 0xA, kPop = 0xB };
enum LocalTag : std::uint8_t { kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2 };

// Deeper nesting than any real descriptor needs is taken as hostile.
constexpr std::size_t kMaxDepth = 32;

// A usage as a local item gave it: an extended one carries its page; a short one may take
// the page declared before it or the one declared before its main item.
struct LocalUsage {
    std::uint32_t usage = 0;
    bool extended = false;
    std::uint32_t pageBefore = 0;
};

struct Locals {
    std::vector<LocalUsage> usages;
    std::vector<LocalUsage> minimums;
    std::vector<LocalUsage> maximums;

    bool Empty() const { return usages.empty() && minimums.empty() && maximums.empty(); }
};

// The pages a usage may be on, given the page declared before its main item.
bool OnPage(const LocalUsage& usage, std::uint32_t pageAtMain, std::uint32_t page) {
    if (usage.extended) {
        return usage.usage >> 16 == page;
    }
    return usage.pageBefore == page || pageAtMain == page;
}

// An extended usage keeps its page in the upper half: 0x00070004 is usage 4 on page 7.
std::uint32_t UsageId(const LocalUsage& usage) {
    return usage.extended ? usage.usage & 0xFFFF : usage.usage;
}

bool AnyOnKeyboardPage(const Locals& locals, std::uint32_t pageAtMain) {
    for (const auto* list : {&locals.usages, &locals.minimums, &locals.maximums}) {
        for (const LocalUsage& usage : *list) {
            if (OnPage(usage, pageAtMain, kKeyboardPage)) {
                return true;
            }
        }
    }
    return false;
}

bool CoversKeyboard(std::uint32_t low, std::uint32_t high) {
    return (low <= kKeyboardUsage && kKeyboardUsage <= high) ||
           (low <= kKeypadUsage && kKeypadUsage <= high);
}

// A collection named a keyboard or keypad, by a usage or a range; ranges whose ends do not
// pair up count as naming one.
bool NamesKeyboard(const Locals& locals, std::uint32_t pageAtMain) {
    for (const LocalUsage& usage : locals.usages) {
        if (OnPage(usage, pageAtMain, kGenericDesktopPage) &&
            CoversKeyboard(UsageId(usage), UsageId(usage))) {
            return true;
        }
    }
    // Must come before the loop, which indexes maximums by the size of minimums.
    if (locals.minimums.size() != locals.maximums.size()) {
        return true;
    }
    for (std::size_t i = 0; i < locals.minimums.size(); ++i) {
        const LocalUsage& low = locals.minimums[i];
        const LocalUsage& high = locals.maximums[i];
        // One end on the Generic Desktop page is enough. A range from 1 to 8 there covers both
        // keyboard usages, one from 8 to 32 neither.
        if ((OnPage(low, pageAtMain, kGenericDesktopPage) ||
             OnPage(high, pageAtMain, kGenericDesktopPage)) &&
            CoversKeyboard(UsageId(low), UsageId(high))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool DescriptorMayCarryKeystrokes(std::span<const std::uint8_t> descriptor) {
    if (descriptor.size() > kMaxReportDescriptorSize) {
        return true;
    }
    std::uint32_t page = 0;
    std::vector<std::uint32_t> pushedPages;
    std::size_t collectionDepth = 0;
    Locals locals;
    std::size_t at = 0;
    while (at < descriptor.size()) {
        const std::uint8_t prefix = descriptor[at];
        if (prefix == kLongItemPrefix) {
            // No long item is defined; skipped by its size.
            if (descriptor.size() - at < 3 || descriptor.size() - at - 3 < descriptor[at + 1]) {
                return true;
            }
            at += 3 + std::size_t{descriptor[at + 1]};
            continue;
        }
        const std::size_t size = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (descriptor.size() - at - 1 < size) {
            return true;
        }
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Data is little-endian: 06 00 FF gives 0xFF00. An item without data bytes leaves 0.
            data |= std::uint32_t{descriptor[at + 1 + i]} << (8 * i);
        }
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x3);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        at += 1 + size;

        if (type == kGlobal) {
            if (tag == kUsagePage) {
                page = data;
            } else if (tag == kPush) {
                if (pushedPages.size() == kMaxDepth) {
                    return true;
                }
                pushedPages.push_back(page);
            } else if (tag == kPop) {
                if (pushedPages.empty()) {
                    return true;
                }
                page = pushedPages.back();
                pushedPages.pop_back();
            }
        } else if (type == kLocal) {
            // The page is recorded now because a later usage page item may change it before the
            // main item; OnPage tries both.
            const LocalUsage usage{data, size == 4, page};
            if (tag == kUsage) {
                locals.usages.push_back(usage);
            } else if (tag == kUsageMinimum) {
                locals.minimums.push_back(usage);
            } else if (tag == kUsageMaximum) {
                locals.maximums.push_back(usage);
            }
        } else if (type == kMain) {
            // The input's data flags are not consulted, so even constant padding on the keyboard
            // page counts.
            if (tag == kInput && (page == kKeyboardPage || AnyOnKeyboardPage(locals, page))) {
                return true;
            }
            if (tag == kCollection) {
                if (NamesKeyboard(locals, page) ||
                    (data == kApplicationCollection && locals.Empty()) ||
                    collectionDepth == kMaxDepth) {
                    return true;
                }
                ++collectionDepth;
            } else if (tag == kEndCollection) {
                if (collectionDepth == 0) {
                    return true;
                }
                --collectionDepth;
            }
            // Done for every main item, including those not examined above, so that usages
            // declared for one do not leak into the next.
            locals = Locals();
        }
    }
    return collectionDepth != 0 || !pushedPages.empty();
}

} // namespace tesselix::devpipe::hid
