/*
 * Writes macros and key maps to the keyboard in an order meant to keep an interrupted write from
 * leaving half-updated data in use. The macro area goes first under a header that declares no
 * macros, then the key maps, and last the piece with the real header. Progress and the optional
 * journal record how far the write came.
 */
#include "core/keys/WriteOrder.h"

#include "core/base/LittleEndian.h"
#include "core/keys/MacroAreaCodec.h"

#include <algorithm>
#include <cassert>

namespace tesselix {

namespace {

// A slot covers three bytes, for example slot 18 bytes 54 to 56; it is shared when a payload
// boundary falls between them.
bool IsSharedByTwoPieces(std::size_t slot) {
    const std::size_t first = slot * kKeyMapEntrySize;
    const std::size_t last = first + kKeyMapEntrySize - 1;
    return first / kFramePayloadSize != last / kFramePayloadSize;
}

// The first pass gives shared entries the kind "no function" but already stores their new data
// bytes, so the second has only their kind byte left to change. Without such entries one pass is
// enough.
int WriteKeyMapInSafeOrder(CDeviceCommands& device, const KeyMapWrite& write) {
    const KeyMapBytes first = KeyMapWithSharedEntriesCleared(write.keyMap);
    if (first != write.keyMap) {
        const int result = device.WriteKeyMap(first, write.profile);
        if (result != kResultSuccess) {
            return result;
        }
    }
    return device.WriteKeyMap(write.keyMap, write.profile);
}

} // namespace

std::vector<std::uint8_t> MacroAreaWithEmptyHeader(std::span<const std::uint8_t> area) {
    assert(area.size() >= kMacroAreaHeaderSize);
    std::vector<std::uint8_t> bytes(area.begin(), area.end());
    WriteLe16(bytes, 0, kMacroAreaMagic);
    // A total of 16 bytes and a count of 0 describe an area without macros, although the blocks
    // still follow.
    WriteLe16(bytes, 2, static_cast<std::uint16_t>(kMacroAreaHeaderSize));
    WriteLe16(bytes, 4, 0);
    return bytes;
}

KeyMapBytes KeyMapWithSharedEntriesCleared(const KeyMapBytes& keyMap) {
    KeyMapBytes cleared = keyMap;
    for (std::size_t slot = 0; slot < kKeyMapSlotCount; ++slot) {
        if (IsSharedByTwoPieces(slot)) {
            cleared[slot * kKeyMapEntrySize] = kEntryNone;
        }
    }
    return cleared;
}

int WriteInSafeOrder(CDeviceCommands& device, const KeyboardWrite& write, WriteProgress* progress,
                     CWriteJournal* journal) {
    WriteProgress local;
    WriteProgress& done = progress != nullptr ? *progress : local;
    done = {};
    done.hasMacroArea = write.macroArea.has_value();
    for (const KeyMapWrite& keyMap : write.keyMaps) {
        done.keyMapsMissing.push_back(keyMap.profile);
    }
    const auto run = [&]() -> int {
        const std::optional<std::vector<std::uint8_t>>& area = write.macroArea;
        if (area) {
            // Set before the call, because a failed command may already have changed the keyboard.
            done.started = true;
            const int result = device.WriteMacroArea(MacroAreaWithEmptyHeader(*area));
            if (result != kResultSuccess) {
                return result;
            }
        }
        for (const KeyMapWrite& keyMap : write.keyMaps) {
            done.started = true;
            const int result = WriteKeyMapInSafeOrder(device, keyMap);
            if (result != kResultSuccess) {
                return result;
            }
            done.keyMapsWritten.push_back(keyMap.profile);
            std::erase(done.keyMapsMissing, keyMap.profile);
        }
        if (area) {
            // Only the first piece, which starts with the header, is sent again; the rest is
            // already stored. An area shorter than a payload goes whole.
            const std::size_t headerPiece = std::min(area->size(), kFramePayloadSize);
            const int result = device.WriteMacroArea(std::span(*area).first(headerPiece));
            if (result != kResultSuccess) {
                return result;
            }
            done.macroAreaWritten = true;
        }
        return kResultSuccess;
    };
    if (journal != nullptr) {
        journal->BeginWrite(write);
    }
    // `run` returns early on failure, yet EndAccess and the journal's EndWrite still follow.
    device.BeginAccess();
    const int result = run();
    device.EndAccess();
    if (journal != nullptr) {
        journal->EndWrite(result == kResultSuccess || !done.started);
    }
    return result;
}

} // namespace tesselix
