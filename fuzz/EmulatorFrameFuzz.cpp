#include "AskEveryKey.h"
#include "devpipe/emulator/KeyboardEmulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Feeds any bytes to the emulated keyboard as a run of control frames (the last one may be
// short), then asks it what every key sends: the frames can write any key map entry and any
// macro area, which the oracle then has to read safely.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    tesselix::devpipe::CKeyboardEmulator keyboard;
    constexpr std::size_t kFrame = tesselix::devpipe::kEmulatorFrameSize;
    for (std::size_t at = 0; at < input.size(); at += kFrame) {
        const std::size_t count = std::min(kFrame, input.size() - at);
        (void)keyboard.HandleFrame(std::span(input).subspan(at, count));
    }
    AskEveryKey(keyboard);
    return 0;
}
