/*
 * Turns keyboard commands into request frames, sends them through the link and reduces the answers
 * to the shared result codes. Exchange handles one frame; Single adds the rule that a doubtful
 * answer is no success, while ReadArea and WriteArea cut larger blocks into frames, and WriteArea
 * settles doubt by reading back. The frames of one call are separate transactions, so a caller
 * that needs several to stay together holds a conversation from Converse around them. The active
 * profile cache is shared with code outside the class and is therefore atomic.
 */
#include "core/device/CommandSet.h"

#include "core/device/DeviceLink.h"
#include "core/device/Frame.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

namespace tesselix {
namespace {

constexpr auto kEndAccessDelay = std::chrono::milliseconds(10);

// The cast folds both bounds into one test: -1 becomes the largest unsigned value and fails just
// as 3 does.
bool IsValidProfile(int profile) {
    return static_cast<unsigned>(profile) < kProfileCount;
}

// The clamp comes before the narrowing: 300 bytes give 56, whereas a bare cast to a byte would
// give 44.
std::uint8_t PayloadLength(std::size_t size) {
    return static_cast<std::uint8_t>(std::min(size, kFrameMaxPayload));
}

// The link uses this to decide whether a late answer to an identical earlier frame still tells the
// current state. A writing command left out here would let a stale read pass as certain.
bool ChangesKeyboard(DeviceCommand command) {
    switch (command) {
    case DeviceCommand::WriteSettings:
    case DeviceCommand::WriteProfileParams:
    case DeviceCommand::WriteKeyMap:
    case DeviceCommand::WriteMacroArea:
    case DeviceCommand::WriteKeyColours:
        return true;
    default:
        return false;
    }
}

} // namespace

int CCommandSet::Exchange(DeviceCommand command, std::size_t length, std::size_t offset,
                          std::span<const std::uint8_t> payload, std::span<std::uint8_t> answerData,
                          TransactExchange& exchange) {
    const Frame request =
        BuildRequest(static_cast<std::uint8_t>(command), static_cast<std::uint8_t>(length),
                     static_cast<std::uint16_t>(offset), payload);
    Frame answer{};
    std::size_t received = 0;
    exchange.changesKeyboard = ChangesKeyboard(command);
    const int result = link_.Transact(request, answer, received, exchange);
    if (result != kResultSuccess) {
        return result;
    }
    switch (answer[kFrameStatusAt]) {
    case kStatusRefused:
        return kResultKeyboardRefused;
    case kStatusBusy:
        return kResultKeyboardBusy;
    default:
        break;
    }
    // For writes answerData is empty, so the header alone is enough. The size of answerData counts
    // here, not the length requested.
    if (received < kFramePayloadAt + answerData.size()) {
        return kResultNoValidAnswer;
    }
    std::copy_n(answer.begin() + kFramePayloadAt, answerData.size(), answerData.begin());
    return kResultSuccess;
}

// On kResultUntrustedAnswer the bytes have already been copied into answerData, so the caller must
// go by the result and not by the buffer.
int CCommandSet::Single(DeviceCommand command, std::size_t length, std::size_t offset,
                        std::span<const std::uint8_t> payload, std::span<std::uint8_t> answerData) {
    TransactExchange exchange;
    const int result = Exchange(command, length, offset, payload, answerData, exchange);
    // Data that may be another frame's, or a write that may not have landed, is not
    // reported as done. The brackets carry nothing either way.
    const bool bracket =
        command == DeviceCommand::BeginAccess || command == DeviceCommand::EndAccess;
    if (result == kResultSuccess && !exchange.certain && !bracket) {
        return kResultUntrustedAnswer;
    }
    return result;
}

// A key map of 378 bytes takes seven frames, six of 56 and one of 42 at base + 336. An empty
// buffer succeeds with nothing sent.
int CCommandSet::ReadArea(DeviceCommand command, std::size_t base, std::span<std::uint8_t> buffer) {
    for (std::size_t at = 0; at < buffer.size(); at += kFrameMaxPayload) {
        const auto length = PayloadLength(buffer.size() - at);
        const int result = Single(command, length, base + at, {}, buffer.subspan(at, length));
        if (result != kResultSuccess) {
            return result;
        }
    }
    return kResultSuccess;
}

// Uses Exchange rather than Single because a doubtful answer must not stop the transfer: it is
// noted in `check` and settled after the last piece by comparing the whole area.
int CCommandSet::WriteArea(DeviceCommand command, DeviceCommand readBack, std::size_t base,
                           std::span<const std::uint8_t> bytes) {
    bool check = false;
    for (std::size_t at = 0; at < bytes.size(); at += kFrameMaxPayload) {
        const auto length = PayloadLength(bytes.size() - at);
        TransactExchange exchange;
        const int result =
            Exchange(command, length, base + at, bytes.subspan(at, length), {}, exchange);
        if (result != kResultSuccess) {
            return result;
        }
        // A piece sent again, or answered by what may be another frame's answer, may not be
        // where it belongs (a late answer taken for it by a keyboard that does not echo).
        check = check || exchange.attempts > 1 || !exchange.certain;
    }
    if (!check) {
        return kResultSuccess;
    }
    ++readBacks_;
    std::vector<std::uint8_t> held(bytes.size());
    const int read = ReadArea(readBack, base, held);
    if (read != kResultSuccess) {
        return read;
    }
    return std::equal(held.begin(), held.end(), bytes.begin()) ? kResultSuccess
                                                               : kResultWriteNotVerified;
}

DeviceConversation CCommandSet::Converse() {
    return link_.Converse();
}

int CCommandSet::BeginAccess() {
    return Single(DeviceCommand::BeginAccess, 0, 0);
}

int CCommandSet::EndAccess() {
    std::this_thread::sleep_for(kEndAccessDelay);
    return Single(DeviceCommand::EndAccess, 0, 0);
}

int CCommandSet::ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) {
    return Single(DeviceCommand::ReadSettings, kSettingsBlockSize, 0, {}, block);
}

