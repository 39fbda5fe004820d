#include "devpipe/emulator/ByteOrder.h"
#include "devpipe/emulator/KeyboardEmulator.h"

#include <algorithm>
#include <array>

// The state file of the emulated keyboard: its memory, area by area, so that it keeps its
// configuration across runs like a real one.
//
//   0  8 bytes  magic "TSXKBMEM"
//   8  u16      format version (1)
//  10  u16      number of sections (one per memory area)
//  12  ...      sections: u8 area, u8 0, u32 length, the area's bytes
//  end u32      CRC-32 (IEEE) of every byte before it
//
// All integers little-endian. A file that is damaged in any way is refused as a whole.

namespace tesselix::devpipe {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'X', 'K', 'B', 'M', 'E', 'M'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kSectionHeaderSize = 6;
constexpr std::size_t kCrcSize = 4;

// The CRC-32 of each byte value, so that the checksum takes one step a byte, not eight
// (the state file is read and written whole, and the fuzz target does it for every input).
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t value = 0; value < table.size(); ++value) {
        std::uint32_t crc = value;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        table[value] = crc;
    }
    return table;
}();

void AppendU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void AppendU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

} // namespace

std::uint32_t StateFileChecksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc = (crc >> 8) ^ kCrcTable[(crc ^ byte) & 0xFFu];
    }
    return ~crc;
}

std::string CKeyboardEmulator::SaveState() const {
    std::string out(kMagic, sizeof kMagic);
    AppendU16(out, kVersion);
    AppendU16(out, kMemoryAreaCount);
    for (int area = 0; area < kMemoryAreaCount; ++area) {
        const std::span<const std::uint8_t> bytes = Area(static_cast<MemoryArea>(area));
        out.push_back(static_cast<char>(area));
        out.push_back(0);
        AppendU32(out, static_cast<std::uint32_t>(bytes.size()));
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(out.data());
    AppendU32(out, StateFileChecksum({data, out.size()}));
    return out;
}

bool CKeyboardEmulator::LoadState(std::string_view text) {
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(text.data()),
                                             text.size());
    if (file.size() < kHeaderSize + kCrcSize) {
        return false;
    }
    const std::span<const std::uint8_t> body = file.first(file.size() - kCrcSize);
    if (ReadU32(file, body.size()) != StateFileChecksum(body) ||
        !std::equal(std::begin(kMagic), std::end(kMagic), body.begin(),
                    [](char expected, std::uint8_t actual) {
                        return static_cast<std::uint8_t>(expected) == actual;
                    }) ||
        ReadU16(body, 8) != kVersion || ReadU16(body, 10) != kMemoryAreaCount) {
        return false;
    }

    Memory loaded;
    std::array<bool, kMemoryAreaCount> seen{};
    std::size_t at = kHeaderSize;
    for (int section = 0; section < kMemoryAreaCount; ++section) {
        if (body.size() - at < kSectionHeaderSize) {
            return false;
        }
        const std::uint8_t area = body[at];
        const std::uint32_t length = ReadU32(body, at + 2);
        at += kSectionHeaderSize;
        if (area >= kMemoryAreaCount || seen[area] || body[at - kSectionHeaderSize + 1] != 0 ||
            length > body.size() - at) {
            return false;
        }
        seen[area] = true;
        const std::span<const std::uint8_t> bytes = body.subspan(at, length);
        at += length;

        std::span<std::uint8_t> target;
        switch (static_cast<MemoryArea>(area)) {
        case MemoryArea::Settings:
            target = loaded.settings;
            break;
        case MemoryArea::Parameters:
            target = loaded.parameters;
            break;
        case MemoryArea::KeyMaps:
            target = loaded.keyMaps;
            break;
        case MemoryArea::DefaultKeyMap:
            target = loaded.defaultKeyMap;
            break;
        case MemoryArea::Macros:
            loaded.macros.assign(bytes.begin(), bytes.end());
            continue;
        case MemoryArea::KeyColours:
            target = loaded.keyColours;
            break;
        }
        if (bytes.size() != target.size()) {
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), target.begin());
    }
    if (at != body.size() || loaded.settings[kSettingsActiveProfile] > 2 ||
        loaded.macros.size() !=
            std::size_t{loaded.settings[kSettingsMacroUnits]} * kEmulatorMacroUnit) {
        return false;
    }
    memory_ = std::move(loaded);
    dirty_ = false;
    return true;
}

} // namespace tesselix::devpipe
