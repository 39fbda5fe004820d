// The time from a focus change to the keyboard's new active profile: the automatic switch
// with its real debounce timer, a focus backend that the benchmark drives, and the profile
// written through the device link to the emulated keyboard of libDevPipe at 1 ms per frame.
// It should be the debounce plus the frames of one profile switch: the counters give the
// time beyond the debounce per frame (near 1 ms when nothing else waits).

#include "core/device/CommandSet.h"
#include "core/device/DevPipeBinding.h"
#include "core/device/DeviceLink.h"
#include "platform/focus/AutoProfileSwitch.h"
#include "tests/support/EmulatorControls.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

class CSilentSink final : public CDeviceEventSink {
public:
    void OnKeyboardCount(int) override {}
    void OnMacroBankSwitched(bool) override {}
    void OnKeyboardLightingChanged() override {}
    void OnSpecialState(bool) override {}
};

class CDrivenBackend final : public CFocusBackend {
public:
    explicit CDrivenBackend(Listener listener) : listener_(std::move(listener)) {}
    QString Name() const override { return QStringLiteral("bench"); }
    bool Connected() const override { return true; }
    // Calls the listener directly, in the caller's thread. The ids run 1, 2, 3 and so on, so no
    // report carries 0, which stands for an unknown window, and each one counts as a change of
    // window.
    void Focus(const std::string& appId) { listener_({.appId = appId, .windowId = ++id_}); }

private:
    Listener listener_;
    unsigned long long id_ = 0;
};

// Builds the whole chain once, then times each switch from the focus report to the signal that
// follows the profile write. The locals are destroyed in reverse order, so the automatic switch
// goes before the commands, link and sink that its calls reach.
void BM_FocusToActiveProfile(benchmark::State& state) {
    test::TempDir folder;
    ::setenv("DEVPIPE_EMULATE", (folder / "keyboard.state").c_str(), 1);
    const std::filesystem::path programFolder(TESSELIX_PROGRAM_FOLDER);
    auto bound = BindDevPipe(programFolder);
    if (bound.failure != DevPipeBindFailure::None) {
        state.SkipWithError(("cannot bind libDevPipe: " + bound.detail).c_str());
        return;
    }
    const test::EmulatorControls emulator = test::BindEmulatorControlsInFolder(programFolder);
    if (const std::string missing = test::MissingControls(emulator); !missing.empty()) {
        state.SkipWithError(("libDevPipe lacks emulator controls: " + missing).c_str());
        return;
    }
    CSilentSink sink;
    std::atomic<int> activeProfile{-1};
    CDeviceLink link(*bound.binding, sink);
    link.Start();
    CCommandSet commands(link, activeProfile);

    constexpr CAutoSwitcher::Time kDebounce = CAutoSwitcher::kDefaultDebounce;
    CDrivenBackend* backend = nullptr;
    bool switched = false;
    AppRuleSet rules;
    // The rules ask for different profiles, so alternating between them makes a real switch each
    // time. A rule for the profile already active would write nothing.
    rules.rules = {{"first", "", 1}, {"second", "", 2}};
    rules.fallback = {FallbackKind::Stay, 0};
    CAutoProfileSwitch autoSwitch(
        folder / "app-rules.toml",
        {.switchProfile =
             [&](int profile) {
                 commands.SetActiveProfile(profile);
                 // Success is judged by the profile reported after the write.
                 switched = commands.GetActiveProfile() == profile;
                 return switched;
             },
         .activeProfile = [&] { return commands.GetActiveProfile(); },
         .unappliedEdits = [] { return false; }},
        [&backend](CFocusBackend::Listener listener) {
            auto made = std::make_unique<CDrivenBackend>(std::move(listener));
            backend = made.get();
            return FocusBackendChoice{std::move(made), {}, {}};
        },
        kDebounce);
    if (!autoSwitch.SaveRules(rules) || backend == nullptr) {
        state.SkipWithError("cannot write the rules");
        return;
    }
    emulator.setLatency(1000);
    double totalMs = 0;
    int frames = 0;
    bool second = false;
    for (auto _ : state) {
        // The first round focuses "second" and asks for profile 2, the next asks for 1, and so on.
        second = !second;
        // Cleared before the focus report, or the last round's success could end this wait early.
        switched = false;
        emulator.resetCounters();
        QEventLoop loop;
        const QMetaObject::Connection done =
            QObject::connect(&autoSwitch, &CAutoProfileSwitch::changed, &loop, [&] {
                // The signal alone does not end the wait; the profile must have been confirmed
                // too.
                if (switched) {
                    loop.quit();
                }
            });
        // Ends the wait after 5 s if no switch comes, which leaves the flag false and fails the
        // run below. With the loop as context, a timer left over from a quick round dies with its
        // loop.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        backend->Focus(second ? "second" : "first");
        loop.exec();
        QObject::disconnect(done);
        totalMs += static_cast<double>(clock.nsecsElapsed()) / 1e6;
        frames = emulator.framesReceived();
        if (!switched) {
            state.SkipWithError("the keyboard was not switched");
            break;
        }
    }
    emulator.setLatency(0);
    const double perSwitchMs = totalMs / static_cast<double>(state.iterations());
    const double debounceMs = static_cast<double>(kDebounce.count());
    state.counters["debounce_ms"] = debounceMs;
    state.counters["frames"] = frames;
    state.counters["measured_ms"] = perSwitchMs;
    // For example, 5 frames that take 6 ms beyond the debounce give 1.2. With no frames counted
    // the result is 0, not a division by zero.
    state.counters["ms_per_frame_beyond_debounce"] =
        frames > 0 ? (perSwitchMs - debounceMs) / frames : 0;
}
// Real time is used because a round is mostly waiting, which CPU time would not show.
BENCHMARK(BM_FocusToActiveProfile)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace
} // namespace tesselix

int main(int argc, char** argv) {
    // Event loops and timers need an application object, so it must exist before the benchmarks
    // run.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
