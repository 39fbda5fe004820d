#pragma once

#include "core/keys/AssignmentWriter.h"
#include "core/keys/Configuration.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyRecord.h"
#include "core/keys/ProfileImage.h"
#include "core/keys/WriteOrder.h"
#include "core/macros/MacroRecord.h"
#include "core/profiles/ProfileFolder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

class CDeviceCommands;

// The keyboard's use cases, one set for every front end (the main window, tesselixctl):
// composing and writing a key's record, clearing a profile's keys, applying the edits made
// since the last load over what the keyboard holds now, and switching the active profile.
// Standard library only; nothing here shows anything or runs an event loop.

// ---- A key's record.

// What a front end asks a key to do: a record kind with its value (a key code for kind key,
// a multimedia or function index, a macro number) and, for a macro, how often it plays.
struct KeyFunction {
    std::uint16_t kind = kKeyKindDefault;
    std::uint32_t value = 0;
    std::uint16_t cycles = 0;
};

// The record for `keyIndex`: the G code in aux for a G key; a key given itself (or no key)
// keeps its own function (kind default); a macro carries its cycles in aux.
KeyRecord ComposeKeyRecord(int keyIndex, const KeyFunction& function);

// Writes the kind, aux and value of `composed` into key `keyIndex` of area `area` under the
// configuration lock, keeping the record's mark and reserved word, and drops the key's
// attached text. False when no image is loaded or the area or key is out of range.
bool WriteComposedRecord(Configuration& configuration, int area, int keyIndex,
                         const KeyRecord& composed);

// The keys that a clear-all empties in `profile`'s area: the 105 keys of the grid and the
// G keys of the banks given (the window clears the bank it shows, tesselixctl both). The
// caller holds the configuration lock. False (nothing changed) when the profile is not 0 to
// 2 or no image is loaded.
bool ClearAllAssignments(Configuration& configuration, int profile,
                         std::span<const GKeyBank> banks);

// ---- Describing a record.

// What a record makes a key do, told apart once for every front end that describes one
// (the key buttons' tooltips, Apply's summary, tesselixctl's listings).
struct KeyFunctionView {
    enum class Kind {
        Default,
        Disabled,
        Key,
        Mouse,
        Program,
        Macro,
        StopMacro,
        Text,
        Media,
        Function
    };
    Kind kind = Kind::Default;
    KeyCode key = kNoKey; // Key: the key it sends
    // Mouse, Media and Function: the entry of their list; -1 for a value outside the list.
    int choice = -1;
    std::uint32_t value = 0; // the record's value: a macro's number, an index outside a list
};
KeyFunctionView ViewOfKeyRecord(const KeyRecord& record);

// ---- Apply over what the keyboard holds.

// A value copy of a configuration (the image, its texts and the macro list).
struct ConfigurationCopy {
    ProfileImage image;
    CKeyTextTable texts;
    std::vector<MacroRecord> macros;
};
// Null image: nothing. The caller holds the configuration lock.
std::optional<ConfigurationCopy> CopyOfConfiguration(const Configuration& configuration);
// Installs the copy as the configuration. The caller holds the configuration lock.
void InstallCopy(Configuration& configuration, ConfigurationCopy copy);

// A key of an onboard profile.
struct ProfileKey {
    int profile = 0;
    int keyIndex = 0;
    bool operator==(const ProfileKey&) const = default;
};

// The person's edits (what `edited` changed in `base`, the copy as loaded) put on top of
// what the keyboard holds now (`held`), key by key:
//  - a key the person changed takes the person's function; when the keyboard changed it
//    too, to something else, it is listed in `overwritten`;
//  - a key only the keyboard changed keeps the keyboard's function (the person's colour
//    mark stays);
//  - the macro list is the person's when the person changed it, or gave a key a macro
//    while the keyboard's list changed too (a key's macro number means the list it was
//    chosen from); then keys whose macro the keyboard changed are the person's as well,
//    and `macrosOverwritten` says when the keyboard's list is replaced. Otherwise it is
//    the keyboard's.
// Area 3 and the header area are the person's.
struct MergedEdits {
    ConfigurationCopy merged;
    std::vector<ProfileKey> overwritten;
    bool macrosOverwritten = false;
    bool keyboardChanged = false; // the keyboard held something else than `base`
};
MergedEdits MergeEdits(const ConfigurationCopy& base, const ConfigurationCopy& edited,
                       const KeyboardAssignments& held);

// Whether two macro lists are the same for the keyboard: numbers, names, cycles, actions.
bool SameMacroList(std::span<const MacroRecord> a, std::span<const MacroRecord> b);

// How an Apply treats what the keyboard holds.
enum class ApplyMode {
    Merge,   // the person's edits over what the keyboard holds now
    Replace, // the configuration replaces the keyboard's in full (a restore)
};

