#include "core/device/DeviceCommands.h"
#include "core/lighting/KeySlots.h"
#include "core/lighting/UserLighting.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <vector>

// A base colour change in the per-key lighting, with every key following the base colour.

namespace tesselix {
namespace {

// A keyboard that takes every command at once: what is left is the file's cost.
class CSilentKeyboard final : public CDeviceCommands {
public:
    int BeginAccess() override { return kResultSuccess; }
    int EndAccess() override { return kResultSuccess; }
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize>) override {
        return kResultSuccess;
    }
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize>) override {
        return kResultSuccess;
    }
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize>, int, int) override {
        return kResultSuccess;
    }
    int WriteProfileParams(std::span<const std::uint8_t>, int) override { return kResultSuccess; }
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize>, int) override { return kResultSuccess; }
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize>, int) override {
        return kResultSuccess;
    }
    int ReadMacroArea(std::span<std::uint8_t>) override { return kResultSuccess; }
    int WriteMacroArea(std::span<const std::uint8_t>) override { return kResultSuccess; }
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize>) override { return kResultSuccess; }
    int WriteKeyColours(std::span<const std::uint8_t>, int, int) override { return kResultSuccess; }
    int GetActiveProfile() override { return 0; }
    int SetActiveProfile(int) override { return kResultSuccess; }
};

const std::filesystem::path kTemplate =
    std::filesystem::path(TESSELIX_SOURCE_DIR) / "resources/skin/UserDengColor_3.userd";

// The factory template with every key of mode 0 following the base colour (the template's
// own keys all have colours of their own).
UserLightingPaths FreshPaths(const test::TempDir& dir) {
    UserLightingPaths paths{dir.Path(), dir.Path() / "UserDengColor_"};
    std::filesystem::copy_file(kTemplate, paths.ProfileFile(0));
    std::vector<UserLightingFile::SlotEntry> keys;
    for (const KeySlotRow& key : KeySlotGrid()) {
        keys.push_back({key.Slot(), {{0, 0, 0}, true}});
    }
    UserLightingFile::WriteModeAndKeys(paths.ProfileFile(0), 0, std::nullopt, keys);
    return paths;
}

Colour Alternate(std::int64_t iteration) {
    return iteration % 2 == 0 ? Colour{0, 0, 200} : Colour{200, 0, 0};
}

// The program's base colour change: the mode's settings and every key in one write.
void BaseColourChange(benchmark::State& state) {
    test::TempDir dir;
    CSilentKeyboard keyboard;
    LightingState lighting;
    KeyTints tints;
    CUserLighting user(keyboard, lighting, tints, FreshPaths(dir));
    user.Load();
    std::int64_t iteration = 0;
    for (auto _ : state) {
        user.SetBaseColour(Alternate(iteration++));
    }
}
BENCHMARK(BaseColourChange)->Unit(benchmark::kMillisecond);

// The same file change as one write per key, as the program did it before.
void BaseColourChangeKeyByKey(benchmark::State& state) {
    test::TempDir dir;
    const UserLightingPaths paths = FreshPaths(dir);
    const auto path = paths.ProfileFile(0);
    UserModeSettings settings = UserLightingFile::Load(path).Mode(0);
    std::int64_t iteration = 0;
    for (auto _ : state) {
        settings.baseColour = Alternate(iteration++);
        UserLightingFile::WriteMode(path, 0, settings);
        for (const KeySlotRow& key : KeySlotGrid()) {
            UserLightingFile::WriteKey(path, 0, key.Slot(), {settings.baseColour, true});
        }
    }
}
BENCHMARK(BaseColourChangeKeyByKey)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tesselix

BENCHMARK_MAIN();
