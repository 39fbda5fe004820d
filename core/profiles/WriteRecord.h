#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/WriteOrder.h"
#include "core/profiles/ProfileFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tesselix {

// The record of a write to the keyboard, kept in the profile folder from before the write's
// first frame until the keyboard holds all of it, so that a write cut off (an unplug, a
// keyboard that stops answering, a program that dies) is found and finished at the next
// attach. One file, replaced atomically; all integers little-endian:
//   0  4  "TXWR"
//   4  2  format version, 1
//   6  2  length L of the macro area, 0 when the write has none (else at least 16)
//   8  1  number n of key maps, 0 to 3
//   9     n × (profile 0 to 2, then its 378 bytes), no profile twice
//         then the L bytes of the macro area; nothing after them
inline constexpr std::string_view kWriteRecordFileName = "$UnfinishedWrite";

// FinishUnfinishedWrite's result for a record that cannot be read: it is removed, and the
// keyboard (valid, as every write leaves it) keeps what it holds.
inline constexpr int kResultRecordDamaged = -301;

std::filesystem::path WriteRecordPath(const ProfilePlaces& places);

std::vector<std::uint8_t> EncodeWriteRecord(const KeyboardWrite& write);
// Nothing unless the bytes are a record exactly as described above.
std::optional<KeyboardWrite> DecodeWriteRecord(std::span<const std::uint8_t> bytes);

// The journal of the writers of the window and of tesselixctl: writes the record before a
// write and removes it after a complete one. A record that cannot be written does not stop
// the write (its order keeps the keyboard valid); Failed tells. A new write over an
// unfinished one with the same macro area (or none) keeps the older write's key maps of
// the profiles it does not write, so that finishing still completes them; with another
// macro area those key maps would play from the wrong list, and they are dropped.
class CWriteRecord final : public CWriteJournal {
public:
    explicit CWriteRecord(ProfilePlaces places) : places_(std::move(places)) {}
    void BeginWrite(const KeyboardWrite& write) override;
    void EndWrite(bool complete) override;
    bool Failed() const { return failed_; }

private:
    ProfilePlaces places_;
    bool failed_ = false;
};

enum class UnfinishedWriteState {
    None,       // no record, or the keyboard holds all that it names (the record is removed)
    Unfinished, // the keyboard lacks part of the write
    Damaged,    // a record is there but cannot be read
};

struct UnfinishedWrite {
    UnfinishedWriteState state = UnfinishedWriteState::None;
    // The result of reading the keyboard to compare; the parts below are known only when
    // it is kResultSuccess.
    int readResult = kResultSuccess;
    bool hasMacroArea = false; // the write includes the macro area
    bool macroAreaReached = false;
    std::vector<int> keyMapsReached; // profiles whose key map the keyboard holds as written
    std::vector<int> keyMapsMissing;
    // What finishing sends: the missing key maps, and the macro area whenever anything is
    // missing (so that no old key plays from the new list while the key maps go in).
    KeyboardWrite rest;
};

// Whether a record is there and can be read, from the file alone: no keyboard is asked, so
// None only means no record.
UnfinishedWriteState RecordedWriteState(const ProfilePlaces& places);

// At attach: reads the record and the parts of the keyboard it names and compares them.
// Talks to the keyboard only when a record is there; in one conversation.
UnfinishedWrite FindUnfinishedWrite(const ProfilePlaces& places, CDeviceCommands& device);

// Writes what the keyboard lacks of the recorded write, in the safe order, and removes the
// record once the keyboard holds all of it. kResultSuccess also when there was nothing to
// finish; the failing read's or write's result code (the record stays), or
// kResultRecordDamaged. `found`, when given, learns what the record and the keyboard held
// before.
int FinishUnfinishedWrite(const ProfilePlaces& places, CDeviceCommands& device,
                          UnfinishedWrite* found = nullptr);

} // namespace tesselix