int CCommandSet::WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) {
    return Single(DeviceCommand::WriteSettings, kSettingsBlockSize, 0, block);
}

// The span passed on is the full 56 bytes whatever `length` asks for, so an answer with less
// payload gives kResultNoValidAnswer.
int CCommandSet::ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                                   int offset) {
    return Single(DeviceCommand::ReadProfileParams, static_cast<std::size_t>(length),
                  static_cast<std::size_t>(offset), {}, buffer);
}

int CCommandSet::WriteProfileParams(std::span<const std::uint8_t> data, int offset) {
    return Single(DeviceCommand::WriteProfileParams, PayloadLength(data.size()),
                  static_cast<std::size_t>(offset), data);
}

int CCommandSet::ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) {
    if (!IsValidProfile(profile)) {
        return kResultBadProfile;
    }
    // Key maps lie back to back, so profile 2 starts at 2 × 378 = 756.
    return ReadArea(DeviceCommand::ReadKeyMap, static_cast<std::size_t>(profile) * kKeyMapSize,
                    buffer);
}

int CCommandSet::WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) {
    if (!IsValidProfile(profile)) {
        return kResultBadProfile;
    }
    return WriteArea(DeviceCommand::WriteKeyMap, DeviceCommand::ReadKeyMap,
                     static_cast<std::size_t>(profile) * kKeyMapSize, keyMap);
}

int CCommandSet::ReadMacroArea(std::span<std::uint8_t> buffer) {
    return ReadArea(DeviceCommand::ReadMacroArea, 0, buffer);
}

int CCommandSet::WriteMacroArea(std::span<const std::uint8_t> bytes) {
    return WriteArea(DeviceCommand::WriteMacroArea, DeviceCommand::ReadMacroArea, 0, bytes);
}

int CCommandSet::ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) {
    return ReadArea(DeviceCommand::ReadDefaultKeyMap, 0, buffer);
}

int CCommandSet::WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot,
                                 int profile) {
    // Slot 10 of profile 1 lies at 10 × 3 + 512 = 542.
    const auto offset = static_cast<std::size_t>(firstSlot) * 3 +
                        static_cast<std::size_t>(profile) * kProfileColourAreaSize;
    return Single(DeviceCommand::WriteKeyColours, PayloadLength(colours.size()), offset, colours);
}

int CCommandSet::GetActiveProfile() {
    const int cached = activeProfileCache_.load();
    if (cached >= 0) {
        return cached;
    }
    std::array<std::uint8_t, kSettingsBlockSize> block{};
    // A failure is not cached, so the next call asks the keyboard again.
    if (ReadSettings(block) != kResultSuccess) {
        return -1;
    }
    const int profile = block[kSettingsActiveProfileAt];
    if (!IsValidProfile(profile)) {
        return -1;
    }
    activeProfileCache_.store(profile);
    return profile;
}

int CCommandSet::SetActiveProfile(int profile) {
    if (!IsValidProfile(profile)) {
        return kResultBadProfile;
    }
    // Held until the return, so no other thread's settings write can fall between the read and the
    // write and be overwritten with old bytes.
    const DeviceConversation conversation = Converse();
    std::array<std::uint8_t, kSettingsBlockSize> block{};
    if (const int read = ReadSettings(block); read != kResultSuccess) {
        return read;
    }
    block[kSettingsActiveProfileAt] = static_cast<std::uint8_t>(profile);
    const int written = WriteSettings(block);
    // A write reported as failed may still have landed, so neither the old nor the new profile can
    // be assumed. A failed read returns earlier and leaves the cache as it was.
    activeProfileCache_.store(written == kResultSuccess ? profile : -1);
    return written;
}

} // namespace tesselix
