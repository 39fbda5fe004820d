#pragma once

// What the emulated keyboard sends to the computer when a key is pressed, read through its
// oracle control (DevPipeEmuKeyOutput): tests compare what was written with what it means.

#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyMapCodec.h"
#include "tests/support/EmulatorControls.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace tesselix::test {

// Every event the keyboard sends for the key in `slot` of `profile`, however many; empty
// when it sends nothing. A refused call fails the test.
inline std::vector<DevPipeEmuEvent> KeyEventsOf(const EmulatorControls& controls, int profile,
                                                int slot) {
    std::vector<DevPipeEmuEvent> events(64);
    for (;;) {
        const int count =
            controls.keyOutput(profile, slot, events.data(), static_cast<int>(events.size()));
        if (count < 0) {
            ADD_FAILURE() << "no key output for profile " << profile << " slot " << slot << ": "
                          << count;
            return {};
        }
        if (static_cast<std::size_t>(count) <= events.size()) {
            events.resize(static_cast<std::size_t>(count));
            return events;
        }
        events.resize(static_cast<std::size_t>(count));
    }
}

// The events as (kind, pressed, code, delay in ms) rows, for comparing with a table.
using KeyOutput = std::vector<std::array<unsigned, 4>>;

inline KeyOutput KeyOutputOf(const EmulatorControls& controls, int profile, int slot) {
    KeyOutput output;
    for (const DevPipeEmuEvent& event : KeyEventsOf(controls, profile, slot)) {
        output.push_back({event.kind, event.pressed, event.code, event.delayMs});
    }
    return output;
}

// The keyboard usages the key presses, in order (releases, modifiers and other kinds left out).
inline std::vector<int> PressedKeyUsagesOf(const EmulatorControls& controls, int profile,
                                           int slot) {
    std::vector<int> usages;
    for (const DevPipeEmuEvent& event : KeyEventsOf(controls, profile, slot)) {
        if (event.kind == DEVPIPE_EMU_EVENT_KEY && event.pressed != 0) {
            usages.push_back(event.code);
        }
    }
    return usages;
}

// The slot of the emulated keyboard's default key map that holds `code`; a key it lacks
// fails the test.
inline int DefaultKeyMapSlotOf(const EmulatorControls& controls, KeyCode code) {
    std::vector<std::uint8_t> map(kKeyMapSize);
    EXPECT_EQ(controls.readMemory(DEVPIPE_EMU_AREA_DEFAULT_KEY_MAP, 0, map.data(),
                                  static_cast<int>(map.size())),
              static_cast<int>(map.size()));
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        if (KeyCodeFromDeviceEntry(map[slot * 3], map[slot * 3 + 1], map[slot * 3 + 2]) == code) {
            return static_cast<int>(slot);
        }
    }
    ADD_FAILURE() << "no slot holds key " << code;
    return 0;
}

} // namespace tesselix::test
