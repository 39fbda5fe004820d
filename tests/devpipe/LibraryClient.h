#pragma once

// A client of a built libDevPipe as the program is one: the library loaded with dlopen and
// called through its exports by name, and what its callbacks saw.

#include "abi/DevPipeExports.h"
#include "devpipe/EmulatorControl.h"
#include "tests/support/EmulatorControls.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tesselix::devpipe::test {

using Bytes = std::vector<std::uint8_t>;

// The library's exports and the emulator's controls.
struct Exports : DevPipeExports, tesselix::test::EmulatorControls {};

// Loads the library at `path` and looks up the twelve operations and the emulator
// controls; a missing one fails the test. Never unloaded, like the program does.
Exports LoadExports(const char* path);

// Another program's change of a state file: the 3 key map bytes at `readAt` into `held`,
// `data` written at `writeAt`; the new file's bytes, empty when `state` is no state file.
std::string ChangeKeyMapsOfState(const std::string& state, std::size_t writeAt, const Bytes& data,
                                 std::size_t readAt, Bytes& held);

// ---- What the callbacks saw ----

struct Notice {
    int kind;
    std::uint32_t tag;
    std::uint32_t value;
    Bytes report;
    int consumerUsage; // -1 without one
    std::thread::id thread;
    const DevPipeRequest* record;
};

class CNotices {
public:
    void Add(const DevPipeNotification& notification);
    // The first notice matching `match`, waiting up to five seconds for it.
    std::optional<Notice> WaitFor(const std::function<bool(const Notice&)>& match);
    std::size_t Count(const std::function<bool(const Notice&)>& match);
    // Every notice matching `match`, in the order they came.
    std::vector<Notice> All(const std::function<bool(const Notice&)>& match);
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Notice> notices_;
};

CNotices& Notices();
// A callback that records into Notices().
int RecordNotice(const DevPipeNotification* notification);

// The answer to a control frame with this command.
std::function<bool(const Notice&)> Answer(std::uint8_t command);
// The number of keyboards changed to `count`, as the control read hears it.
std::function<bool(const Notice&)> Count(std::uint32_t count);
// A report on the channel of `tag`.
std::function<bool(const Notice&)> ReportOn(std::uint32_t tag);

// ---- Requests as the program builds them ----

DevPipeSelector Selector(std::uint16_t usagePage, std::uint16_t usage);
inline const DevPipeSelector kControl = Selector(DEVPIPE_USAGE_PAGE_CONTROL, DEVPIPE_USAGE_CONTROL);
inline const DevPipeSelector kConsumer =
    Selector(DEVPIPE_USAGE_PAGE_CONSUMER, DEVPIPE_USAGE_CONSUMER);
inline const DevPipeSelector kLed = Selector(DEVPIPE_USAGE_PAGE_LED, DEVPIPE_USAGE_LED);

Bytes Frame(std::uint8_t command, std::uint8_t length, std::uint16_t offset,
            const Bytes& payload = {});

// RequestWriteOne on the control channel.
int Send(const Exports& library, const Bytes& frame);
// RequestWrite on the control channel.
int SendAll(const Exports& library, const Bytes& frames);
// RequestStatusWrite on the LED channel; the registration goes to *unitId when given.
int WriteLedStatus(const Exports& library, const Bytes& status, DevPipeUnitId* unitId = nullptr);
// A standing read; expects it to be registered.
DevPipeUnitId Subscribe(const Exports& library, const DevPipeSelector& selector, std::uint32_t tag,
                        DevPipeCallback callback = &RecordNotice);
int CountKeyboards(const Exports& library);
// The text and the number a Debug query gives.
std::pair<int, std::string> DebugQuery(const Exports& library, int query);

} // namespace tesselix::devpipe::test
