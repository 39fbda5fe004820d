/*
 * Keeps a copy of a keyboard write on disk while it is under way and uses it later to finish a
 * write that was cut off. CWriteRecord stores the copy in BeginWrite and deletes it in EndWrite
 * when the write was complete. FindUnfinishedWrite decodes the file, reads the same parts back
 * from the keyboard and sorts them into reached and missing; FinishUnfinishedWrite sends the rest.
 * The file is the only state these steps share, so it must be on disk before the first frame goes
 * out.
 */
#include "core/profiles/WriteRecord.h"

#include "core/base/FileIo.h"
#include "core/base/LittleEndian.h"
#include "core/keys/MacroAreaCodec.h"

#include <algorithm>
#include <array>
#include <new>
#include <system_error>

namespace tesselix {

namespace {

constexpr std::array<std::uint8_t, 4> kRecordMagic{'T', 'X', 'W', 'R'};
constexpr std::uint16_t kRecordVersion = 1;
constexpr std::size_t kRecordHeaderSize = 9;
constexpr std::size_t kKeyMapRecordSize = 1 + kKeyMapSize;
// Upper bound for reading the file: three key maps of 379 bytes with their profile byte, and the
// longest macro area a 16-bit length can state.
constexpr std::size_t kLargestRecord =
    kRecordHeaderSize + kProfileCount * kKeyMapRecordSize + 0xFFFF;

// A failed removal is ignored: the record is then found again, and compared with the keyboard
// again, at the next look.
void RemoveRecord(const ProfilePlaces& places) {
    std::error_code error;
    std::filesystem::remove(WriteRecordPath(places), error);
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The file's status, and in `write` the record when it is there and whole.
FileReadStatus ReadRecordFile(const ProfilePlaces& places, std::optional<KeyboardWrite>& write) {
    const FileRead file = ReadFileIfPresent(WriteRecordPath(places), kLargestRecord);
    // A file that exists but cannot be read and one that does not decode both leave `write` empty;
    // the returned status is what tells them from a missing file.
    write =
        file.status == FileReadStatus::Read ? DecodeWriteRecord(AsBytes(file.bytes)) : std::nullopt;
    return file.status;
}

std::optional<KeyboardWrite> ReadRecord(const ProfilePlaces& places) {
    std::optional<KeyboardWrite> write;
    ReadRecordFile(places, write);
    return write;
}

} // namespace

std::filesystem::path WriteRecordPath(const ProfilePlaces& places) {
    return places.profileFolder / kWriteRecordFileName;
}

std::vector<std::uint8_t> EncodeWriteRecord(const KeyboardWrite& write) {
    const std::size_t areaSize = write.macroArea ? write.macroArea->size() : 0;
    std::vector<std::uint8_t> bytes(kRecordHeaderSize);
    std::ranges::copy(kRecordMagic, bytes.begin());
    WriteLe16(bytes, 4, kRecordVersion);
    // The length field has 16 bits, so a macro area must not exceed 65535 bytes. An area that is
    // present but empty is written as length 0 and decodes as no area.
    WriteLe16(bytes, 6, static_cast<std::uint16_t>(areaSize));
    bytes[8] = static_cast<std::uint8_t>(write.keyMaps.size());
    for (const KeyMapWrite& keyMap : write.keyMaps) {
        bytes.push_back(static_cast<std::uint8_t>(keyMap.profile));
        bytes.insert(bytes.end(), keyMap.keyMap.begin(), keyMap.keyMap.end());
    }
    if (write.macroArea) {
        bytes.insert(bytes.end(), write.macroArea->begin(), write.macroArea->end());
    }
    return bytes;
}

std::optional<KeyboardWrite> DecodeWriteRecord(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kRecordHeaderSize ||
        !std::equal(kRecordMagic.begin(), kRecordMagic.end(), bytes.begin()) ||
        ReadLe16(bytes, 4) != kRecordVersion) {
        return std::nullopt;
    }
    const std::size_t areaSize = ReadLe16(bytes, 6);
    const std::size_t keyMapCount = bytes[8];
    // The size must match exactly, which keeps the copies below inside the bytes and refuses
    // trailing data. One key map without a macro area makes 9 + 379 = 388 bytes.
    if (keyMapCount > kProfileCount || (areaSize != 0 && areaSize < kMacroAreaHeaderSize) ||
        bytes.size() != kRecordHeaderSize + keyMapCount * kKeyMapRecordSize + areaSize) {
        return std::nullopt;
    }
    KeyboardWrite write;
    std::size_t at = kRecordHeaderSize;
    for (std::size_t i = 0; i < keyMapCount; ++i, at += kKeyMapRecordSize) {
        KeyMapWrite keyMap;
        keyMap.profile = bytes[at];
        const bool seen = std::ranges::any_of(write.keyMaps, [&](const KeyMapWrite& other) {
            return other.profile == keyMap.profile;
        });
        if (keyMap.profile >= kProfileCount || seen) {
            return std::nullopt;
        }
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at + 1), kKeyMapSize,
                    keyMap.keyMap.begin());
        write.keyMaps.push_back(keyMap);
    }
    // After the loop `at` stands just behind the last key map, where the macro area begins; the
    // size check makes everything from there to the end belong to it.
    if (areaSize != 0) {
        write.macroArea.emplace(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    }
    return write;
}

