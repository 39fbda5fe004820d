#pragma once

#include "core/device/DeviceCommands.h"

#include <atomic>
#include <cstdint>

namespace tesselix {

class CDeviceLink;
struct TransactExchange;

// Command codes of the control channel (byte 3 of a frame).
enum class DeviceCommand : std::uint8_t {
    BeginAccess = 1,
    EndAccess = 2,
    ReadSettings = 3,
    WriteSettings = 4,
    ReadProfileParams = 5,
    WriteProfileParams = 6,
    ReadKeyMap = 7,
    WriteKeyMap = 8,
    ReadMacroArea = 9,
    WriteMacroArea = 10,
    ReadDefaultKeyMap = 15,
    WriteKeyColours = 17,
};

inline constexpr std::size_t kProfileColourAreaSize = 512;

// The keyboard's command set over the link's transactions. Every frame of a command goes
// through CDeviceLink::Transact; status 255 of an answer gives kResultKeyboardRefused and
// 254 kResultKeyboardBusy. An answer too short to carry the bytes a read needs gives
// kResultNoValidAnswer. The active profile is cached in `activeProfileCache` (-1 unknown),
// which the presence handling resets when the last keyboard has gone.
//
// Nothing that cannot be trusted is reported as done: a read (or a single-frame write)
// whose answer may be a late answer to an earlier frame gives kResultUntrustedAnswer, and
// a key map or macro area write that needed a retry (or took such an answer) is read back
// and compared before it succeeds (kResultWriteNotVerified when the keyboard holds other
// bytes). A write that went through at the first attempt costs no read.
class CCommandSet final : public CDeviceCommands {
public:
    CCommandSet(CDeviceLink& link, std::atomic<int>& activeProfileCache)
        : link_(link), activeProfileCache_(activeProfileCache) {}

    DeviceConversation Converse() override;
    int BeginAccess() override;
    int EndAccess() override;
    int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) override;
    int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) override;
    int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                          int offset) override;
    // Bytes beyond the 56 a frame carries are not sent.
    int WriteProfileParams(std::span<const std::uint8_t> data, int offset) override;
    int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) override;
    int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) override;
    int ReadMacroArea(std::span<std::uint8_t> buffer) override;
    int WriteMacroArea(std::span<const std::uint8_t> bytes) override;
    int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) override;
    // Bytes beyond the 56 a frame carries are not sent.
    int WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot, int profile) override;
    // A settings block naming a profile above 2 leaves the active profile unknown.
    int GetActiveProfile() override;
    // Reads and writes the settings block in one conversation.
    int SetActiveProfile(int profile) override;

    // Writes that were read back to be checked, since the command set was made.
    int ReadBacks() const { return readBacks_; }

private:
    int Exchange(DeviceCommand command, std::size_t length, std::size_t offset,
                 std::span<const std::uint8_t> payload, std::span<std::uint8_t> answerData,
                 TransactExchange& exchange);
    int Single(DeviceCommand command, std::size_t length, std::size_t offset,
               std::span<const std::uint8_t> payload = {}, std::span<std::uint8_t> answerData = {});
    int ReadArea(DeviceCommand command, std::size_t base, std::span<std::uint8_t> buffer);
    int WriteArea(DeviceCommand command, DeviceCommand readBack, std::size_t base,
                  std::span<const std::uint8_t> bytes);

    CDeviceLink& link_;
    std::atomic<int>& activeProfileCache_;
    std::atomic<int> readBacks_{0};
};

} // namespace tesselix
