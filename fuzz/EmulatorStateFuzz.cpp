#include "AskEveryKey.h"
#include "devpipe/emulator/KeyboardEmulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Reads any bytes as the emulated keyboard's state file. The input's last four bytes are
// replaced by the checksum of the rest, so that the section reader behind the checksum is
// reached. A file that loads must save back to the same bytes, and the keyboard must then
// answer for every key from what it loaded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 4) {
        const std::size_t body = bytes.size() - 4;
        const std::uint32_t checksum =
            tesselix::devpipe::StateFileChecksum(std::span(bytes).first(body));
        for (int i = 0; i < 4; ++i) {
            bytes[body + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
        }
    }
    const std::string file(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    tesselix::devpipe::CKeyboardEmulator keyboard;
    if (!keyboard.LoadState(file)) {
        return 0;
    }
    if (keyboard.SaveState() != file) {
        std::abort();
    }
    AskEveryKey(keyboard);
    return 0;
}