void CWriteRecord::BeginWrite(const KeyboardWrite& write) {
    try {
        KeyboardWrite recorded = write;
        // An unreadable earlier record counts as none and is overwritten. Otherwise, if the
        // earlier record names profiles 0 and 1 and this write only profile 1, the new record
        // holds the new map of 1 and the older map of 0.
        if (const std::optional<KeyboardWrite> earlier = ReadRecord(places_);
            earlier &&
            (!earlier->macroArea || !write.macroArea || *earlier->macroArea == *write.macroArea)) {
            for (const KeyMapWrite& keyMap : earlier->keyMaps) {
                if (std::ranges::none_of(write.keyMaps, [&](const KeyMapWrite& other) {
                        return other.profile == keyMap.profile;
                    })) {
                    recorded.keyMaps.push_back(keyMap);
                }
            }
            // The older key maps refer to the older macro list, so a write without a macro area
            // takes that list into its record as well.
            if (!recorded.macroArea) {
                recorded.macroArea = earlier->macroArea;
            }
        }
        failed_ = !EnsureProfileFolder(places_) ||
                  !WriteFileAtomically(WriteRecordPath(places_), EncodeWriteRecord(recorded));
    } catch (const std::bad_alloc&) {
        // Running out of memory is noted like a failed file write; no exception reaches the write
        // that is about to start.
        failed_ = true;
    }
}

void CWriteRecord::EndWrite(bool complete) {
    if (complete) {
        RemoveRecord(places_);
    }
}

UnfinishedWriteState RecordedWriteState(const ProfilePlaces& places) {
    std::optional<KeyboardWrite> write;
    if (ReadRecordFile(places, write) == FileReadStatus::Missing) {
        return UnfinishedWriteState::None;
    }
    return write ? UnfinishedWriteState::Unfinished : UnfinishedWriteState::Damaged;
}

UnfinishedWrite FindUnfinishedWrite(const ProfilePlaces& places, CDeviceCommands& device) {
    UnfinishedWrite found;
    std::optional<KeyboardWrite> write;
    if (ReadRecordFile(places, write) == FileReadStatus::Missing) {
        return found;
    }
    if (!write) {
        found.state = UnfinishedWriteState::Damaged;
        return found;
    }
    found.state = UnfinishedWriteState::Unfinished;
    found.hasMacroArea = write->macroArea.has_value();

    // Held until the function returns, so that all parts compared come from one state of the
    // keyboard.
    const DeviceConversation conversation = device.Converse();
    if (write->macroArea) {
        std::vector<std::uint8_t> held(write->macroArea->size());
        found.readResult = device.ReadMacroArea(held);
        found.macroAreaReached = held == *write->macroArea;
    }
    for (const KeyMapWrite& keyMap : write->keyMaps) {
        // Tested before each key map, so a failed read of the macro area also keeps the key maps
        // from being read.
        if (found.readResult != kResultSuccess) {
            break;
        }
        KeyMapBytes held{};
        found.readResult = device.ReadKeyMap(held, keyMap.profile);
        if (held == keyMap.keyMap) {
            found.keyMapsReached.push_back(keyMap.profile);
        } else {
            found.keyMapsMissing.push_back(keyMap.profile);
            found.rest.keyMaps.push_back(keyMap);
        }
    }
    // A failed read may have filed its key map under reached or missing already. All findings are
    // discarded, and the whole recorded write counts as still to be sent.
    if (found.readResult != kResultSuccess) {
        found.macroAreaReached = false;
        found.keyMapsReached.clear();
        found.keyMapsMissing.clear();
        found.rest = *write;
        return found;
    }
    if (found.macroAreaReached && found.keyMapsMissing.empty()) {
        RemoveRecord(places);
        return {};
    }
    found.rest.macroArea = write->macroArea;
    return found;
}

int FinishUnfinishedWrite(const ProfilePlaces& places, CDeviceCommands& device,
                          UnfinishedWrite* foundOut) {
    // Spans comparison and writing, so nothing else changes the keyboard in between.
    // FindUnfinishedWrite opens its own conversation inside this one, so Converse has to allow
    // nesting.
    const DeviceConversation conversation = device.Converse();
    const UnfinishedWrite found = FindUnfinishedWrite(places, device);
    if (foundOut != nullptr) {
        *foundOut = found;
    }
    switch (found.state) {
    case UnfinishedWriteState::None:
        return kResultSuccess;
    case UnfinishedWriteState::Damaged:
        // Removed because nothing can be finished from it, and it would be reported again at each
        // attach.
        RemoveRecord(places);
        return kResultRecordDamaged;
    case UnfinishedWriteState::Unfinished:
        break;
    }
    if (found.readResult != kResultSuccess) {
        return found.readResult;
    }
    // On failure the record stays, and the next attempt compares afresh instead of relying on how
    // far this one came.
    const int result = WriteInSafeOrder(device, found.rest);
    if (result == kResultSuccess) {
        RemoveRecord(places);
    }
    return result;
}

} // namespace tesselix
