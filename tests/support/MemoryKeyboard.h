/*
 * Simulates a keyboard's storage for tests: writes copy into public arrays and reads copy out of
 * them, so a test can prepare or inspect the memory directly. Most data commands pass through the
 * private `Write` and `Read` helpers, which apply the planned failures before touching anything.
 * Range and size checks come ahead of the helpers, so a refused call uses up no planned failure
 * and leaves no entry in `writes`.
 */
#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/KeyMapCodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tesselix::test {

// A keyboard that is only its memory: the three key maps, the macro area, the default key
// map and the settings block, read and written whole by the commands. `failWrites` makes
// the next writes fail with `failWith` (the memory keeps what earlier writes left), and
// `failReads` the same for reads. Lighting commands are not served.
class CMemoryKeyboard final : public CDeviceCommands {
public:
    static constexpr std::size_t kMacroCapacity = 4096;

    // All profiles start out as the default key map and the macro area is filled with 0xFF. The
    // settings block states the capacity in units of kMacroCapacityUnit, so the quotient has to
    // fit in one byte if kMacroCapacity changes.
    CMemoryKeyboard() {
        defaultKeyMap = BuiltInDefaultKeyMap();
        keyMaps.fill(defaultKeyMap);
        macroArea.assign(kMacroCapacity, 0xFF);
        settings[kSettingsMacroCapacityAt] =
            static_cast<std::uint8_t>(kMacroCapacity / kMacroCapacityUnit);
    }

    std::array<KeyMapBytes, kProfileCount> keyMaps{};
    KeyMapBytes defaultKeyMap{};
    std::vector<std::uint8_t> macroArea;
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    // Counts down by one per failed write: with 2, the next two writes fail and the third goes
    // through.
    int failWrites = 0;
    int failReads = 0;
    int failWith = kResultNoValidAnswer;
    bool keepOldKeyMaps = false;     // key-map writes succeed and change nothing
    std::vector<std::string> writes; // "WriteKeyMap(1)", "WriteMacroArea", in order

    // Opening and closing access is neither logged nor subject to the planned failures.
    int BeginAccess() override { return kResultSuccess; }
    int EndAccess() override { return kResultSuccess; }
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override {
        return Read([&] { std::ranges::copy(settings, block.begin()); });
    }
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) override {
        return Write("WriteSettings", [&] { std::ranges::copy(block, settings.begin()); });
    }
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize>, int, int) override {
        return kResultKeyboardRefused;
    }
    int WriteProfileParams(std::span<const std::uint8_t>, int) override {
        return kResultKeyboardRefused;
    }
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) override {
        if (profile < 0 || profile >= kProfileCount) {
            return kResultBadProfile;
        }
        return Read(
            [&] { std::ranges::copy(keyMaps[static_cast<std::size_t>(profile)], buffer.begin()); });
    }
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) override {
        if (profile < 0 || profile >= kProfileCount) {
            return kResultBadProfile;
        }
        // With `keepOldKeyMaps` the write is still logged and reported as a success, so a caller
        // can notice the loss only by reading the map back.
        return Write("WriteKeyMap(" + std::to_string(profile) + ")", [&] {
            if (!keepOldKeyMaps) {
                std::ranges::copy(keyMap, keyMaps[static_cast<std::size_t>(profile)].begin());
            }
        });
    }
    // A shorter buffer gets the start of the area; one larger than the area is refused.
    int ReadMacroArea(std::span<std::uint8_t> buffer) override {
        if (buffer.size() > macroArea.size()) {
            return kResultKeyboardRefused;
        }
        return Read([&] { std::copy_n(macroArea.begin(), buffer.size(), buffer.begin()); });
    }
    // Bytes go to the start of the area and the rest stays: writing 100 bytes leaves everything
    // from index 100 on as it was.
    int WriteMacroArea(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() > macroArea.size()) {
            return kResultKeyboardRefused;
        }
        return Write("WriteMacroArea", [&] { std::ranges::copy(bytes, macroArea.begin()); });
    }
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) override {
        return Read([&] { std::ranges::copy(defaultKeyMap, buffer.begin()); });
    }
    int WriteKeyColours(std::span<const std::uint8_t>, int, int) override {
        return kResultKeyboardRefused;
    }
    // Looks at `failReads` without counting it down. With 1 set, this returns -1 on repeated calls
    // until another read command uses the failure up.
    int GetActiveProfile() override {
        return failReads > 0 ? -1 : settings[kSettingsActiveProfileAt];
    }
    // The active profile is one byte of the settings block, so the change is logged as
    // "WriteSettings" and cannot be told apart from a whole-block write in `writes`.
    int SetActiveProfile(int profile) override {
        if (profile < 0 || profile >= kProfileCount) {
            return kResultBadProfile;
        }
        return Write("WriteSettings", [&] {
            settings[kSettingsActiveProfileAt] = static_cast<std::uint8_t>(profile);
        });
    }

private:
    // A failed write changes no memory and adds no log entry, so `writes` lists only those
    // reported as successful.
    template <typename Change> int Write(std::string name, Change change) {
        if (failWrites > 0) {
            --failWrites;
            return failWith;
        }
        change();
        writes.push_back(std::move(name));
        return kResultSuccess;
    }
    // On a planned failure the caller's buffer is left untouched.
    template <typename Copy> int Read(Copy copy) {
        if (failReads > 0) {
            --failReads;
            return failWith;
        }
        copy();
        return kResultSuccess;
    }
};

} // namespace tesselix::test
