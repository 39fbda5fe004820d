/*
 * Loads a built library by its path, sends it requests as a program would and records what its
 * callbacks report. Each request helper computes the request id over the same arguments it then
 * passes, because the library refuses a request whose id does not match. RecordNotice() runs on
 * the library's threads and stores each notification in the one shared CNotices, where tests wait
 * for it with the matchers Answer(), Count() and ReportOn(). Send() passes no callback, so a
 * control read must be registered through Subscribe() before an answer can be heard.
 * ChangeKeyMapsOfState() needs no library: it edits a saved state through an emulator of its own.
 */
#include "tests/devpipe/LibraryClient.h"

#include "devpipe/emulator/KeyboardEmulator.h"
#include "tests/support/HostRequestFrame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace tesselix::devpipe::test {

namespace {

using namespace std::chrono_literals;

} // namespace

std::string ChangeKeyMapsOfState(const std::string& state, std::size_t writeAt, const Bytes& data,
                                 std::size_t readAt, Bytes& held) {
    CKeyboardEmulator keyboard;
    held.assign(3, 0);
    // The old bytes are read before the new ones are written, so `held` shows the state as it was
    // found. The first step that fails stops the rest and gives an empty result.
    if (!keyboard.LoadState(state) || !keyboard.ReadMemory(MemoryArea::KeyMaps, readAt, held) ||
        !keyboard.WriteMemory(MemoryArea::KeyMaps, writeAt, data)) {
        return {};
    }
    return keyboard.SaveState();
}

Exports LoadExports(const char* path) {
    Exports e;
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the library's symbols out of the lookup for objects loaded later.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr) << dlerror();
    if (library == nullptr) {
        return e;
    }
    const char* missing =
        BindDevPipeExports(e, [&](const char* name) { return dlsym(library, name); });
    if (missing != nullptr) {
        ADD_FAILURE() << "the library has no " << missing;
    }
    EXPECT_NE(e.acquireKeyboard, nullptr) << "the keyboard lock";
    // Assigns just the controls' base part of `e`, so the exports bound above stay as they are.
    static_cast<tesselix::test::EmulatorControls&>(e) = tesselix::test::BindEmulatorControls(
        [&](const char* name) { return dlsym(library, name); });
    EXPECT_EQ(tesselix::test::MissingControls(e), "");
    return e;
}

void CNotices::Add(const DevPipeNotification& notification) {
    const DevPipeRequest& request = *notification.request;
    // The thread id is taken here because Add() runs on the thread that called back. `value` is
    // the byte count for a report and the number of keyboards for a device change.
    Notice notice{notification.kind,          request.tag, request.value, {}, -1,
                  std::this_thread::get_id(), &request};
    if (notification.kind == DEVPIPE_NOTIFY_REPORT) {
        // The bytes are copied, so a test can look at them long after the callback returned.
        // `record` stays a bare pointer that serves as a handle.
        notice.report.assign(request.report, request.report + request.value);
        if (request.description->consumerUsage != nullptr) {
            notice.consumerUsage = *request.description->consumerUsage;
        }
    }
    {
        const std::lock_guard lock(mutex_);
        notices_.push_back(std::move(notice));
    }
    // Notified after the lock is released, so that a woken waiter does not run straight into a
    // held mutex.
    changed_.notify_all();
}

