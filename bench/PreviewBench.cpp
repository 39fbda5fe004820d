#include "core/lighting/PreviewEngine.h"

#include <benchmark/benchmark.h>

namespace {

// One preview step of an effect, as the preview timer runs it every 50 ms, with the
// clock-seeded random source the program uses. Arguments: effect code, multi-colour.
void PreviewStep(benchmark::State& run) {
    tesselix::CPreviewEngine engine;
    tesselix::LightingState state;
    state.lightingView = true;
    state.effect = static_cast<std::uint8_t>(run.range(0));
    state.multiColour = run.range(1) != 0;
    state.direction = tesselix::kDirectionFirst;
    state.singleColour = {200, 100, 50};
    tesselix::KeyTints tints;
    for (auto _ : run) {
        engine.Tick(state, tints);
        benchmark::DoNotOptimize(tints);
    }
}

void EveryEffect(benchmark::internal::Benchmark* benchmark) {
    for (int effect = 1; effect <= 20; ++effect) {
        for (int multiColour = 0; multiColour <= 1; ++multiColour) {
            benchmark->Args({effect, multiColour});
        }
    }
    benchmark->ArgNames({"effect", "multi"});
}

} // namespace

BENCHMARK(PreviewStep)->Apply(EveryEffect);

BENCHMARK_MAIN();
