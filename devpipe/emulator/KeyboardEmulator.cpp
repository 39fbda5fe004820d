/*
 * Plays the keyboard's side of a frame protocol over one block of emulated memory. HandleFrame
 * counts a frame, takes any injected fault, lets Execute check the request and read or change
 * memory through the command table, then adds the checksum and whatever damage the fault asks for.
 * KeyOutput works on the same memory from the other end: it decodes a slot's three-byte entry into
 * events, and hands macro entries to AppendMacro, which walks the macro area. Writes set a dirty
 * flag, which a later end-of-access command turns into a request that the owner save the state.
 * The macro area's size has to stay equal to the capacity byte in the settings times the macro
 * unit, because loading a saved state checks exactly that.
 */
#include "devpipe/emulator/KeyboardEmulator.h"

#include "devpipe/emulator/ByteOrder.h"

#include <algorithm>

namespace tesselix::devpipe {

namespace {

// A frame is laid out as report id in byte 0, checksum in bytes 1-2, command in 3, length in 4, a
// 16-bit offset in 5-6, status in 7 and payload in 8 to 63, which gives the 56 payload bytes.
// Requests and answers share this layout.
constexpr std::uint8_t kControlReportId = 4;
constexpr std::size_t kCommandByte = 3;
constexpr std::size_t kLengthByte = 4;
constexpr std::size_t kOffsetByte = 5;
constexpr std::size_t kStatusByte = 7;
constexpr std::size_t kPayloadByte = 8;

// WriteSettings is separate from Write because it protects part of its area, checks the profile
// number and asks for a save at once instead of waiting for EndAccess.
enum class CommandAction { BeginAccess, EndAccess, Read, Write, WriteSettings };

// Ties a command code to what it does and the memory it works on. BeginAccess and EndAccess use no
// memory range, so the area in their rows has no effect.
struct CommandRow {
    std::uint8_t code;
    CommandAction action;
    MemoryArea area;
};

// The keyboard's command set. Codes not listed are refused.
constexpr CommandRow kCommands[] = {
    {1, CommandAction::BeginAccess, MemoryArea::Settings},
    {2, CommandAction::EndAccess, MemoryArea::Settings},
    {3, CommandAction::Read, MemoryArea::Settings},
    {4, CommandAction::WriteSettings, MemoryArea::Settings},
    {5, CommandAction::Read, MemoryArea::Parameters},
    {6, CommandAction::Write, MemoryArea::Parameters},
    {7, CommandAction::Read, MemoryArea::KeyMaps},
    {8, CommandAction::Write, MemoryArea::KeyMaps},
    {9, CommandAction::Read, MemoryArea::Macros},
    {10, CommandAction::Write, MemoryArea::Macros},
    {15, CommandAction::Read, MemoryArea::DefaultKeyMap},
    {17, CommandAction::Write, MemoryArea::KeyColours},
};

// The result points into the constant table, so it stays valid and nobody frees it. Null means an
// unlisted code, which Execute answers with the refused status.
const CommandRow* FindCommand(std::uint8_t code) {
    for (const CommandRow& row : kCommands) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// ---- Factory contents ----

struct KeyMapRow {
    std::uint8_t slot;
    // Kind, first data byte, second data byte: the same three bytes that KeyOutput decodes after
    // they are copied into the key maps.
    std::uint8_t entry[3];
};

// The default key map: slots are matrix positions, eight rows to a column. G1 to G9 of bank
// A and of bank B (G codes 1 to 18) have slots of their own; slot 53 is the Fn key.
constexpr KeyMapRow kDefaultKeyMap[] = {
    {0, {0x06, 0xA2, 1}},      {1, {0x06, 0xA2, 2}},      {2, {0x06, 0xA2, 3}},
    {3, {0x06, 0xA2, 4}},      {4, {0x06, 0xA2, 5}},      {5, {0x06, 0xA2, 6}},
    {6, {0x06, 0xA2, 7}},      {7, {0x06, 0xA2, 8}},      {15, {0x06, 0xA2, 9}},
    {22, {0x06, 0xA2, 10}},    {23, {0x06, 0xA2, 11}},    {30, {0x06, 0xA2, 12}},
    {31, {0x06, 0xA2, 13}},    {39, {0x06, 0xA2, 14}},    {47, {0x06, 0xA2, 15}},
    {55, {0x06, 0xA2, 16}},    {63, {0x06, 0xA2, 17}},    {71, {0x06, 0xA2, 18}},
    {8, {0x02, 0x02, 0x29}},   {9, {0x02, 0x02, 0x35}},   {10, {0x02, 0x02, 0x2B}},
    {11, {0x02, 0x02, 0x39}},  {12, {0x02, 0x01, 0x02}},  {13, {0x02, 0x01, 0x01}},
    {16, {0x02, 0x02, 0x3A}},  {17, {0x02, 0x02, 0x1E}},  {18, {0x02, 0x02, 0x14}},
    {19, {0x02, 0x02, 0x04}},  {20, {0x02, 0x02, 0x1D}},  {21, {0x02, 0x01, 0x08}},
    {24, {0x02, 0x02, 0x3B}},  {25, {0x02, 0x02, 0x1F}},  {26, {0x02, 0x02, 0x1A}},
    {27, {0x02, 0x02, 0x16}},  {28, {0x02, 0x02, 0x1B}},  {29, {0x02, 0x01, 0x04}},
    {32, {0x02, 0x02, 0x3C}},  {33, {0x02, 0x02, 0x20}},  {34, {0x02, 0x02, 0x08}},
    {35, {0x02, 0x02, 0x07}},  {36, {0x02, 0x02, 0x06}},  {37, {0x02, 0x02, 0x2C}},
    {38, {0x02, 0x02, 0x46}},  {40, {0x02, 0x02, 0x3D}},  {41, {0x02, 0x02, 0x21}},
    {42, {0x02, 0x02, 0x15}},  {43, {0x02, 0x02, 0x09}},  {44, {0x02, 0x02, 0x19}},
    {45, {0x02, 0x01, 0x40}},  {46, {0x02, 0x02, 0x47}},  {48, {0x02, 0x02, 0x3E}},
    {49, {0x02, 0x02, 0x22}},  {50, {0x02, 0x02, 0x17}},  {51, {0x02, 0x02, 0x0A}},
    {52, {0x02, 0x02, 0x05}},  {53, {0x05, 0x02, 0x02}},  {54, {0x02, 0x02, 0x2E}},
    {56, {0x02, 0x02, 0x3F}},  {57, {0x02, 0x02, 0x23}},  {58, {0x02, 0x02, 0x1C}},
    {59, {0x02, 0x02, 0x0B}},  {60, {0x02, 0x02, 0x11}},  {61, {0x02, 0x02, 0x65}},
    {62, {0x02, 0x02, 0x48}},  {64, {0x02, 0x02, 0x40}},  {65, {0x02, 0x02, 0x24}},
    {66, {0x02, 0x02, 0x18}},  {67, {0x02, 0x02, 0x0D}},  {68, {0x02, 0x02, 0x10}},
    {69, {0x02, 0x01, 0x10}},  {70, {0x02, 0x02, 0x49}},  {72, {0x02, 0x02, 0x41}},
    {73, {0x02, 0x02, 0x25}},  {74, {0x02, 0x02, 0x0C}},  {75, {0x02, 0x02, 0x0E}},
    {76, {0x02, 0x02, 0x36}},  {77, {0x02, 0x01, 0x80}},  {78, {0x02, 0x02, 0x4A}},
    {79, {0x02, 0x02, 0x64}},  {80, {0x02, 0x02, 0x42}},  {81, {0x02, 0x02, 0x26}},
    {82, {0x02, 0x02, 0x12}},  {83, {0x02, 0x02, 0x0F}},  {84, {0x02, 0x02, 0x37}},
    {85, {0x02, 0x02, 0x50}},  {86, {0x02, 0x02, 0x4B}},  {87, {0x02, 0x02, 0x59}},
    {88, {0x02, 0x02, 0x43}},  {89, {0x02, 0x02, 0x27}},  {90, {0x02, 0x02, 0x13}},
    {91, {0x02, 0x02, 0x33}},  {92, {0x02, 0x02, 0x38}},  {93, {0x02, 0x02, 0x51}},
    {94, {0x02, 0x02, 0x4C}},  {95, {0x02, 0x02, 0x5A}},  {96, {0x02, 0x02, 0x44}},
    {97, {0x02, 0x02, 0x2D}},  {98, {0x02, 0x02, 0x2F}},  {99, {0x02, 0x02, 0x34}},
    {100, {0x02, 0x01, 0x20}}, {101, {0x02, 0x02, 0x4F}}, {102, {0x02, 0x02, 0x4D}},
    {103, {0x02, 0x02, 0x5B}}, {104, {0x02, 0x02, 0x45}}, {105, {0x02, 0x02, 0x2A}},
    {106, {0x02, 0x02, 0x30}}, {107, {0x02, 0x02, 0x28}}, {108, {0x02, 0x02, 0x52}},
    {109, {0x02, 0x02, 0x31}}, {110, {0x02, 0x02, 0x4E}}, {111, {0x02, 0x02, 0x63}},
    {112, {0x02, 0x02, 0x53}}, {113, {0x02, 0x02, 0x54}}, {114, {0x02, 0x02, 0x55}},
    {115, {0x02, 0x02, 0x56}}, {116, {0x02, 0x02, 0x57}}, {117, {0x02, 0x02, 0x58}},
    {118, {0x02, 0x02, 0x62}}, {120, {0x02, 0x02, 0x5F}}, {121, {0x02, 0x02, 0x60}},
    {122, {0x02, 0x02, 0x61}}, {123, {0x02, 0x02, 0x5C}}, {124, {0x02, 0x02, 0x5D}},
    {125, {0x02, 0x02, 0x5E}},
};

// Bytes 0-9 of the settings block: the keyboard's own identification, never changed.
constexpr std::uint8_t kSettingsIdentification[10] = {0x54, 0x58, 0x01, 0x07, 0x00,
                                                      0x02, 0x00, 0x00, 0x00, 0x00};
// Effects offered, in display order.
constexpr std::uint8_t kOfferedEffects[] = {1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                            11, 12, 13, 14, 15, 16, 17, 18, 20};

struct ParameterRow {
    std::uint8_t field;
    std::uint8_t values[3];
    std::uint8_t count;
};

// The part of a parameter block that differs between factory profiles; FillParameterBlock supplies
// the rest.
struct FactoryProfile {
    std::uint8_t effect;
    std::uint8_t colour[3];
};

// Profile 1: wave in many colours; profile 2: steady blue; profile 3: the user lighting.
constexpr FactoryProfile kFactoryProfiles[3] = {
    {1, {0xFF, 0x00, 0x00}},
    {6, {0x00, 0x40, 0xFF}},
    {20, {0xFF, 0xFF, 0xFF}},
};

// These are byte offsets inside one 42-byte parameter block. The colour offsets mark the first of
// three bytes, so the last byte used here is 32.
constexpr std::uint8_t kBrightness = 1;
constexpr std::uint8_t kSpeed = 2;
constexpr std::uint8_t kDirection = 3;
constexpr std::uint8_t kMultiColour = 4;
constexpr std::uint8_t kSingleColour = 5;
constexpr std::uint8_t kBaseColour = 9;
constexpr std::uint8_t kReportRate = 15;
constexpr std::uint8_t kSecondColour = 25;
constexpr std::uint8_t kThirdColour = 30;

// Writes only the named fields and leaves the other bytes as they are, so the block must arrive
// zeroed, as FactoryMemory provides it. It must also hold at least 33 bytes, since the third
// colour ends at offset 32.
void FillParameterBlock(std::span<std::uint8_t> block, const FactoryProfile& profile) {
    block[0] = profile.effect;
    block[kBrightness] = 4;
    block[kSpeed] = 2;
    block[kDirection] = 0xFF;
    block[kMultiColour] = profile.effect == 1 ? 1 : 0;
    std::copy_n(profile.colour, 3, block.begin() + kSingleColour);
    std::fill_n(block.begin() + kBaseColour, 3, std::uint8_t{0xFF});
    block[kReportRate] = 3;
    const std::uint8_t second[3] = {0x00, 0xFF, 0x00};
    const std::uint8_t third[3] = {0x00, 0x00, 0xFF};
    std::copy_n(second, 3, block.begin() + kSecondColour);
    std::copy_n(third, 3, block.begin() + kThirdColour);
}

// Key colours of a profile: a hue that runs along the 21 columns of the light grid.
void FillKeyColours(std::span<std::uint8_t> profileColours, int profile) {
    constexpr int kColumns = 21;
    // The 126 slots take 378 of a profile's 512 bytes; the remainder keeps the zeros it was
    // created with.
    for (std::size_t slot = 0; slot < kEmulatorKeySlots; ++slot) {
        const int column = static_cast<int>(slot) % kColumns;
        // Multiplying before dividing lets the last column reach the full value: column 10 gives
        // 127 and column 20 gives 255, while dividing 255 by 20 first would stop at 240.
        const int ramp = column * 255 / (kColumns - 1);
        // From the first column to the last, profile 0 runs from (255, 0, 0) to (0, 255, 255),
        // profile 1 from (0, 255, 0) to (0, 0, 255) and profile 2 from (255, 255, 255) to (0, 0,
        // 255).
        const std::uint8_t red = static_cast<std::uint8_t>(profile == 1 ? 0 : 255 - ramp);
        const std::uint8_t green = static_cast<std::uint8_t>(profile == 0 ? ramp : 255 - ramp);
        const std::uint8_t blue = static_cast<std::uint8_t>(profile == 2 ? 255 : ramp);
        profileColours[slot * 3] = red;
        profileColours[slot * 3 + 1] = green;
        profileColours[slot * 3 + 2] = blue;
    }
}

// An empty macro area: magic, size 16, no macros, names stored.
constexpr std::uint8_t kEmptyMacroArea[16] = {0xAA, 0x55, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// ---- Oracle ----

// Consumer usages of the keyboard's media key codes 0xC0 + n.
constexpr std::uint16_t kMediaKeyUsages[] = {
    0x00E9, 0x00EA, 0x0183, 0x018A, 0x0192, 0x0194, 0x0221, 0x0223, 0x0224,
    0x0225, 0x0226, 0x0227, 0x022A, 0x00E2, 0x00CD, 0x00B7, 0x00B6, 0x00B5,
};
constexpr std::uint8_t kFirstMediaKeyCode = 0xC0;

void AppendTap(std::vector<KeyEvent>& events, KeyEventKind kind, std::uint16_t code) {
    // One allocation for a key's pair: every key of every profile is asked this way.
    if (events.empty()) {
        events.reserve(2);
    }
    events.push_back({kind, true, code, 0});
    events.push_back({kind, false, code, 0});
}

// A keyboard key code: a keyboard usage, or one of the media keys the keyboard sends as
// consumer usages. Returns false for a code that sends nothing.
bool KeyboardCodeEvent(std::uint8_t code, bool pressed, KeyEvent& event) {
    if (code == 0) {
        return false;
    }
    if (code >= kFirstMediaKeyCode) {
        // Code 0xC2 gives index 2 and so usage 0x0183. The table has 18 entries, so codes from
        // 0xD2 up find none and fall through to be sent as plain keyboard usages.
        const std::size_t index = code - kFirstMediaKeyCode;
        if (index < std::size(kMediaKeyUsages)) {
            event = {KeyEventKind::Consumer, pressed, kMediaKeyUsages[index], 0};
            return true;
        }
    }
    event = {KeyEventKind::Key, pressed, code, 0};
    return true;
}

constexpr std::uint8_t kMouseButtons = 0x01;
constexpr std::uint8_t kMouseWheel = 0x05;
constexpr std::uint16_t kWheelDown = 0xFFFF;

// A wheel step is a single event with no release, which is why KeyOutput pushes it alone instead
// of calling AppendTap. Directions other than 0x01 and 0xFF send nothing and leave the event
// untouched.
bool WheelEvent(std::uint8_t direction, KeyEvent& event) {
    if (direction == 0x01 || direction == 0xFF) {
        event = {KeyEventKind::Wheel, true, direction == 0x01 ? std::uint16_t{1} : kWheelDown, 0};
        return true;
    }
    return false;
}

// One macro action: the device kind in bits 12-14 of its word, two data bytes.
bool MacroActionEvent(std::uint16_t word, std::uint8_t first, std::uint8_t second,
                      KeyEvent& event) {
    // The top bit is the press flag and the low 12 bits are a delay that AppendMacro reads. For
    // example, 0xA005 is kind 2, pressed, with delay field 5; 0x2005 is the matching release.
    const int deviceKind = (word >> 12) & 0x7;
    const bool pressed = (word & 0x8000) != 0;
    switch (deviceKind) {
    case 2:
        if (first == 0x01 && second != 0) {
            event = {KeyEventKind::Modifier, pressed, second, 0};
            return true;
        }
        return first == 0x02 && KeyboardCodeEvent(second, pressed, event);
    case 4: {
        const std::uint16_t usage = static_cast<std::uint16_t>(first | (second << 8));
        if (usage == 0) {
            return false;
        }
        event = {KeyEventKind::System, pressed, usage, 0};
        return true;
    }
    case 1:
        if (first == kMouseButtons && second != 0) {
            event = {KeyEventKind::MouseButton, pressed, second, 0};
            return true;
        }
        // A wheel step has no release, so an action without the press flag sends nothing here.
        return first == kMouseWheel && pressed && WheelEvent(second, event);
    default:
        return false;
    }
}

} // namespace

std::uint16_t FrameChecksum(std::span<const std::uint8_t, kEmulatorFrameSize> frame) {
    unsigned sum = 0;
    // The sum starts after bytes 1-2, so storing the result there does not change it. The 61 bytes
    // add up to at most 15555, so the cast to 16 bits loses nothing.
    for (std::size_t i = kCommandByte; i < kEmulatorFrameSize; ++i) {
        sum += frame[i];
    }
    return static_cast<std::uint16_t>(sum);
}

CKeyboardEmulator::CKeyboardEmulator() : memory_(FactoryMemory()) {}

// Builds a complete factory image without touching the emulator, so the constructor and
// ResetFactory share it. Memory starts out zeroed, which leaves unlisted key slots with kind 0, an
// entry that sends nothing.
CKeyboardEmulator::Memory CKeyboardEmulator::FactoryMemory() {
    Memory memory;
    std::copy(std::begin(kSettingsIdentification), std::end(kSettingsIdentification),
              memory.settings.begin());
    memory.settings[kSettingsActiveProfile] = 0;
    memory.settings[kSettingsMacroUnits] = kEmulatorFactoryMacroUnits;
    std::copy(std::begin(kOfferedEffects), std::end(kOfferedEffects),
              memory.settings.begin() + kSettingsEffects);

    for (std::size_t profile = 0; profile < 3; ++profile) {
        FillParameterBlock(
            std::span(memory.parameters)
                .subspan(profile * kEmulatorParameterBlockSize, kEmulatorParameterBlockSize),
            kFactoryProfiles[profile]);
        FillKeyColours(
            std::span(memory.keyColours)
                .subspan(profile * kEmulatorKeyColourProfileSize, kEmulatorKeyColourProfileSize),
            static_cast<int>(profile));
    }

    // The default map has to be complete before the loop below copies it into all three profiles.
    for (const KeyMapRow& row : kDefaultKeyMap) {
        std::copy_n(row.entry, 3, memory.defaultKeyMap.begin() + row.slot * 3);
    }
    for (std::size_t profile = 0; profile < 3; ++profile) {
        std::copy(memory.defaultKeyMap.begin(), memory.defaultKeyMap.end(),
                  memory.keyMaps.begin() + profile * kEmulatorKeyMapSize);
    }

    // 32 units of 128 bytes make 4096, matching the capacity byte set above. The 16-byte header
    // then overwrites the start, so the area is valid but holds no macros.
    memory.macros.assign(std::size_t{kEmulatorFactoryMacroUnits} * kEmulatorMacroUnit, 0);
    std::copy(std::begin(kEmptyMacroArea), std::end(kEmptyMacroArea), memory.macros.begin());
    return memory;
}

// Replaces the memory and forgets unsaved writes, so a following EndAccess does not ask for a
// save. The injected fault, frame counter, bank and LED status keep their values.
void CKeyboardEmulator::ResetFactory() {
    memory_ = FactoryMemory();
    dirty_ = false;
}

std::span<const std::uint8_t> CKeyboardEmulator::Area(MemoryArea area) const {
    // The cast lets both accessors share one switch. MutableArea itself changes nothing, and the
    // result is handed out as a read-only span.
    return const_cast<CKeyboardEmulator*>(this)->MutableArea(area);
}

// The macro span points into a vector, so it must not be kept across a resize of that area, a
// factory reset or a state load.
std::span<std::uint8_t> CKeyboardEmulator::MutableArea(MemoryArea area) {
    switch (area) {
    case MemoryArea::Settings:
        return memory_.settings;
    case MemoryArea::Parameters:
        return memory_.parameters;
    case MemoryArea::KeyMaps:
        return memory_.keyMaps;
    case MemoryArea::DefaultKeyMap:
        return memory_.defaultKeyMap;
    case MemoryArea::Macros:
        return memory_.macros;
    case MemoryArea::KeyColours:
        return memory_.keyColours;
    }
    return {};
}

bool CKeyboardEmulator::ReadMemory(MemoryArea area, std::size_t offset,
                                   std::span<std::uint8_t> out) const {
    const std::span<const std::uint8_t> bytes = Area(area);
    // Testing the offset first keeps the subtraction from wrapping. An empty range exactly at the
    // end of the area is accepted.
    if (offset > bytes.size() || out.size() > bytes.size() - offset) {
        return false;
    }
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
}

bool CKeyboardEmulator::WriteMemory(MemoryArea area, std::size_t offset,
                                    std::span<const std::uint8_t> data) {
    const std::span<std::uint8_t> bytes = MutableArea(area);
    if (offset > bytes.size() || data.size() > bytes.size() - offset) {
        return false;
    }
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    // This runs after the copy so that it sees the new capacity byte. Growing adds zeros and
    // shrinking drops the tail: going from 32 units to 16 leaves 2048 bytes. Without it, a saved
    // state would fail the size check in LoadState.
    if (area == MemoryArea::Settings) {
        // The macro area follows the capacity the settings announce.
        memory_.macros.resize(
            std::size_t{memory_.settings[kSettingsMacroUnits]} * kEmulatorMacroUnit, 0);
    }
    dirty_ = true;
    return true;
}

// The status is kept outside the emulated memory, so it does not mark it dirty and is not part of
// a saved state.
void CKeyboardEmulator::SetLedStatus(std::span<const std::uint8_t> status) {
    ledStatus_.assign(status.begin(), status.end());
}

// Uses up one frame's worth of the injected fault. With skip 2 and count 1, two frames pass
// normally, the third gets the fault, and the kind then returns to None so that FaultPending turns
// false. A fault injected with count 0 hits no frame and is cleared by the first frame after the
// skipped ones.
FaultKind CKeyboardEmulator::TakeFault() {
    if (fault_.kind == FaultKind::None) {
        return FaultKind::None;
    }
    if (fault_.skip > 0) {
        --fault_.skip;
        return FaultKind::None;
    }
    if (fault_.count <= 0) {
        fault_ = {};
        return FaultKind::None;
    }
    const FaultKind kind = fault_.kind;
    if (--fault_.count == 0) {
        fault_.kind = FaultKind::None;
    }
    return kind;
}

FrameOutcome CKeyboardEmulator::HandleFrame(std::span<const std::uint8_t> frame) {
    ++framesReceived_;
    const int parameter = fault_.parameter;
    // The fault is taken before the report id is checked, so frames with a foreign id also use up
    // its skip and count.
    const FaultKind fault = TakeFault();

    // The zero fill also covers an empty frame: its report id reads as 0, so it gets no answer.
    Frame request{};
    std::copy_n(frame.begin(), std::min(frame.size(), request.size()), request.begin());

    FrameOutcome outcome;
    if (request[0] != kControlReportId || fault == FaultKind::Drop) {
        return outcome;
    }
    if (fault == FaultKind::Unplug) {
        outcome.unplug = true;
        return outcome;
    }

    Frame answer{};
    if (fault == FaultKind::Status254 || fault == FaultKind::Status255) {
        // Execute is bypassed so that neither the memory nor the dirty flag changes. The command,
        // length and offset are still echoed, which lets the host match the refusal to its
        // request.
        answer = request;
        std::fill(answer.begin() + kPayloadByte, answer.end(), std::uint8_t{0});
        answer[kStatusByte] = fault == FaultKind::Status254 ? kStatusBusy : kStatusRefused;
    } else {
        answer = Execute(request, outcome.commit);
    }
    // The checksum is set before the damage below, so Corrupt and EchoOther leave it describing
    // the undamaged answer. For an all-zero payload, scrambling raises the true sum by 56 * 0x5A =
    // 5040.
    WriteU16(answer, 1, FrameChecksum(answer));

    if (fault == FaultKind::Corrupt) {
        for (std::size_t i = kPayloadByte; i < answer.size(); ++i) {
            answer[i] ^= 0x5A;
        }
    } else if (fault == FaultKind::EchoOther) {
        // Without a parameter, a request for command 5 is answered as command 6, and 255 wraps to
        // 0. A parameter is cut to its low eight bits.
        answer[kCommandByte] = parameter != 0
                                   ? static_cast<std::uint8_t>(parameter)
                                   : static_cast<std::uint8_t>(request[kCommandByte] + 1);
    } else if (fault == FaultKind::Delay) {
        outcome.extraDelayMs = std::max(parameter, 0);
    }
    outcome.answer = answer;
    return outcome;
}

// Carries out one request and builds its answer, apart from the checksum that HandleFrame adds.
// The status starts as refused and turns to accepted only at the end, so each early return is a
// refusal that still echoes the command, length and offset.
Frame CKeyboardEmulator::Execute(const Frame& request, bool& commit) {
    Frame answer{};
    answer[0] = kControlReportId;
    answer[kCommandByte] = request[kCommandByte];
    answer[kLengthByte] = request[kLengthByte];
    answer[kOffsetByte] = request[kOffsetByte];
    answer[kOffsetByte + 1] = request[kOffsetByte + 1];
    answer[kStatusByte] = kStatusRefused;

    const std::uint8_t* requestBytes = request.data();
    if (ReadU16(request, 1) != FrameChecksum(request)) {
        return answer;
    }
    const CommandRow* command = FindCommand(request[kCommandByte]);
    if (command == nullptr) {
        return answer;
    }

    const std::size_t length = request[kLengthByte];
    const std::size_t offset = ReadU16(request, kOffsetByte);
    const std::span<std::uint8_t> area = MutableArea(command->area);
    // The offset test comes before the subtraction so that it cannot wrap. In the 1134-byte key
    // map area, offset 1120 with length 14 fits and length 15 does not.
    const bool inArea =
        length <= kEmulatorPayloadSize && offset <= area.size() && length <= area.size() - offset;

    switch (command->action) {
    case CommandAction::BeginAccess:
        break;
    case CommandAction::EndAccess:
        // A save is requested only if something was written since the last one, so a bracket that
        // just reads ends without a commit.
        commit = dirty_;
        dirty_ = false;
        break;
    case CommandAction::Read:
        if (!inArea) {
            return answer;
        }
        std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(offset), length,
                    answer.begin() + kPayloadByte);
        break;
    case CommandAction::Write:
        if (!inArea) {
            return answer;
        }
        std::copy_n(requestBytes + kPayloadByte, length,
                    area.begin() + static_cast<std::ptrdiff_t>(offset));
        // An empty write is accepted but does not count as a change. An earlier pending write
        // stays pending.
        dirty_ = dirty_ || length > 0;
        break;
    case CommandAction::WriteSettings: {
        if (!inArea) {
            return answer;
        }
        // Only the bytes up to the active profile are the host's; capacity and the offered
        // effects are the keyboard's own and stay as they are.
        const std::size_t hostEnd = std::min(offset + length, kSettingsMacroUnits);
        const bool setsProfile =
            offset <= kSettingsActiveProfile && kSettingsActiveProfile < offset + length;
        // Checked before the first byte is stored, so a refused profile number leaves the settings
        // unchanged. The subtraction turns a settings position into a payload position: with
        // offset 8, the profile is payload byte 2.
        if (setsProfile && request[kPayloadByte + kSettingsActiveProfile - offset] > 2) {
            return answer;
        }
        for (std::size_t i = offset; i < hostEnd; ++i) {
            area[i] = request[kPayloadByte + i - offset];
        }
        commit = true;
        // The state is saved whole, so this commit also covers earlier writes to other areas that
        // were still pending.
        dirty_ = false;
        break;
    }
    }
    answer[kStatusByte] = kStatusAccepted;
    return answer;
}

std::vector<KeyEvent> CKeyboardEmulator::KeyOutput(int profile, int slot) const {
    std::vector<KeyEvent> events;
    if (profile < 0 || profile > 2 || slot < 0 || slot >= static_cast<int>(kEmulatorKeySlots)) {
        return events;
    }
    // Profile 1, slot 17 starts at 378 + 51 = 429. Its factory entry {0x02, 0x02, 0x1E} gives a
    // press and a release of key usage 0x1E.
    const std::size_t at = static_cast<std::size_t>(profile) * kEmulatorKeyMapSize +
                           static_cast<std::size_t>(slot) * 3;
    const std::uint8_t kind = memory_.keyMaps[at];
    const std::uint8_t first = memory_.keyMaps[at + 1];
    const std::uint8_t second = memory_.keyMaps[at + 2];
    // Only kinds 3 and 4 use the two data bytes as one number, low byte first: 0xE9, 0x00 means
    // usage 0x00E9.
    const std::uint16_t usage = static_cast<std::uint16_t>(first | (second << 8));

    KeyEvent event{};
    // Kinds without a case send nothing. That includes the factory entries of kind 6, and the Fn
    // slot also stays silent because its kind 5 entry has first byte 2 rather than 1.
    switch (kind) {
    case 0x01:
        if (first == kMouseButtons && second != 0) {
            AppendTap(events, KeyEventKind::MouseButton, second);
        } else if (first == kMouseWheel && WheelEvent(second, event)) {
            events.push_back(event);
        }
        break;
    case 0x02:
        if (first == 0x01 && second != 0) {
            AppendTap(events, KeyEventKind::Modifier, second);
        } else if (first == 0x02 && KeyboardCodeEvent(second, true, event)) {
            AppendTap(events, event.kind, event.code);
        }
        break;
    case 0x03:
        if (usage != 0) {
            AppendTap(events, KeyEventKind::Consumer, usage);
        }
        break;
    case 0x04:
        if (usage != 0) {
            AppendTap(events, KeyEventKind::System, usage);
        }
        break;
    case 0x05:
        if (first == 0x01) {
            AppendMacro(second, events);
        }
        break;
    default:
        break;
    }
    return events;
}

// Follows the macro area from header to offset table to action block, checking each step against
// the bounds before reading. Anything that does not fit ends the walk before the first event is
// added, so a macro is never played in part.
void CKeyboardEmulator::AppendMacro(std::size_t position, std::vector<KeyEvent>& events) const {
    constexpr std::uint16_t kMagic = 0x55AA;
    constexpr std::size_t kHeaderSize = 16;
    const std::span<const std::uint8_t> area = memory_.macros;
    if (area.size() < kHeaderSize || ReadU16(area, 0) != kMagic) {
        return;
    }
    // Everything the keyboard reads stays within the size the area claims, and within memory.
    const std::span<const std::uint8_t> bytes =
        area.first(std::min<std::size_t>(ReadU16(area, 2), area.size()));
    // A claimed size below 16 does not even cover the header, so the count is taken as 0 and no
    // position is valid.
    const std::size_t count = bytes.size() >= kHeaderSize ? ReadU16(bytes, 4) : 0;
    // The table of 16-bit block offsets follows the header, so position 3 is read at byte 22. The
    // offsets count from the start of the area.
    const std::size_t tableEntry = kHeaderSize + 2 * position;
    if (position >= count || tableEntry + 2 > bytes.size()) {
        return;
    }
    const std::size_t block = ReadU16(bytes, tableEntry);
    if (block + 4 > bytes.size()) {
        return;
    }
    const std::size_t actions = ReadU16(bytes, block);
    // A stored repeat count of 0 still plays the macro once.
    const int cycles = std::max<int>(bytes[block + 2], 1);
    // The check above guarantees that the subtraction does not wrap. With 64 bytes and a block at
    // 20, 40 bytes remain after the block's 4-byte header: 10 actions fit, and 11 reject the
    // macro.
    if (actions * 4 > bytes.size() - block - 4) {
        return;
    }
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (std::size_t i = 0; i < actions; ++i) {
            const std::size_t action = block + 4 + i * 4;
            const std::uint16_t word = ReadU16(bytes, action);
            // The delay field counts steps of 10 ms, so 0xA005 waits 50 ms and the longest delay
            // is 40950 ms.
            const std::uint32_t delayMs = (word & 0x0FFFu) * 10u;
            KeyEvent event{};
            if (MacroActionEvent(word, bytes[action + 2], bytes[action + 3], event)) {
                event.delayMs = delayMs;
                events.push_back(event);
            } else if (!events.empty()) {
                // A silent action before the first event has nothing to attach its delay to, so
                // that delay is dropped. In later cycles it extends the last event of the cycle
                // before.
                events.back().delayMs += delayMs;
            }
        }
    }
}

} // namespace tesselix::devpipe
