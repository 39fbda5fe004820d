#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>

namespace tesselix {

// Result codes of every device operation.
inline constexpr int kResultSuccess = 1;
inline constexpr int kResultNoKeyboard = 0;         // no keyboard, or waiting failed
inline constexpr int kResultFrameRefused = -1;      // the device library refused the frame
inline constexpr int kResultNoValidAnswer = -2;     // no valid answer after three attempts
inline constexpr int kResultKeyboardRefused = -102; // answer status 255
inline constexpr int kResultKeyboardBusy = -103;    // answer status 254
inline constexpr int kResultBadProfile = -201;      // profile above 2, nothing sent
// Beyond the protocol's own result codes:
// the answer to a read could not be told apart from a late answer to an earlier frame (a
// keyboard that does not echo length and offset), so its data is not trusted
inline constexpr int kResultUntrustedAnswer = -104;
// another program holds the keyboard (its conversation lock) for longer than the link waits;
// nothing was sent
inline constexpr int kResultKeyboardInUse = -105;
// a write that needed a retry was read back and the keyboard does not hold what was written
inline constexpr int kResultWriteNotVerified = -106;

inline constexpr std::size_t kSettingsBlockSize = 44;
inline constexpr std::size_t kKeyMapSize = 378; // 126 entries of 3 bytes
inline constexpr std::size_t kFramePayloadSize = 56;
inline constexpr int kProfileCount = 3;

// Bytes of the settings block the system reads: the active profile, and the macro-area
// capacity in units of 128 bytes.
inline constexpr std::size_t kSettingsActiveProfileAt = 10;
inline constexpr std::size_t kSettingsMacroCapacityAt = 11;
inline constexpr std::size_t kMacroCapacityUnit = 128;

// Whoever hands out conversations (the device link): told when one ends.
class CConversationOwner {
public:
    virtual void EndConversation() = 0;

protected:
    ~CConversationOwner() = default;
};

// Holds the keyboard for one conversation while it lives; see CDeviceCommands::Converse.
// Move-only; an empty one (a stand-in's) holds nothing.
class DeviceConversation {
public:
    DeviceConversation() = default;
    explicit DeviceConversation(CConversationOwner& owner) : owner_(&owner) {}
    DeviceConversation(DeviceConversation&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)) {}
    DeviceConversation& operator=(DeviceConversation&& other) noexcept {
        if (this != &other) {
            Reset();
            owner_ = std::exchange(other.owner_, nullptr);
        }
        return *this;
    }
    DeviceConversation(const DeviceConversation&) = delete;
    DeviceConversation& operator=(const DeviceConversation&) = delete;
    ~DeviceConversation() { Reset(); }

    // Ends the conversation now rather than when the guard goes.
    void Reset() {
        if (owner_ != nullptr) {
            std::exchange(owner_, nullptr)->EndConversation();
        }
    }
    bool Holds() const { return owner_ != nullptr; }

private:
    CConversationOwner* owner_ = nullptr;
};

// The keyboard's command set. Every command blocks until its last frame is answered and
// returns one of the result codes above; none throws and none shows anything. Chunked
// transfers move 56-byte pieces and stop at the first failing piece: pieces already read
// stay in the buffer, pieces already written stay in the keyboard.
class CDeviceCommands {
public:
    virtual ~CDeviceCommands() = default;

    // Holds the keyboard for one conversation (an access bracket, a download, a
    // read-modify-write of the settings) until the returned guard ends: frames of other
    // threads wait, so that none lands inside the conversation. A thread may nest
    // conversations. The keyboard answers other threads only once the guard ends, so a
    // holder must never wait for another thread that talks to the keyboard or that
    // takes a lock this thread holds. The keyboard is also held against other programs
    // (the device library's keyboard lock): a conversation that cannot get it within the
    // link's wait sends nothing, and every command in it returns kResultKeyboardInUse.
    // A stand-in that serves one thread returns an empty guard.
    virtual DeviceConversation Converse() { return {}; }

    // Bracket every write of parameters, key maps, macro area and key colours.
    virtual int BeginAccess() = 0;
    // Sleeps 10 ms before sending, so that it follows the last write by at least that.
    virtual int EndAccess() = 0;

    virtual int ReadSettings(std::span<std::uint8_t, kSettingsBlockSize> block) = 0;
    virtual int WriteSettings(std::span<const std::uint8_t, kSettingsBlockSize> block) = 0;

    // Reads `length` bytes at `offset` of the parameter area (profile × 42 + field); the
    // answer always fills the whole 56-byte buffer.
    virtual int ReadProfileParams(std::span<std::uint8_t, kFramePayloadSize> buffer, int length,
                                  int offset) = 0;
    // Writes up to 56 bytes at `offset` of the parameter area.
    virtual int WriteProfileParams(std::span<const std::uint8_t> data, int offset) = 0;

    // Profile 0 to 2; any other gives kResultBadProfile with nothing sent.
    virtual int ReadKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer, int profile) = 0;
    virtual int WriteKeyMap(std::span<const std::uint8_t, kKeyMapSize> keyMap, int profile) = 0;

    // The macro area from offset 0; a transfer of 0 bytes succeeds with nothing sent.
    virtual int ReadMacroArea(std::span<std::uint8_t> buffer) = 0;
    virtual int WriteMacroArea(std::span<const std::uint8_t> bytes) = 0;

    virtual int ReadDefaultKeyMap(std::span<std::uint8_t, kKeyMapSize> buffer) = 0;

    // Up to 56 colour bytes (red, green, blue per slot) from `firstSlot` of `profile`'s
    // per-key colour area.
    virtual int WriteKeyColours(std::span<const std::uint8_t> colours, int firstSlot,
                                int profile) = 0;

    // The cached active profile, read from the settings block when unknown; -1 when it
    // cannot be read.
    virtual int GetActiveProfile() = 0;
    // Reads the settings block and writes it back with `profile` active. A profile outside
    // 0 to 2 gives kResultBadProfile with nothing sent; a failed write leaves the cache
    // unknown, so that the next GetActiveProfile asks the keyboard which profile it runs.
    virtual int SetActiveProfile(int profile) = 0;
};

} // namespace tesselix
