#pragma once

#include "devpipe/emulator/KeyboardEmulator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

// Asks the emulated keyboard what every key of every profile sends, so that whatever the
// input wrote into the key maps and the macro area is read back. A key's answer depends only
// on its three key map bytes and on the macro area all keys share, so each distinct entry is
// asked once: otherwise a state with one long macro on every key spent most of each run
// replaying it for all 378 keys.
inline void AskEveryKey(const tesselix::devpipe::CKeyboardEmulator& keyboard) {
    using namespace tesselix::devpipe;
    constexpr std::size_t kKeys = kEmulatorKeyMapAreaSize / 3;
    const auto maps = keyboard.Area(MemoryArea::KeyMaps);
    if (maps.size() < kEmulatorKeyMapAreaSize) {
        __builtin_trap();
    }
    // Each key as its entry in the high bits and its number in the low 16, sorted by entry.
    std::array<std::uint64_t, kKeys> keys{};
    for (std::size_t key = 0; key < kKeys; ++key) {
        const std::uint64_t entry =
            maps[3 * key] | (maps[3 * key + 1] << 8) | (maps[3 * key + 2] << 16);
        keys[key] = (entry << 16) | key;
    }
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 0; i < kKeys; ++i) {
        if (i > 0 && (keys[i] >> 16) == (keys[i - 1] >> 16)) {
            continue;
        }
        const auto key = static_cast<int>(keys[i] & 0xFFFFu);
        const int slots = static_cast<int>(kEmulatorKeySlots);
        (void)keyboard.KeyOutput(key / slots, key % slots);
    }
}
