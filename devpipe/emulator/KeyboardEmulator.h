#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix::devpipe {

// The keyboard seen from its own side: its memory, its answers to command frames and what
// it sends to the computer when a key is pressed. Written from the keyboard's view and
// independently of the program's codecs, so that tests can check meaning against it.
// Not thread-safe: the owner serialises access.

inline constexpr std::size_t kEmulatorFrameSize = 64;
inline constexpr std::size_t kEmulatorPayloadSize = 56;
inline constexpr std::size_t kEmulatorSettingsSize = 44;
inline constexpr std::size_t kEmulatorParameterBlockSize = 42;
// Three blocks of 42 bytes, then spare memory: the host reads 56 bytes at each block's
// start, which runs 14 bytes past the third block.
inline constexpr std::size_t kEmulatorParameterAreaSize = 3 * 56;
inline constexpr std::size_t kEmulatorKeySlots = 126;
inline constexpr std::size_t kEmulatorKeyMapSize = kEmulatorKeySlots * 3;
inline constexpr std::size_t kEmulatorKeyMapAreaSize = 3 * kEmulatorKeyMapSize;
inline constexpr std::size_t kEmulatorKeyColourProfileSize = 512;
inline constexpr std::size_t kEmulatorKeyColourAreaSize = 3 * kEmulatorKeyColourProfileSize;
inline constexpr std::size_t kEmulatorMacroUnit = 128;
inline constexpr std::uint8_t kEmulatorFactoryMacroUnits = 32; // 4 KiB

// Settings block fields that the keyboard interprets.
inline constexpr std::size_t kSettingsActiveProfile = 10;
inline constexpr std::size_t kSettingsMacroUnits = 11;
inline constexpr std::size_t kSettingsEffects = 12;

inline constexpr std::uint8_t kStatusAccepted = 0;
inline constexpr std::uint8_t kStatusBusy = 254;
inline constexpr std::uint8_t kStatusRefused = 255;

enum class MemoryArea : int {
    Settings = 0,
    Parameters = 1,
    KeyMaps = 2,
    DefaultKeyMap = 3,
    Macros = 4,
    KeyColours = 5,
};
inline constexpr int kMemoryAreaCount = 6;

enum class FaultKind : int {
    None = 0,
    Drop = 1,      // no answer, the frame is not acted on
    Delay = 2,     // acted on, answered `parameter` ms late
    Corrupt = 3,   // acted on, answer payload scrambled, checksum left stale
    EchoOther = 4, // acted on, the answer names another command
    Status254 = 5, // refused busy, memory untouched
    Status255 = 6, // refused, memory untouched
    Unplug = 7,    // the keyboard leaves on receiving the frame
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int skip = 0;  // frames handled normally first
    int count = 0; // frames that get the fault
    int parameter = 0;
};

using Frame = std::array<std::uint8_t, kEmulatorFrameSize>;

struct FrameOutcome {
    std::optional<Frame> answer;
    int extraDelayMs = 0;
    bool unplug = false;
    // The memory changed and the keyboard has reached a point where it keeps it (end of an
    // access bracket, a settings write): the owner saves the state now.
    bool commit = false;
};

enum class KeyEventKind : std::uint8_t {
    Key = 1,         // keyboard usage
    Modifier = 2,    // modifier bit
    MouseButton = 3, // button bit
    Wheel = 4,       // one step; code 1 up, 0xFFFF down
    Consumer = 5,    // consumer usage
    System = 6,      // system control usage
};

struct KeyEvent {
    KeyEventKind kind;
    bool pressed;
    std::uint16_t code;
    std::uint32_t delayMs; // pause after the event

    bool operator==(const KeyEvent&) const = default;
};

class CKeyboardEmulator {
public:
    CKeyboardEmulator(); // factory contents

    // One frame received on the control channel. Shorter frames are zero-filled, longer
    // ones cut to 64 bytes.
    FrameOutcome HandleFrame(std::span<const std::uint8_t> frame);

    void InjectFault(const Fault& fault) { fault_ = fault; }
    // Whether an injected fault still waits for its frames.
    bool FaultPending() const { return fault_.kind != FaultKind::None; }
    int FramesReceived() const { return framesReceived_; }
    void ResetCounters() { framesReceived_ = 0; }

    std::span<const std::uint8_t> Area(MemoryArea area) const;
    // Direct access that bypasses the frames (and the read-only rule of the default key
    // map). False for a range outside the area.
    bool ReadMemory(MemoryArea area, std::size_t offset, std::span<std::uint8_t> out) const;
    bool WriteMemory(MemoryArea area, std::size_t offset, std::span<const std::uint8_t> data);
    void ResetFactory();

    // The memory as a state file, and back. LoadState leaves the memory unchanged and
    // returns false when the bytes are not a complete, intact state of this keyboard.
    std::string SaveState() const;
    bool LoadState(std::string_view bytes);

    // What the keyboard sends to the computer when the key in `slot` of `profile` is
    // pressed and released. Empty for a key that sends nothing (disabled, built-in
    // function, a macro position the macro area does not hold, bad arguments). An action
    // that sends nothing adds its delay to the event before it.
    std::vector<KeyEvent> KeyOutput(int profile, int slot) const;

    // The macro keys' bank (0 A, 1 B), switched by the keyboard's bank key.
    int Bank() const { return bank_; }
    void SwitchBank() { bank_ ^= 1; }
    // The status bytes last written on the LED channel.
    std::span<const std::uint8_t> LedStatus() const { return ledStatus_; }
    void SetLedStatus(std::span<const std::uint8_t> status);

private:
    struct Memory {
        std::array<std::uint8_t, kEmulatorSettingsSize> settings{};
        std::array<std::uint8_t, kEmulatorParameterAreaSize> parameters{};
        std::array<std::uint8_t, kEmulatorKeyMapAreaSize> keyMaps{};
        std::array<std::uint8_t, kEmulatorKeyMapSize> defaultKeyMap{};
        std::vector<std::uint8_t> macros;
        std::array<std::uint8_t, kEmulatorKeyColourAreaSize> keyColours{};
    };

    static Memory FactoryMemory();
    std::span<std::uint8_t> MutableArea(MemoryArea area);
    FaultKind TakeFault();
    Frame Execute(const Frame& request, bool& commit);
    void AppendMacro(std::size_t position, std::vector<KeyEvent>& events) const;

    Memory memory_;
    Fault fault_;
    int framesReceived_ = 0;
    bool dirty_ = false;
    int bank_ = 0;
    std::vector<std::uint8_t> ledStatus_;
};

// The CRC-32 that ends a state file, over every byte before it.
std::uint32_t StateFileChecksum(std::span<const std::uint8_t> bytes);

// The 16-bit sum of bytes 3..63 that every frame carries in bytes 1-2.
std::uint16_t FrameChecksum(std::span<const std::uint8_t, kEmulatorFrameSize> frame);

} // namespace tesselix::devpipe