// What an Apply did.
struct ApplyReport {
    int result = kResultSuccess; // a device result code, or one of the refusals below
    // kResultLayoutUnknown: which part was never read (nothing was written).
    CKeyboardLayout::Missing missing = CKeyboardLayout::Missing::Nothing;
    std::vector<std::string> written; // the parts sent in full, in order
    std::vector<ProfileKey> overwritten;
    bool macrosOverwritten = false;
    bool keyboardChanged = false;
    // After a write: whether the active profile's cache file (which alone keeps the texts
    // of program and text keys) was saved; true when no cache folder is set.
    bool cacheSaved = true;
    // Which parts of the write the keyboard took, also when it failed part-way.
    WriteProgress progress;
    // The message the writer wants shown (a text key), once no lock is held.
    std::optional<std::string_view> notice;

    bool Succeeded() const { return result == kResultSuccess; }
};

// A refusal beyond the device's result codes: the default key map or the macro capacity of
// this keyboard was never read, so nothing can be encoded for it.
inline constexpr int kResultLayoutUnknown = -107;
// The configuration holds no image (it could not be loaded), or memory ran short.
inline constexpr int kResultNothingLoaded = -108;
// The macros do not fit the keyboard's macro memory even without their names.
inline constexpr int kResultMacrosTooLong = -109;

// Makes `profile` the keyboard's active profile in one conversation. The device result;
// the keyboard's active profile afterwards (-1 when it does not tell) in `activeAfter`.
int SwitchActiveProfile(CDeviceCommands& device, int profile, int* activeAfter = nullptr);

// The use cases of one front end's configuration. Apply and Reload run on any one thread
// at a time; they take the configuration lock and then the keyboard (one conversation).
class CKeyboardUseCases {
public:
    CKeyboardUseCases(Configuration& configuration, CDeviceCommands& device, CUserPrompt& prompt,
                      const CKeyboardLayout& layout);

    Configuration& Config() { return configuration_; }
    // Where Apply keeps the active profile's cache file (made when missing); none: no cache.
    void SetCacheFolder(std::optional<ProfilePlaces> places) { places_ = std::move(places); }
    // Where a successful write leaves the change mark for the user's other programs, and
    // this program's process id; none: no mark.
    // Keeps the record of every write while it runs (null: none); it outlives the writes.
    void SetWriteJournal(CWriteJournal* journal) { journal_ = journal; }
    void SetChangeMark(std::filesystem::path path, std::int64_t writer) {
        changeMark_ = std::move(path);
        writer_ = writer;
    }

    // The configuration now holds what the keyboard holds (a load): the base that the next
    // Apply's edits are told from. Takes the configuration lock.
    void TakeBase();
    bool HasBase() const { return base_.has_value(); }

    // Contract: reads the keyboard's key maps and macro area; in Merge mode puts the edits
    // since TakeBase on top of them (MergeEdits), in Replace mode takes the configuration
    // as it is; writes only the parts whose bytes differ from the keyboard's (macro area
    // first, then key maps; see CAssignmentWriter), reads the keyboard back and compares.
    // Only when all of that succeeded does the configuration become the written one and the
    // base; on any failure the configuration is left as it was (its edits stay to be
    // applied again) and the result says why. Nothing is sent when the layout is unknown
    // (kResultLayoutUnknown), nothing is loaded (kResultNothingLoaded), or the keyboard
    // cannot be read (its result code).
    ApplyReport Apply(ApplyMode mode = ApplyMode::Merge);

    // Brings the configuration in line with what the keyboard holds now, keeping the
    // person's edits on top when `keepEdits` (MergeEdits, nothing written); the result
    // becomes the base. The device result of the read; on failure nothing changes.
    struct ReloadReport {
        int result = kResultSuccess;
        bool keyboardChanged = false;
        std::vector<ProfileKey> overwritten; // edits whose key the keyboard changed too
    };
    ReloadReport Reload(bool keepEdits);

    // SwitchActiveProfile, with the change mark left when it switched.
    int SwitchProfile(int profile, int* activeAfter = nullptr);

private:
    // Reads the keyboard back: kResultWriteNotVerified when a part sent is not what it holds.
    int VerifyWritten(std::span<const CAssignmentWriter::WrittenPart> parts);

    Configuration& configuration_;
    CDeviceCommands& device_;
    CUserPrompt& prompt_;
    const CKeyboardLayout& layout_;
    std::optional<ConfigurationCopy> base_;
    std::optional<ProfilePlaces> places_;
    std::filesystem::path changeMark_;
    CWriteJournal* journal_ = nullptr;
    std::int64_t writer_ = 0;
};

// Why a use case failed, for people, in the current language: a device result code or one
// of the refusals above.
std::string DeviceResultText(int result);

// The keys of a list for people: "A, profile 2: B" (keys of `unnamedProfile` without it).
std::string DescribeProfileKeys(std::span<const ProfileKey> keys, int unnamedProfile);

} // namespace tesselix
