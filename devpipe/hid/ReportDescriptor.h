#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesselix::devpipe::hid {

// The most a HID report descriptor holds (the kernel's HID_MAX_DESCRIPTOR_SIZE).
inline constexpr std::size_t kMaxReportDescriptorSize = 4096;

// Whether a node with this report descriptor could be read for what the user types, judged
// from every item and not from the usages of its top-level collections alone: true when any
// input field lies on the Keyboard/Keypad usage page (by the global usage page or by an
// extended usage of its own), when any collection is a keyboard or keypad (a usage, or a
// usage range, of the Generic Desktop page that covers them), when an application
// collection declares no usage at all (nothing says what it is), and when the descriptor is
// longer than a descriptor may be, ends inside an item or unbalances its collections or its
// push and pop. A usage of one or two bytes is taken with both the usage page declared
// before it and the one declared before its main item, as parsers differ on which applies.
bool DescriptorMayCarryKeystrokes(std::span<const std::uint8_t> descriptor);

} // namespace tesselix::devpipe::hid
