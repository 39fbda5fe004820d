/*
 * Measures how long the key maps and the macro area take to encode and to decode. Both benchmarks
 * build the same configuration with MakeConfiguration before their loop, so its construction is
 * not timed. Encoding turns records into bytes on each pass; decoding prepares those bytes once
 * and then times only the way back.
 */
#include "core/keys/KeyMapCodec.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroStore.h"

#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace tesselix {
namespace {

// MakeConfiguration picks macro numbers with a literal 100 in index % 100 + 1, so changing this
// count means changing that expression too.
constexpr std::size_t kMacroCount = 100;
constexpr std::size_t kActionsPerMacro = 20;

// A full configuration: every key of the three profiles assigned, 100 macros of 20
// actions each with their names.
struct FullConfiguration {
    std::array<KeyArea, kProfileCount> areas{};
    std::vector<MacroRecord> macros;
};

std::unique_ptr<FullConfiguration> MakeConfiguration() {
    auto configuration = std::make_unique<FullConfiguration>();
    const KeyCode keys[] = {30, 42, 371, 304, 350, 285, 59};
    for (std::size_t profile = 0; profile < configuration->areas.size(); ++profile) {
        KeyArea& area = configuration->areas[profile];
        // The loop below starts at index 1, so entry 0 keeps whatever this reset gives it.
        ResetKeyArea(area);
        for (std::size_t index = 1; index < 256; ++index) {
            // Adding the profile shifts the pattern, so one index gets a different kind in each
            // profile: index 1 is a macro key in profile 0, a multimedia key in profile 1 and a
            // function key in profile 2.
            switch ((index + profile) % 5) {
            case 0:
                area[index] = {kKeyKindKey, 0, keys[index % std::size(keys)], 0, 0};
                break;
            case 1:
                // Stays within 1 to 100, the numbers given to the macros below; in profile 0,
                // indexes 1 and 101 both refer to macro 2.
                area[index] = {kKeyKindMacro, 0, static_cast<std::uint32_t>(index % 100 + 1), 0, 0};
                break;
            case 2:
                area[index] = {kKeyKindMultimedia, 0, static_cast<std::uint32_t>(index % 18), 0, 0};
                break;
            case 3:
                area[index] = {kKeyKindFunction, 0, static_cast<std::uint32_t>(index % 11), 0, 0};
                break;
            default:
                area[index] = {kKeyKindDisabled, 0, 0, 0, 0};
                break;
            }
        }
    }
    configuration->macros.resize(kMacroCount);
    for (std::size_t i = 0; i < kMacroCount; ++i) {
        MacroRecord& macro = configuration->macros[i];
        SetMacroName(macro, u"Benchmark macro");
        macro.number = static_cast<std::uint16_t>(i + 1);
        macro.cycles = 1;
        macro.actionCount = kActionsPerMacro;
        for (std::size_t a = 0; a < kActionsPerMacro; ++a) {
            macro.actions[a] = {static_cast<std::uint32_t>(a * 10), keys[a % std::size(keys)],
                                static_cast<std::uint16_t>(a % 2)};
        }
    }
    return configuration;
}

// What a write to the keyboard encodes: the macro area and the three key maps.
void BM_EncodeConfiguration(benchmark::State& state) {
    const auto configuration = MakeConfiguration();
    // Key records hold a macro's number, while the encoder asks for its position, so any lookups
    // it makes count towards the measured time.
    const auto positionOf = [&configuration](std::uint32_t number) {
        return MacroPositionOf(configuration->macros, number);
    };
    for (auto _ : state) {
        auto area = EncodeMacroArea(configuration->macros, true);
        benchmark::DoNotOptimize(area);
        for (const KeyArea& keys : configuration->areas) {
            auto keyMap = EncodeKeyMap(BuiltInDefaultKeyMap(), keys, positionOf);
            benchmark::DoNotOptimize(keyMap);
        }
    }
}
BENCHMARK(BM_EncodeConfiguration);

// What a read from the keyboard decodes: the three key maps and the macro area.
void BM_DecodeConfiguration(benchmark::State& state) {
    const auto configuration = MakeConfiguration();
    const auto positionOf = [&configuration](std::uint32_t number) {
        return MacroPositionOf(configuration->macros, number);
    };
    const std::vector<std::uint8_t> area = *EncodeMacroArea(configuration->macros, true);
    std::array<KeyMapBytes, kProfileCount> keyMaps{};
    for (std::size_t profile = 0; profile < keyMaps.size(); ++profile) {
        keyMaps[profile] =
            EncodeKeyMap(BuiltInDefaultKeyMap(), configuration->areas[profile], positionOf);
    }
    // Allocated once and overwritten on each pass, which keeps this allocation out of the timing.
    auto decoded = std::make_unique<std::array<KeyArea, kProfileCount>>();
    for (auto _ : state) {
        for (std::size_t profile = 0; profile < keyMaps.size(); ++profile) {
            DecodeKeyMap(keyMaps[profile], BuiltInDefaultKeyMap(), (*decoded)[profile]);
        }
        auto macros = DecodeMacroArea(area, u"Macro ");
        benchmark::DoNotOptimize(macros);
        benchmark::DoNotOptimize(decoded->data());
    }
    // Google Benchmark expects the total over all iterations, hence the multiplication; one pass
    // reads the macro area and every profile's key map.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(area.size() + kProfileCount * kKeyMapSize));
}
BENCHMARK(BM_DecodeConfiguration);

} // namespace
} // namespace tesselix

BENCHMARK_MAIN();
