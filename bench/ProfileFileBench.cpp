/*
 * Times validating and then loading one profile file, the two calls measured as one step. The
 * configuration is built in memory and saved once to a temporary folder before the loop starts, so
 * neither cost enters the figure. The loop then works on that same file throughout, and its size
 * turns the time into a byte rate.
 */
#include "core/base/UserPrompt.h"
#include "core/keys/Configuration.h"
#include "core/profiles/ProfileFile.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <vector>

namespace tesselix {
namespace {

// The largest valid profile file: 100 macros of 2000 actions with names of 249 characters,
// and a program text on every key of profile 0 (about 1.7 MB).
Configuration LargestConfiguration() {
    Configuration configuration;
    CreateDefaultImage(configuration);
    std::vector<MacroRecord> macros(kMaxMacros);
    for (std::size_t i = 0; i < macros.size(); ++i) {
        MacroRecord& macro = macros[i];
        SetMacroName(macro, std::u16string(kMaxMacroNameLength, u'm'));
        macro.cycles = 1;
        // Numbers count from 1 while the index counts from 0, so macros[0] gets number 1.
        macro.number = static_cast<std::uint16_t>(i + 1);
        macro.actionCount = kMaxMacroActions;
        for (std::size_t a = 0; a < kMaxMacroActions; ++a) {
            macro.actions[a] = {10, 30, static_cast<std::uint16_t>(a % 2)};
        }
    }
    configuration.macros.Replace(std::move(macros));
    // Starts at 1, so row 0 keeps what CreateDefaultImage gave it.
    for (std::size_t key = 1; key < kCatalogueRowCount; ++key) {
        configuration.image->areas[0][key].kind = kKeyKindProgram;
        configuration.texts.Set(CKeyTextTable::EntryOf(0, key), u"C:\\Games\\launcher.exe");
    }
    return configuration;
}

void ValidateAndLoadLargestProfileFile(benchmark::State& state) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "largest.tpx";
    Configuration saved = LargestConfiguration();
    if (!SaveProfileFile(saved, path, true)) {
        state.SkipWithError("the profile file could not be written");
        return;
    }
    CScriptedPrompt prompt;
    for (auto _ : state) {
        // Made anew in each pass so that no load starts from an earlier result; its construction
        // and destruction are timed too.
        Configuration loaded;
        // Loading runs only after validation succeeds, and a refusal ends the run instead of
        // timing a shorter path.
        const bool ok =
            ValidateProfileFile(path, prompt) == kProfileFileValid && LoadProfileFile(loaded, path);
        if (!ok) {
            state.SkipWithError("the profile file was refused");
            return;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(ValidateAndLoadLargestProfileFile)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tesselix

BENCHMARK_MAIN();
