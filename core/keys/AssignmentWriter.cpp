/*
 * Moves key maps and macros between the configuration and the keyboard's memory. A write copies
 * the configuration into a snapshot, fits its macros to the layout's capacity, encodes the parts,
 * drops those the keyboard already holds and only then sends the rest, so a failure to encode
 * leaves the keyboard unwritten. Reading fetches raw bytes first and decodes them in a separate
 * step, because the raw form is also what a later write compares against. The layout has to be
 * refreshed at attach before a write, since its capacity starts at 0.
 */
#include "core/keys/AssignmentWriter.h"

#include "core/base/LittleEndian.h"
#include "core/base/Locks.h"
#include "core/base/UserPrompt.h"
#include "core/device/DeviceCommands.h"
#include "core/keys/Configuration.h"
#include "core/keys/MacroAreaCodec.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ProfileFileHeader.h"
#include "core/text/Text.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>

namespace tesselix {

namespace {

// The active profile may name area 3 when reading; key maps exist for 0 to 2 only.
constexpr int kHighestReadableProfile = 3;

void Tell(CUserPrompt& prompt, std::string_view textKey) {
    prompt.Ask(Text(textKey), PromptButtons::Ok, PromptIcon::Warning);
}

} // namespace

KeyMapBytes CKeyboardLayout::DefaultKeyMap() const {
    const std::lock_guard lock(mutex_);
    return defaultKeyMap_;
}

std::size_t CKeyboardLayout::MacroCapacity() const {
    const std::lock_guard lock(mutex_);
    return macroCapacity_;
}

// The map and its flag change under one lock, so no thread can see the flag set while the earlier
// map is still held.
void CKeyboardLayout::SetDefaultKeyMap(const KeyMapBytes& keyMap) {
    const std::lock_guard lock(mutex_);
    defaultKeyMap_ = keyMap;
    defaultKeyMapRead_ = true;
}

void CKeyboardLayout::SetMacroCapacity(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    macroCapacity_ = bytes;
}

void CKeyboardLayout::Forget() {
    const std::lock_guard lock(mutex_);
    defaultKeyMap_ = BuiltInDefaultKeyMap();
    defaultKeyMapRead_ = false;
}

// The default key map is reported first; a capacity that is missing as well shows only once the
// map has been read. A capacity read as 0 also counts as missing.
CKeyboardLayout::Missing CKeyboardLayout::WhatIsMissing() const {
    const std::lock_guard lock(mutex_);
    if (!defaultKeyMapRead_) {
        return Missing::DefaultKeyMap;
    }
    return macroCapacity_ == 0 ? Missing::MacroCapacity : Missing::Nothing;
}

// The two reads are independent: a failed key map read shows its message and the capacity is still
// fetched. A failed settings read is silent, and shows only through WhatIsMissing if no capacity
// was held before.
void RefreshKeyboardLayout(CDeviceCommands& device, CUserPrompt& prompt, CKeyboardLayout& layout) {
    KeyMapBytes keyMap{};
    if (device.ReadDefaultKeyMap(keyMap) == kResultSuccess) {
        layout.SetDefaultKeyMap(keyMap);
    } else {
        Tell(prompt, "MAIN_DEFAULT_MATRIX_PROMPT");
    }
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    if (device.ReadSettings(settings) == kResultSuccess) {
        // A settings byte of 16 gives 16 × 128 = 2048 bytes.
        layout.SetMacroCapacity(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit);
    }
}

CAssignmentWriter::CAssignmentWriter(CDeviceCommands& device, CUserPrompt& prompt,
                                     const CKeyboardLayout& layout, CWriteJournal* journal)
    : device_(device), prompt_(prompt), layout_(layout), journal_(journal) {}

bool CAssignmentWriter::TakeSnapshot(const Configuration& configuration) {
    // Dropped before anything can fail, so after a failed call LastSnapshot gives null and not the
    // previous write's data.
    snapshot_.reset();
    if (configuration.image == nullptr) {
        return false;
    }
    try {
        // Filled as a local and moved into the member only when complete, so running out of memory
        // midway leaves no half-filled snapshot.
        auto snapshot = std::make_unique<AssignmentSnapshot>();
        snapshot->image = *configuration.image;
        snapshot->texts = configuration.texts;
        snapshot->macros = configuration.macros.Records();
        // Count and text size come from the copies just made and go into the copied header, so the
        // three agree and the caller's configuration stays untouched.
        WriteProfileHeader(std::span(snapshot->image.headerArea).first<kProfileHeaderSize>(),
                           static_cast<std::uint16_t>(snapshot->macros.size()),
                           snapshot->texts.TotalBytes());
        snapshot_ = std::move(snapshot);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CAssignmentWriter::WriteAssignmentsToKeyboard(const Configuration& configuration,
                                                  bool allProfiles,
                                                  std::optional<std::string_view>* deferredNotice) {
    return Write(configuration, allProfiles, nullptr, deferredNotice, nullptr) == kResultSuccess
               ? 1
               : 0;
}

// Profiles count from 0 in the code and from 1 for people: profile 0 becomes "profile 1 key map".
std::string CAssignmentWriter::WrittenPart::Name() const {
    return profile < 0 ? "macro area" : "profile " + std::to_string(profile + 1) + " key map";
}

int CAssignmentWriter::WriteChangedParts(const Configuration& configuration,
                                         const KeyboardMemory& held,
                                         std::optional<std::string_view>* deferredNotice,
                                         std::vector<WrittenPart>* written) {
    return Write(configuration, true, &held, deferredNotice, written);
}

int CAssignmentWriter::Write(const Configuration& configuration, bool allProfiles,
                             const KeyboardMemory* held,
                             std::optional<std::string_view>* deferredNotice,
                             std::vector<WrittenPart>* written) {
    std::optional<std::string_view> notice;
    // Stays the result when the macros are too long or nothing could be encoded.
    int result = kResultNoKeyboard;
    {
        const std::lock_guard configurationLock(ConfigurationLock());
        const std::lock_guard deviceWriteLock(DeviceWriteLock());
        if (!TakeSnapshot(configuration)) {
            // Leaves deferredNotice untouched, so a caller should pass it in empty.
            return kResultNoKeyboard;
        }
        const MacroAreaFit fit = FitMacroArea(snapshot_->macros, layout_.MacroCapacity()).fit;
        if (fit == MacroAreaFit::TooLong) {
            notice = "EXTRA_MACRO_TOO_LONG";
        } else {
            const bool withNames = fit == MacroAreaFit::WithNames;
            const std::optional<int> sent = EncodeAndWrite(allProfiles, withNames, held, written);
            result = sent.value_or(kResultNoKeyboard);
            // A value in sent means that encoding worked, not that the keyboard accepted it, so
            // this notice can accompany a failed write.
            if (sent && !withNames) {
                notice = "EXTRA_PROFILE_SPACE_TIGHT";
            }
        }
    }
    if (deferredNotice != nullptr) {
        *deferredNotice = notice;
    } else if (notice) {
        ShowNotice(*notice);
    }
    return result;
}

void CAssignmentWriter::ShowNotice(std::string_view textKey) {
    Tell(prompt_, textKey);
}

std::optional<int> CAssignmentWriter::EncodeAndWrite(bool allProfiles, bool withNames,
                                                     const KeyboardMemory* held,
                                                     std::vector<WrittenPart>* written) {
    const AssignmentSnapshot& snapshot = *snapshot_;
    // Cleared before the early returns below, so that LastProgress does not report an earlier
    // write's parts as this one's.
    progress_ = {};
    KeyboardWrite write;
    // From the active profile's read to EndAccess: nothing of another thread may change
    // the profile or read the areas half-written.
    const DeviceConversation conversation = device_.Converse();
    try {
        write.macroArea = EncodeMacroArea(snapshot.macros, withNames);
        if (!write.macroArea) {
            return std::nullopt;
        }
        std::vector<int> numbers{0, 1, 2};
        if (!allProfiles) {
            // The keyboard's answer picks an area of the image: only 0 to 2 are key maps.
            const int active = device_.GetActiveProfile();
            if (active < 0 || active >= kProfileCount) {
                return std::nullopt;
            }
            numbers = {active};
        }
        const KeyMapBytes defaultKeyMap = layout_.DefaultKeyMap();
        // Looks macros up in the same list the macro area was encoded from, so the positions in
        // the key maps match the order of that area.
        const auto positionOf = [&snapshot](std::uint32_t number) {
            return MacroPositionOf(snapshot.macros, number);
        };
        for (const int profile : numbers) {
            KeyMapBytes keyMap = EncodeKeyMap(
                defaultKeyMap, snapshot.image.areas[static_cast<std::size_t>(profile)], positionOf);
            // Without held every chosen key map is sent; with it, only those whose bytes differ.
            if (held == nullptr || keyMap != held->keyMaps[static_cast<std::size_t>(profile)]) {
                write.keyMaps.push_back({profile, keyMap});
            }
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // A keyboard without a macro area header holds no macros, as an empty list's area says.
    if (held != nullptr && (*write.macroArea == held->macroArea ||
                            (held->macroArea.empty() && snapshot.macros.empty()))) {
        write.macroArea.reset();
    }
    // Returns before WriteInSafeOrder, so neither the device nor the journal is given an empty
    // write.
    if (held != nullptr && !write.macroArea && write.keyMaps.empty()) {
        return kResultSuccess;
    }

    // Success only when every write succeeded. (Counting only the last key map once
    // reported a macro area or an earlier key map that the keyboard refused as written, and
    // Apply cleared what was still unapplied.) After a failure the rest is not sent: the
    // record of the write says what is missing, and finishing writes it.
    const int result = WriteInSafeOrder(device_, write, &progress_, journal_);
    if (written != nullptr) {
        if (progress_.macroAreaWritten) {
            written->push_back({-1, *write.macroArea});
        }
        // The progress must name only profiles present in write.keyMaps, because the entry found
        // is used directly.
        for (const int profile : progress_.keyMapsWritten) {
            const auto part =
                std::find_if(write.keyMaps.begin(), write.keyMaps.end(),
                             [profile](const KeyMapWrite& k) { return k.profile == profile; });
            written->push_back({profile, {part->keyMap.begin(), part->keyMap.end()}});
        }
    }
    return result;
}

// The active profile serves only as a check here; all three key maps are read whatever it is. On
// failure, memory may already hold some of the parts.
int ReadKeyboardMemory(CDeviceCommands& device, KeyboardMemory& memory) {
    const int active = device.GetActiveProfile();
    if (active < 0 || active > kHighestReadableProfile) {
        return kResultBadProfile;
    }
    for (int profile = 0; profile < kProfileCount; ++profile) {
        if (const int read =
                device.ReadKeyMap(memory.keyMaps[static_cast<std::size_t>(profile)], profile);
            read != kResultSuccess) {
            return read;
        }
    }
    std::vector<std::uint8_t>& area = memory.macroArea;
    // The area is read twice: first the header alone, for its magic and length, then everything up
    // to that length.
    area.assign(kMacroAreaHeaderSize, 0);
    if (const int read = device.ReadMacroArea(area); read != kResultSuccess) {
        return read;
    }
    if (ReadLe16(area, 0) != kMacroAreaMagic) {
        // An empty area is how EncodeAndWrite recognises a keyboard without macros, and so skips
        // sending it an empty list.
        area.clear();
        return kResultSuccess;
    }
    // A stored length shorter than the header, such as 0, is raised to the header's size. Being a
    // 16-bit value, the length cannot ask for more than 65535 bytes.
    area.resize(std::max<std::size_t>(ReadLe16(area, 2), kMacroAreaHeaderSize));
    return device.ReadMacroArea(area);
}

KeyboardAssignments DecodeKeyboardMemory(const KeyboardMemory& memory,
                                         const KeyMapBytes& defaultKeyMap) {
    KeyboardAssignments assignments;
    for (std::size_t profile = 0; profile < memory.keyMaps.size(); ++profile) {
        DecodeKeyMap(memory.keyMaps[profile], defaultKeyMap, assignments.areas[profile]);
    }
    const std::vector<std::uint8_t>& area = memory.macroArea;
    // With no valid header or a count of 0, the macros stay empty and macroNamesStored keeps its
    // default of true.
    if (const auto header = DecodeMacroAreaHeader(area); header && header->count != 0) {
        assignments.macros = DecodeMacroArea(area);
        assignments.macroNamesStored = header->withNames;
    }
    return assignments;
}

// Null covers a failed read and a lack of memory alike; a caller that needs the device's result
// uses ReadKeyboardMemory.
std::unique_ptr<KeyboardAssignments> ReadAssignmentsFromKeyboard(CDeviceCommands& device,
                                                                 const KeyMapBytes& defaultKeyMap) {
    try {
        KeyboardMemory memory;
        if (ReadKeyboardMemory(device, memory) != kResultSuccess) {
            return nullptr;
        }
        return std::make_unique<KeyboardAssignments>(DecodeKeyboardMemory(memory, defaultKeyMap));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace tesselix
