#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/KeyMapCodec.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tesselix {

// One write of the keyboard's assignments: the macro area (when it is written) and the key
// maps of some profiles, each as the keyboard will hold it.
struct KeyMapWrite {
    int profile = 0;
    KeyMapBytes keyMap{};

    bool operator==(const KeyMapWrite&) const = default;
};
struct KeyboardWrite {
    std::optional<std::vector<std::uint8_t>> macroArea; // at least a header when present
    std::vector<KeyMapWrite> keyMaps;

    bool operator==(const KeyboardWrite&) const = default;
};

// Which parts of a write the keyboard took whole.
struct WriteProgress {
    bool started = false; // a write command was sent: the keyboard may have changed
    bool hasMacroArea = false;
    bool macroAreaWritten = false;
    std::vector<int> keyMapsWritten; // profiles, in the order written
    std::vector<int> keyMapsMissing; // the write's other key maps
};

// The macro area as it goes first: its own bytes under the header of an empty area (magic,
// total size 16, no macros), so that a keyboard or a reader sees no macros until the real
// header follows. `area` holds at least a header.
std::vector<std::uint8_t> MacroAreaWithEmptyHeader(std::span<const std::uint8_t> area);

// The key map as it goes first: every entry that two 56-byte pieces share gets kind 0 (no
// function) and keeps its data bytes. Whatever piece a write of it or of the final map
// stops after, a shared entry then holds its old bytes, "no function", or its new bytes,
// never the new kind over old data (which may name a macro that does not exist).
KeyMapBytes KeyMapWithSharedEntriesCleared(const KeyMapBytes& keyMap);

// Keeps a record of a write on the computer while it runs, so that a write cut off can be
// found and finished at the next attach. A stand-in that keeps nothing is allowed.
class CWriteJournal {
public:
    // Before the first frame.
    virtual void BeginWrite(const KeyboardWrite& write) = 0;
    // After the last: `complete` when the keyboard holds all of it or was sent nothing.
    virtual void EndWrite(bool complete) = 0;

protected:
    ~CWriteJournal() = default;
};

// Sends the write in one access bracket, in an order that leaves the keyboard readable
// wherever it is cut off:
//  1. the macro area under an empty header: from here to step 3 the keyboard holds no
//     macros, so no key, old or new, plays a macro of the other list;
//  2. each key map, first with its shared entries cleared (skipped when that changes
//     nothing), then whole;
//  3. the first piece of the macro area again, with its real header.
// Without a macro area only step 2. The result of the first write that failed (the rest is
// not sent), else kResultSuccess; the access bracket's own results are not looked at.
// `progress` learns what the keyboard took whole; `journal` hears of the write before its
// first frame and after its last.
int WriteInSafeOrder(CDeviceCommands& device, const KeyboardWrite& write,
                     WriteProgress* progress = nullptr, CWriteJournal* journal = nullptr);

} // namespace tesselix
