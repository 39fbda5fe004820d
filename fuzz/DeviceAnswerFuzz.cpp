/*
 * Runs the command set without a keyboard, over one harness that is built on the first run and
 * kept for the later ones. A command's frame goes through the link to the pipe, which hands the
 * input's bytes back to the link before the write call returns. What the commands return is
 * discarded, so a run looks only for bad memory use on the way.
 */
#include "core/device/CommandSet.h"
#include "core/device/DeviceLink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using namespace tesselix;

// Answers every frame at once with the same report: the bytes under test.
class CAnsweringPipe final : public CDevPipeApi {
public:
    std::vector<std::uint8_t> answer;

    int RequestGetDeviceCount(const DevPipeSelector&, std::uint32_t) override { return 1; }
    int RequestWriteOne(const DevPipeSelector&, std::span<const std::uint8_t>,
                        std::uint32_t) override {
        // Both structs live on the stack and point into `answer`, so they are valid only until
        // OnDeviceNotify returns. A one-byte input leaves `answer` empty, which gives a report of
        // size 0.
        const DevPipeRequest request{DEVPIPE_TAG_CTRL, static_cast<std::uint32_t>(answer.size()),
                                     answer.data(), nullptr};
        const DevPipeNotification notification{DEVPIPE_NOTIFY_REPORT, 0, &request};
        CDeviceLink::OnDeviceNotify(&notification);
        return 64;
    }
    int RequestAsyncRead(const DevPipeSelector&, DevPipeCallback, std::uint32_t, std::uint32_t,
                         DevPipeUnitId& unitId) override {
        unitId = 1;
        return 1;
    }
    int RequestStatusWrite(const DevPipeSelector&, DevPipeCallback, std::uint32_t,
                           std::span<const std::uint8_t>, std::uint32_t,
                           DevPipeUnitId& unitId) override {
        unitId = 2;
        return 1;
    }
    int DeleteRequestFromUnitId(DevPipeUnitId) override { return 1; }
};

class CIgnoringSink final : public CDeviceEventSink {
public:
    void OnKeyboardCount(int) override {}
    void OnMacroBankSwitched(bool) override {}
    void OnKeyboardLightingChanged() override {}
    void OnSpecialState(bool) override {}
};

// Members are built in the order declared: the link takes the pipe and the sink, and the commands
// take the link and the profile number, so each must stand after what it uses.
struct Harness {
    CAnsweringPipe pipe;
    CIgnoringSink sink;
    std::atomic<int> activeProfile{-1};
    CDeviceLink link{pipe, sink, {std::chrono::milliseconds(0), std::chrono::milliseconds(0)}};
    CCommandSet commands{link, activeProfile};

    Harness() { link.Start(); }
};

} // namespace

// Feeds any bytes to the commands as the keyboard's answer (the first byte chooses the
// command), so that an answer too short or too long for what a command reads shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    if (size == 0) {
        return 0;
    }
    harness.pipe.answer.assign(data + 1, data + size);
    std::array<std::uint8_t, kKeyMapSize> keyMap{};
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    std::array<std::uint8_t, kFramePayloadSize> params{};
    // The first byte also sets this buffer's size: 10 chooses case 4 (10 % 6) and gives a macro
    // area of 10 bytes.
    std::vector<std::uint8_t> macros(data[0]);
    switch (data[0] % 6) {
    case 0:
        harness.commands.ReadSettings(settings);
        break;
    case 1:
        harness.commands.ReadProfileParams(params, 56, 42);
        break;
    case 2:
        harness.commands.ReadKeyMap(keyMap, data[0] % 3);
        break;
    case 3:
        harness.commands.ReadDefaultKeyMap(keyMap);
        break;
    case 4:
        harness.commands.ReadMacroArea(macros);
        break;
    default:
        // The harness outlives the run, so the profile number is put back to its starting value
        // before the query.
        harness.activeProfile = -1;
        harness.commands.GetActiveProfile();
        break;
    }
    return 0;
}
