#pragma once

#include "core/device/DeviceCommands.h"
#include "core/keys/KeyMapCodec.h"
#include "core/keys/ProfileImage.h"
#include "core/keys/WriteOrder.h"
#include "core/macros/MacroRecord.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

class CUserPrompt;
struct Configuration;
struct KeyboardMemory;

// What the system knows of the attached keyboard's memory: its default key map (the
// built-in one until the keyboard's own is read) and its macro-area capacity in bytes (0
// until the settings block is read, so that nothing is written before). Refreshed by the
// attach handling, read by every write; safe to use from any thread.
class CKeyboardLayout {
public:
    KeyMapBytes DefaultKeyMap() const;
    std::size_t MacroCapacity() const;
    void SetDefaultKeyMap(const KeyMapBytes& keyMap);
    void SetMacroCapacity(std::size_t bytes);
    // The attached keyboard's default key map could not be read: the held one (the built-in
    // map, or an earlier keyboard's) is not known to be its. (The capacity stays: the
    // attach reads it from the settings block.)
    void Forget();

    // What a write needs and was never read from this keyboard: every key that keeps its
    // default is encoded from the default key map, so a built-in map that differs from
    // the keyboard's would disable or move keys nobody touched.
    enum class Missing { Nothing, DefaultKeyMap, MacroCapacity };
    Missing WhatIsMissing() const;

private:
    mutable std::mutex mutex_;
    KeyMapBytes defaultKeyMap_ = BuiltInDefaultKeyMap();
    bool defaultKeyMapRead_ = false;
    std::size_t macroCapacity_ = 0;
};

// At every keyboard attach: reads the default key map (on failure MAIN_DEFAULT_MATRIX_PROMPT
// is shown and the held map stays) and the settings block (on success the capacity becomes
// byte 11 × 128; on failure it stays).
void RefreshKeyboardLayout(CDeviceCommands& device, CUserPrompt& prompt, CKeyboardLayout& layout);

// The copy of the configuration that a write to the keyboard is encoded from.
struct AssignmentSnapshot {
    ProfileImage image; // its header records the macro count and the texts' total size
    CKeyTextTable texts;
    std::vector<MacroRecord> macros;
};

// Writes key assignments and macros into the keyboard.
class CAssignmentWriter {
public:
    // `journal`, when given, keeps a record of every write while it runs.
    CAssignmentWriter(CDeviceCommands& device, CUserPrompt& prompt, const CKeyboardLayout& layout,
                      CWriteJournal* journal = nullptr);

    // Writes the macro area and the key map of the active profile, or of profiles 0, 1 and
    // 2. The call takes the configuration lock (it is re-entrant, so a caller may hold it)
    // and then the device-write lock for its whole length, and works on a fresh snapshot.
    //  - Macros that do not fit the capacity even without names: EXTRA_MACRO_TOO_LONG,
    //    nothing written, 0.
    //  - Names that do not fit: the area goes without them, and EXTRA_PROFILE_SPACE_TIGHT
    //    follows the writes.
    //  - No image loaded, unknown active profile or memory short: 0, nothing written.
    // Sends the macro area and the key maps in one conversation with the keyboard, in the
    // order of WriteInSafeOrder (a cut leaves no macros rather than a torn list, and no key
    // entry torn); returns 1 only when the macro area and every key map were written, else
    // 0 (the writes after the first failure are not sent). A failed write leaves the
    // keyboard partly updated: LastProgress says which parts it took, and the journal's
    // record stays for finishing it. (Counting only the last key map once reported a
    // refused macro area as written.)
    //
    // The messages wait for the user, and the thread that shows them may need the locks
    // this call holds. So the message is shown only after the call has released its own
    // locks; a caller that holds the configuration lock passes `deferredNotice`, receives
    // the message's text key there instead, and shows it with ShowNotice once it has
    // released the lock.
    int WriteAssignmentsToKeyboard(const Configuration& configuration, bool allProfiles,
                                   std::optional<std::string_view>* deferredNotice = nullptr);
    // The same for every part whose bytes differ from `held`, what the keyboard was read
    // to hold within the caller's conversation: the macro area and any of the three key
    // maps. Returns the device result of the first write that failed, kResultSuccess when
    // all were written or nothing differed (nothing sent), and kResultNoKeyboard when
    // nothing could be encoded (a notice then says why when there is one). `written`
    // receives each part sent in full, in the order sent.
    struct WrittenPart {
        int profile = -1; // -1: the macro area
        std::vector<std::uint8_t> bytes;
        std::string Name() const; // "macro area", "profile N key map"
    };
    int WriteChangedParts(const Configuration& configuration, const KeyboardMemory& held,
                          std::optional<std::string_view>* deferredNotice,
                          std::vector<WrittenPart>* written);
    // Shows the message of a text key in the writer's prompt. Call it holding no lock.
    void ShowNotice(std::string_view textKey);

    // The snapshot of the last write, kept until the next one. The caller holds the
    // device-write lock while it uses it.
    const AssignmentSnapshot* LastSnapshot() const { return snapshot_.get(); }
    // What the last write sent and what of it the keyboard took whole.
    const WriteProgress& LastProgress() const { return progress_; }

private:
    bool TakeSnapshot(const Configuration& configuration);
    // The device result (see WriteChangedParts).
    int Write(const Configuration& configuration, bool allProfiles, const KeyboardMemory* held,
              std::optional<std::string_view>* deferredNotice, std::vector<WrittenPart>* written);
    // Encodes the snapshot and sends it, leaving out the parts that `held` (when given)
    // already holds; the first failing write's result, or nothing when nothing could be
    // encoded.
    std::optional<int> EncodeAndWrite(bool allProfiles, bool withNames, const KeyboardMemory* held,
                                      std::vector<WrittenPart>* written);

    CDeviceCommands& device_;
    CUserPrompt& prompt_;
    const CKeyboardLayout& layout_;
    CWriteJournal* journal_;
    std::unique_ptr<AssignmentSnapshot> snapshot_; // guarded by the device-write lock
    WriteProgress progress_;
};

// The key assignments and macros held by the keyboard.
struct KeyboardAssignments {
    std::array<KeyArea, kProfileCount> areas{}; // profiles 0 to 2
    std::vector<MacroRecord> macros;
    // False when the area was written without the names (they did not fit): the macros
    // then carry made-up names.
    bool macroNamesStored = true;
};

// The bytes of the keyboard's three key maps and of its macro area (as far as its header
// says it reaches; empty when the header lacks the magic).
struct KeyboardMemory {
    std::array<KeyMapBytes, kProfileCount> keyMaps{};
    std::vector<std::uint8_t> macroArea;

    bool operator==(const KeyboardMemory&) const = default;
};

// Reads the three key maps and the macro area. The result of the first read that failed
// (kResultBadProfile when the active profile is unknown), else kResultSuccess.
int ReadKeyboardMemory(CDeviceCommands& device, KeyboardMemory& memory);
// The key assignments and macros that the bytes hold. An area whose header lacks the magic
// holds no macros.
KeyboardAssignments DecodeKeyboardMemory(const KeyboardMemory& memory,
                                         const KeyMapBytes& defaultKeyMap);

// Reads the three key maps and the macro area and decodes them. Null when the active
// profile is unknown or any read fails.
std::unique_ptr<KeyboardAssignments> ReadAssignmentsFromKeyboard(CDeviceCommands& device,
                                                                 const KeyMapBytes& defaultKeyMap);

} // namespace tesselix