std::optional<Notice> CNotices::WaitFor(const std::function<bool(const Notice&)>& match) {
    std::unique_lock lock(mutex_);
    std::optional<Notice> found;
    // The notices already recorded are searched before any waiting, so one that came early is not
    // missed. `match` runs with the mutex held and must not call back into CNotices. After five
    // seconds without a match the result is empty.
    changed_.wait_for(lock, 5s, [&] {
        for (const Notice& notice : notices_) {
            if (match(notice)) {
                // Copied under the lock, since a later push_back may move the stored notices.
                found = notice;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::size_t CNotices::Count(const std::function<bool(const Notice&)>& match) {
    const std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(notices_.begin(), notices_.end(), match));
}

std::vector<Notice> CNotices::All(const std::function<bool(const Notice&)>& match) {
    const std::lock_guard lock(mutex_);
    std::vector<Notice> matching;
    std::copy_if(notices_.begin(), notices_.end(), std::back_inserter(matching), match);
    return matching;
}

void CNotices::Clear() {
    const std::lock_guard lock(mutex_);
    // A notification still on its way is recorded after this, so callers clear before they send
    // and not after.
    notices_.clear();
}

CNotices& Notices() {
    static CNotices notices;
    return notices;
}

int RecordNotice(const DevPipeNotification* notification) {
    Notices().Add(*notification);
    return 1;
}

std::function<bool(const Notice&)> Answer(std::uint8_t command) {
    // The command is captured by value because the matcher outlives this call. Byte 3 of an answer
    // repeats the command it belongs to.
    return [command](const Notice& notice) {
        return notice.kind == DEVPIPE_NOTIFY_REPORT && notice.tag == DEVPIPE_TAG_CTRL &&
               notice.report.size() == 64 && notice.report[3] == command;
    };
}

std::function<bool(const Notice&)> Count(std::uint32_t count) {
    return [count](const Notice& notice) {
        return notice.kind == DEVPIPE_NOTIFY_DEVICES_CHANGED && notice.tag == DEVPIPE_TAG_CTRL &&
               notice.value == count;
    };
}

std::function<bool(const Notice&)> ReportOn(std::uint32_t tag) {
    return [tag](const Notice& notice) {
        return notice.kind == DEVPIPE_NOTIFY_REPORT && notice.tag == tag;
    };
}

DevPipeSelector Selector(std::uint16_t usagePage, std::uint16_t usage) {
    return {DEVPIPE_SELECT_ALL, DEVPIPE_VENDOR_ID, DEVPIPE_PRODUCT_ID, usagePage, usage, 0};
}

Bytes Frame(std::uint8_t command, std::uint8_t length, std::uint16_t offset, const Bytes& payload) {
    const auto frame = ::tesselix::test::HostRequestFrame(command, length, offset, payload);
    return Bytes(frame.begin(), frame.end());
}

int Send(const Exports& library, const Bytes& frame) {
    const std::uint32_t id = DevPipeRequestIdOf(&kControl, nullptr, 0, frame.data(), frame.size());
    return library.requestWriteOne(&kControl, nullptr, 0, frame.data(),
                                   static_cast<int>(frame.size()), id, nullptr);
}

int SendAll(const Exports& library, const Bytes& frames) {
    const std::uint32_t id =
        DevPipeRequestIdOf(&kControl, nullptr, 0, frames.data(), frames.size());
    return library.requestWrite(&kControl, nullptr, 0, frames.data(),
                                static_cast<int>(frames.size()), id, nullptr);
}

int WriteLedStatus(const Exports& library, const Bytes& status, DevPipeUnitId* unitId) {
    // The callback and the tag go into the id as well, exactly as they are passed below.
    const std::uint32_t id =
        DevPipeRequestIdOf(&kLed, &RecordNotice, DEVPIPE_TAG_LED, status.data(), status.size());
    return library.requestStatusWrite(&kLed, &RecordNotice, DEVPIPE_TAG_LED, status.data(),
                                      static_cast<int>(status.size()), id, unitId);
}

DevPipeUnitId Subscribe(const Exports& library, const DevPipeSelector& selector, std::uint32_t tag,
                        DevPipeCallback callback) {
    DevPipeUnitId unitId = 0;
    const std::uint32_t id = DevPipeRequestIdOf(&selector, callback, tag, nullptr, 0);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(library.requestAsyncRead(&selector, callback, tag, id, &unitId), 1);
    EXPECT_NE(unitId, 0u);
    return unitId;
}

int CountKeyboards(const Exports& library) {
    return library.requestGetDeviceCount(
        &kControl, nullptr, 0, DevPipeRequestIdOf(&kControl, nullptr, 0, nullptr, 0), nullptr);
}

std::pair<int, std::string> DebugQuery(const Exports& library, int query) {
    // Filled with zeros, so a query that writes no text gives an empty string.
    std::array<char, 512> text{};
    const int value = library.debug(query, text.data(), static_cast<int>(text.size()));
    return {value, text.data()};
}

} // namespace tesselix::devpipe::test
