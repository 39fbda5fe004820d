// Costs inside libDevPipe: the emulated keyboard handling one frame, one frame's round trip
// through the library's exports and its control thread, and the oracle playing a macro.

#include "abi/DevPipe.h"
#include "devpipe/emulator/KeyboardEmulator.h"

#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using tesselix::devpipe::CKeyboardEmulator;
using tesselix::devpipe::Frame;

// Builds a request frame with two-byte values stored low byte first: offset 378 becomes 0x7A in
// byte 5 and 0x01 in byte 6. The payload starts at byte 8 and must fit in the rest of the frame.
Frame Request(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
              const std::vector<std::uint8_t>& payload = {}) {
    Frame frame{};
    frame[0] = DEVPIPE_FRAME_REPORT_ID;
    frame[3] = command;
    frame[4] = length;
    frame[5] = static_cast<std::uint8_t>(offset & 0xFF);
    frame[6] = static_cast<std::uint8_t>(offset >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + 8);
    // Taken once the other fields are filled in and while bytes 1 and 2, which receive it, are
    // still zero.
    const std::uint16_t sum = tesselix::devpipe::FrameChecksum(frame);
    frame[1] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[2] = static_cast<std::uint8_t>(sum >> 8);
    return frame;
}

void BM_EmulatorHandlesAKeyMapPiece(benchmark::State& state) {
    CKeyboardEmulator keyboard;
    const Frame read = Request(7, 56, 378);
    for (auto _ : state) {
        benchmark::DoNotOptimize(keyboard.HandleFrame(read));
    }
}
BENCHMARK(BM_EmulatorHandlesAKeyMapPiece);

void BM_OraclePlaysAMacro(benchmark::State& state) {
    // One macro of 100 actions (key down and up, 10 ms each), played `cycles` times.
    const int cycles = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> area = {0xAA, 0x55, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0};
    area.insert(area.end(), {100, 0, static_cast<std::uint8_t>(cycles), 0});
    for (int i = 0; i < 100; ++i) {
        area.insert(area.end(), {0x01, static_cast<std::uint8_t>(i % 2 ? 0x20 : 0xA0), 2, 4});
    }
    // The total length is known only now: 18 + 4 + 100 * 4 = 422 bytes, stored as 0xA6 and 0x01.
    area[2] = static_cast<std::uint8_t>(area.size() & 0xFF);
    area[3] = static_cast<std::uint8_t>(area.size() >> 8);
    CKeyboardEmulator keyboard;
    keyboard.WriteMemory(tesselix::devpipe::MemoryArea::Macros, 0, area);
    const std::vector<std::uint8_t> macroKey = {0x05, 0x01, 0x00};
    // Each key takes three bytes here, so key 19 starts at byte 57; KeyOutput below must ask for
    // the same key.
    keyboard.WriteMemory(tesselix::devpipe::MemoryArea::KeyMaps, 19 * 3, macroKey);
    for (auto _ : state) {
        benchmark::DoNotOptimize(keyboard.KeyOutput(0, 19));
    }
    // Counts actions rather than plays, so the rates for 1 and 255 cycles can be compared.
    state.SetItemsProcessed(state.iterations() * 100 * cycles);
}
// 255 is the largest cycle count that fits the single byte it is written to.
BENCHMARK(BM_OraclePlaysAMacro)->Arg(1)->Arg(255);

// ---- Through the library ----

struct AnswerSlot {
    std::mutex mutex;
    std::condition_variable arrived;
    int answers = 0;
};

// The callback is a plain function without a context argument, so it reaches the counter through
// this shared object.
AnswerSlot& Slot() {
    static AnswerSlot slot;
    return slot;
}

int OnNotify(const DevPipeNotification* notification) {
    if (notification->kind == DEVPIPE_NOTIFY_REPORT) {
        {
            const std::lock_guard lock(Slot().mutex);
            ++Slot().answers;
        }
        Slot().arrived.notify_one();
    }
    return 1;
}

void BM_LibraryFrameRoundTrip(benchmark::State& state) {
    const std::filesystem::path stateFile =
        std::filesystem::temp_directory_path() / "tesselix-bench-keyboard.state";
    ::setenv("DEVPIPE_EMULATE", stateFile.c_str(), 1);
    if (Init(0) != 1) {
        state.SkipWithError("Init failed");
        return;
    }
    const DevPipeSelector control = {DEVPIPE_SELECT_ALL,    DEVPIPE_VENDOR_ID,
                                     DEVPIPE_PRODUCT_ID,    DEVPIPE_USAGE_PAGE_CONTROL,
                                     DEVPIPE_USAGE_CONTROL, 0};
    DevPipeUnitId unitId = 0;
    RequestAsyncRead(&control, &OnNotify, DEVPIPE_TAG_CTRL,
                     DevPipeRequestIdOf(&control, &OnNotify, DEVPIPE_TAG_CTRL, nullptr, 0),
                     &unitId);
    const Frame frame = Request(7, 56, 0);
    const std::uint32_t id = DevPipeRequestIdOf(&control, nullptr, 0, frame.data(), frame.size());
    int expected = 0;
    for (auto _ : state) {
        RequestWriteOne(&control, nullptr, 0, frame.data(), 64, id, nullptr);
        ++expected;
        std::unique_lock lock(Slot().mutex);
        // The predicate also covers an answer that came before the wait began, whose notification
        // would otherwise be missed.
        Slot().arrived.wait(lock, [&] { return Slot().answers >= expected; });
    }
    DeleteRequestFromUnitId(unitId);
    End();
    std::filesystem::remove(stateFile);
    {
        // The slot outlives this call, and Google Benchmark may run the function several times;
        // with 1000 answers left over, the next run's first 1000 waits would end at once.
        const std::lock_guard lock(Slot().mutex);
        Slot().answers = 0;
    }
}
// Work done on other threads while this one waits is missing from its CPU time, so wall time is
// used.
BENCHMARK(BM_LibraryFrameRoundTrip)->UseRealTime();

} // namespace
