/*
 * Reconciles three states of the key assignments and macros: the copy the window edits, the base
 * taken when copy and keyboard last agreed, and what the keyboard holds now. Apply and Reload take
 * the configuration lock first and the device conversation second, read the keyboard's memory,
 * decode it and let MergeEdits decide key by key whose change counts. Apply then writes, reads
 * back and compares before it installs the result as both copy and base; Reload writes nothing to
 * the keyboard. The free functions build, clear, compare and describe single records and expect
 * the caller to hold the lock, except WriteComposedRecord, which takes it itself.
 */
#include "core/edit/KeyboardUseCases.h"

#include "core/base/Locks.h"
#include "core/device/DeviceCommands.h"
#include "core/edit/PendingWrite.h"
#include "core/macros/MacroStore.h"
#include "core/profiles/ChangeMark.h"
#include "core/profiles/ProfileFile.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <algorithm>
#include <mutex>
#include <new>

namespace tesselix {

namespace {

bool ValidArea(int area) {
    return area >= 0 && area < static_cast<int>(kKeyAreaCount);
}

// Leaves aux out: records with equal kind and value count as the same function even when their aux
// differs.
bool SameFunction(const KeyRecord& a, const KeyRecord& b) {
    return a.kind == b.kind && a.value == b.value;
}

// Macros are told apart by what the keyboard plays and shows, in list order: a key plays
// the macro at a place of the list, whatever number a copy gave it.
bool SameMacro(const MacroRecord& a, const MacroRecord& b, bool compareNames) {
    // Names count only on request, because a keyboard that stores no names would otherwise make
    // every named macro look changed.
    return (!compareNames || MacroName(a) == MacroName(b)) && a.cycles == b.cycles &&
           std::ranges::equal(ValidActions(a), ValidActions(b));
}

// Lists of different length or order differ, even when they contain the same macros.
bool SameMacros(std::span<const MacroRecord> a, std::span<const MacroRecord> b, bool compareNames) {
    return std::ranges::equal(a, b, [compareNames](const MacroRecord& x, const MacroRecord& y) {
        return SameMacro(x, y, compareNames);
    });
}

// Whether a record of a copy does what a record decoded from the keyboard does: the copy
// names a macro by its number in `copyMacros`, the keyboard by its place + 1.
bool SameAsHeld(const KeyRecord& copy, std::span<const MacroRecord> copyMacros,
                const KeyRecord& held) {
    // A macro with number 7 at position 2 of copyMacros matches a held value of 3, although 7 and
    // 3 differ as plain values.
    if (copy.kind == kKeyKindMacro && held.kind == kKeyKindMacro) {
        return MacroPositionOf(copyMacros, copy.value) + 1 == static_cast<int>(held.value);
    }
    return SameFunction(copy, held);
}

const std::u16string& TextOf(const CKeyTextTable& texts, std::size_t area, std::size_t key) {
    return texts.At(CKeyTextTable::EntryOf(area, key)).text;
}

void CopyText(const CKeyTextTable& from, CKeyTextTable& to, std::size_t area, std::size_t key) {
    const std::size_t entry = CKeyTextTable::EntryOf(area, key);
    const CKeyTextTable::Entry& text = from.At(entry);
    // An entry without text is cleared in the target, so a text left there from before does not
    // survive the copy.
    if (text.sizeBytes == 0) {
        to.Clear(entry);
    } else {
        to.Set(entry, text.text);
    }
}

// A configuration that owns a copy, for the writer, which reads configurations.
Configuration ConfigurationOf(const ConfigurationCopy& copy) {
    Configuration configuration;
    configuration.image = std::make_unique<ProfileImage>(copy.image);
    configuration.texts = copy.texts;
    configuration.macros.Replace(copy.macros);
    return configuration;
}

} // namespace

// The record starts with the key's own G code in aux and value 0; the kinds below fill in what
// they need. A macro uses aux for its cycles instead, so aux can only be read together with kind.
KeyRecord ComposeKeyRecord(int keyIndex, const KeyFunction& function) {
    KeyRecord record{.kind = function.kind, .aux = GCodeOf(keyIndex), .value = 0};
    switch (function.kind) {
    case kKeyKindKey:
        // A key set to nothing or to itself becomes a default record with value 0, so that no
        // assignment is stored for it.
        if (function.value == kNoKey ||
            KeyIndexOf(static_cast<KeyCode>(function.value)) == keyIndex) {
            record.kind = kKeyKindDefault;
        } else {
            record.value = function.value;
        }
        break;
    case kKeyKindMacro:
        record.value = function.value;
        record.aux = function.cycles;
        break;
    case kKeyKindMultimedia:
    case kKeyKindFunction:
        record.value = function.value;
        break;
    // The remaining kinds carry no number: value stays 0 and aux stays the G code.
    default:
        break;
    }
    return record;
}

// Takes the configuration lock itself. False means that nothing was changed: there is no image, or
// the area or key index is out of range.
bool WriteComposedRecord(Configuration& configuration, int area, int keyIndex,
                         const KeyRecord& composed) {
    std::lock_guard lock(ConfigurationLock());
    if (configuration.image == nullptr || !ValidArea(area) || keyIndex < 0 ||
        keyIndex >= static_cast<int>(kKeyRecordsPerArea)) {
        return false;
    }
    const auto areaIndex = static_cast<std::size_t>(area);
    const auto recordIndex = static_cast<std::size_t>(keyIndex);
    // The text belongs to the function being replaced. A caller with a text for the new function
    // has to set it after this call, or it is cleared here.
    configuration.texts.Clear(CKeyTextTable::EntryOf(areaIndex, recordIndex));
    KeyRecord& record = configuration.image->areas[areaIndex][recordIndex];
    // The three fields are assigned one by one, so whatever else the record holds stays as it was.
    record.kind = composed.kind;
    record.aux = composed.aux;
    record.value = composed.value;
    return true;
}

// Takes no lock, so the caller must hold it. Both checks come before the first write, so false
// means that no record was touched.
bool ClearAllAssignments(Configuration& configuration, int profile,
                         std::span<const GKeyBank> banks) {
    if (configuration.image == nullptr || profile < 0 || profile >= kProfileCount) {
        return false;
    }
    KeyArea& area = configuration.image->areas[static_cast<std::size_t>(profile)];
    for (const GKeyBank bank : banks) {
        for (int position = 0; position < kGKeyCount; ++position) {
            area[static_cast<std::size_t>(GKeyIndex(position, bank))] = KeyRecord{};
        }
    }
    // The keys of the grid exist once, not per bank, and are cleared even when banks is empty.
    for (const KeyButtonRow& row : KeyButtonTable()) {
        area[static_cast<std::size_t>(KeyIndexOf(row.code))] = KeyRecord{};
    }
    return true;
}

// The copy shares nothing with the configuration's image, so it stays valid when that image is
// replaced. The caller holds the lock while the three parts are copied, so that they belong
// together.
std::optional<ConfigurationCopy> CopyOfConfiguration(const Configuration& configuration) {
    if (configuration.image == nullptr) {
        return std::nullopt;
    }
    return ConfigurationCopy{*configuration.image, configuration.texts,
                             configuration.macros.Records()};
}

// Replaces the image object, so no pointer or reference into the old image may be kept across this
// call. The new image is allocated before anything is assigned: if memory runs out there, the
// configuration is unchanged.
void InstallCopy(Configuration& configuration, ConfigurationCopy copy) {
    configuration.image = std::make_unique<ProfileImage>(copy.image);
    configuration.texts = std::move(copy.texts);
    configuration.macros.Replace(std::move(copy.macros));
}

bool SameMacroList(std::span<const MacroRecord> a, std::span<const MacroRecord> b) {
    return SameMacros(a, b, true);
}

// A three-way merge that starts from the person's copy and takes over keys which only the keyboard
// changed. Where both changed a key, the person's record stays and the key is listed in
// overwritten, unless both arrived at the same function. Areas beyond those the keyboard holds
// stay as edited.
MergedEdits MergeEdits(const ConfigurationCopy& base, const ConfigurationCopy& edited,
                       const KeyboardAssignments& held) {
    MergedEdits result{edited, {}, false, false};
    ConfigurationCopy& merged = result.merged;

    const bool keyboardChangedMacros = !SameMacros(base.macros, held.macros, held.macroNamesStored);
    bool personChangedMacros = !SameMacroList(base.macros, edited.macros);
    const auto editedByPerson = [&](std::size_t area, std::size_t key) {
        return KeyFunctionDiffers(base.image.areas[area][key], edited.image.areas[area][key],
                                  TextOf(base.texts, area, key), TextOf(edited.texts, area, key));
    };
    for (std::size_t area = 0; area < held.areas.size() && !personChangedMacros; ++area) {
        for (std::size_t key = 0; key < kKeyRecordsPerArea; ++key) {
            // A person who gave a key a macro chose it by its number in their own list. If the
            // keyboard's list has changed meanwhile, taking that list would leave the number
            // naming another macro or none, so the person's list then counts as changed and is
            // kept. With an unchanged keyboard list the flag stays false.
            if (edited.image.areas[area][key].kind == kKeyKindMacro && editedByPerson(area, key)) {
                personChangedMacros = keyboardChangedMacros;
                break;
            }
        }
    }
    // Keys taken from the keyboard name its macros by place (number = place + 1); in a
    // list the person's copy numbered they are renumbered to that list's numbers.
    const bool heldNumbering = !personChangedMacros && keyboardChangedMacros;
    if (heldNumbering) {
        merged.macros = held.macros;
    } else if (personChangedMacros && keyboardChangedMacros) {
        // Replacing the keyboard's list is reported only when it loses something: if both sides
        // made the same change, nothing is overwritten.
        result.macrosOverwritten = !SameMacros(edited.macros, held.macros, held.macroNamesStored);
    }
    result.keyboardChanged = keyboardChangedMacros;

    for (std::size_t area = 0; area < held.areas.size(); ++area) {
        for (std::size_t key = 0; key < kKeyRecordsPerArea; ++key) {
            const KeyRecord& before = base.image.areas[area][key];
            const KeyRecord& theirs = held.areas[area][key];
            KeyRecord& record = merged.image.areas[area][key];
            const bool keyboardChangedKey = !SameAsHeld(before, base.macros, theirs);
            result.keyboardChanged = result.keyboardChanged || keyboardChangedKey;
            const ProfileKey where{static_cast<int>(area), static_cast<int>(key)};
            if (editedByPerson(area, key)) {
                // The record is still the person's here, because merged began as a copy of edited.
                // Equal changes on both sides are no conflict and are not listed.
                if (keyboardChangedKey && !SameAsHeld(record, edited.macros, theirs)) {
                    result.overwritten.push_back(where);
                }
                continue;
            }
            if (!keyboardChangedKey) {
                continue;
            }
            // The keyboard's macro numbers name places in its own list, which the
            // person's list replaces.
            if (personChangedMacros && keyboardChangedMacros &&
                (theirs.kind == kKeyKindMacro || before.kind == kKeyKindMacro)) {
                // A key that played a macro before is included because its place number may have
                // moved only with the keyboard's list: a change from place 2 to 3 can mean the
                // same macro. The person's record stays and the key is reported.
                result.overwritten.push_back(where);
                continue;
            }
            record.kind = theirs.kind;
            record.aux = theirs.aux;
            record.value = theirs.value;
            if (theirs.kind == kKeyKindMacro && !heldNumbering) {
                record.value = MacroNumberAt(merged.macros, static_cast<int>(theirs.value) - 1);
            }
            // The text described the function this key had in the copy. It is put back only when
            // the keyboard's record has the same kind and value.
            merged.texts.Clear(CKeyTextTable::EntryOf(area, key));
            if (SameFunction(theirs, edited.image.areas[area][key])) {
                CopyText(edited.texts, merged.texts, area, key);
            }
        }
    }
    return result;
}

KeyFunctionView ViewOfKeyRecord(const KeyRecord& record) {
    using Kind = KeyFunctionView::Kind;
    KeyFunctionView view{.value = record.value};
    // Turns a stored value into a list choice: with a count of 5, the values 0 to 4 give
    // themselves, and 5 or more gives -1, so a record read from outside cannot index past a list.
    const auto entryOf = [&](int count) {
        return record.value < static_cast<std::uint32_t>(count) ? static_cast<int>(record.value)
                                                                : -1;
    };
    switch (record.kind) {
    case kKeyKindDisabled:
        view.kind = Kind::Disabled;
        break;
    case kKeyKindKey:
        view.key = static_cast<KeyCode>(record.value);
        // Mouse functions are stored under the same kind as ordinary keys and are told apart only
        // by their key code.
        if (const std::optional<int> mouse = MouseChoiceOfKey(view.key)) {
            view.kind = Kind::Mouse;
            view.choice = *mouse;
        } else {
            view.kind = Kind::Key;
        }
        break;
    case kKeyKindProgram:
        view.kind = Kind::Program;
        break;
    case kKeyKindMacro:
        view.kind = Kind::Macro;
        break;
    case kKeyKindStopMacro:
        view.kind = Kind::StopMacro;
        break;
    case kKeyKindText:
        view.kind = Kind::Text;
        break;
    case kKeyKindMultimedia:
        view.kind = Kind::Media;
        view.choice = entryOf(kMultimediaChoiceCount);
        break;
    case kKeyKindFunction:
        view.kind = Kind::Function;
        view.choice = entryOf(kFunctionChoiceCount);
        break;
    default:
        break;
    }
    return view;
}

CKeyboardUseCases::CKeyboardUseCases(Configuration& configuration, CDeviceCommands& device,
                                     CUserPrompt& prompt, const CKeyboardLayout& layout)
    : configuration_(configuration), device_(device), prompt_(prompt), layout_(layout) {}

// To be called when the copy is what the keyboard holds: a later merge takes any difference
// between copy and base as the person's edit. Without an image the base becomes empty, and an
// Apply in Merge mode then refuses.
void CKeyboardUseCases::TakeBase() {
    const std::lock_guard lock(ConfigurationLock());
    base_ = CopyOfConfiguration(configuration_);
}

ApplyReport CKeyboardUseCases::Apply(ApplyMode mode) {
    ApplyReport report;
    // Held to the end, so the copy cannot change while it is being written. Reload takes this lock
    // and the conversation in the same order; code that took them the other way round could
    // deadlock with it.
    const std::lock_guard lock(ConfigurationLock());
    std::optional<ConfigurationCopy> edited = CopyOfConfiguration(configuration_);
    if (!edited || (mode == ApplyMode::Merge && !base_)) {
        report.result = kResultNothingLoaded;
        return report;
    }
    // From the read to the read-back: no other program or thread writes in between. An
    // attach that reads the layout holds the keyboard too, so this waits for it.
    const DeviceConversation conversation = device_.Converse();
    // Asked only once the conversation is held, since an attach that is still reading the layout
    // has then finished.
    report.missing = layout_.WhatIsMissing();
    if (report.missing != CKeyboardLayout::Missing::Nothing) {
        report.result = kResultLayoutUnknown;
        return report;
    }
    const KeyMapBytes defaultKeyMap = layout_.DefaultKeyMap();
    try {
        KeyboardMemory held;
        report.result = ReadKeyboardMemory(device_, held);
        if (!report.Succeeded()) {
            return report;
        }
        const KeyboardAssignments heldAssignments = DecodeKeyboardMemory(held, defaultKeyMap);
        ConfigurationCopy target = std::move(*edited);
        if (mode == ApplyMode::Merge) {
            MergedEdits merge = MergeEdits(*base_, target, heldAssignments);
            report.overwritten = std::move(merge.overwritten);
            report.macrosOverwritten = merge.macrosOverwritten;
            report.keyboardChanged = merge.keyboardChanged;
            target = std::move(merge.merged);
        }
        const Configuration writing = ConfigurationOf(target);
        CAssignmentWriter writer(device_, prompt_, layout_, journal_);
        std::vector<CAssignmentWriter::WrittenPart> parts;
        report.result = writer.WriteChangedParts(writing, held, &report.notice, &parts);
        report.progress = writer.LastProgress();
        for (const CAssignmentWriter::WrittenPart& part : parts) {
            report.written.push_back(part.Name());
        }
        // This notice overrides the writer's result, so macros that do not fit count as a failure
        // and the copy is not installed as written.
        if (report.notice == "EXTRA_MACRO_TOO_LONG") {
            report.result = kResultMacrosTooLong;
        }
        // Progress and written parts are already in the report. The copy and base_ stay as they
        // were, so the edits still differ from the base and the next Apply merges them again;
        // parts that did reach the keyboard then match the person's records and are not reported
        // as overwritten.
        if (!report.Succeeded()) {
            return report;
        }
        // Without written parts there is nothing to verify, and no change mark is left below
        // either.
        if (!parts.empty()) {
            report.result = VerifyWritten(parts);
            if (!report.Succeeded()) {
                return report;
            }
        }
        // The copy gets a duplicate and base_ takes the original, so this line must come first.
        // Both are then equal, and nothing counts as edited.
        InstallCopy(configuration_, target);
        base_ = std::move(target);
        if (!parts.empty() && !changeMark_.empty()) {
            LeaveChangeMark(changeMark_, writer_);
        }
        if (places_) {
            const int active = device_.GetActiveProfile();
            // A failed cache save shows only in cacheSaved; the result remains that of the
            // keyboard write.
            report.cacheSaved = active >= 0 && active < kProfileCount &&
                                SaveProfileFile(configuration_, CachePath(*places_, active), false);
        }
    } catch (const std::bad_alloc&) {
        report.result = kResultNothingLoaded;
    }
    return report;
}

// Reads the whole memory again and compares the written parts byte by byte, length included. It
// must run inside the conversation of the write, or another writer's change could pass for a
// failed one.
int CKeyboardUseCases::VerifyWritten(std::span<const CAssignmentWriter::WrittenPart> parts) {
    KeyboardMemory readBack;
    if (const int read = ReadKeyboardMemory(device_, readBack); read != kResultSuccess) {
        return read;
    }
    for (const CAssignmentWriter::WrittenPart& part : parts) {
        // A negative profile stands for the macro area; otherwise it is the index of the key map.
        const bool held =
            part.profile < 0
                ? std::ranges::equal(part.bytes, readBack.macroArea)
                : std::ranges::equal(part.bytes,
                                     readBack.keyMaps[static_cast<std::size_t>(part.profile)]);
        if (!held) {
            return kResultWriteNotVerified;
        }
    }
    return kResultSuccess;
}

CKeyboardUseCases::ReloadReport CKeyboardUseCases::Reload(bool keepEdits) {
    ReloadReport report;
    const std::lock_guard lock(ConfigurationLock());
    std::optional<ConfigurationCopy> edited = CopyOfConfiguration(configuration_);
    if (!edited) {
        report.result = kResultNothingLoaded;
        return report;
    }
    const DeviceConversation conversation = device_.Converse();
    try {
        KeyboardMemory held;
        report.result = ReadKeyboardMemory(device_, held);
        if (report.result != kResultSuccess) {
            return report;
        }
        const KeyboardAssignments heldAssignments =
            DecodeKeyboardMemory(held, layout_.DefaultKeyMap());
        // Without a base the current copy serves as one, so nothing counts as the person's edit
        // and the keyboard's changes are taken over.
        const ConfigurationCopy& base = base_ ? *base_ : *edited;
        // What the keyboard holds, with what only the computer keeps (texts, marks, area 3).
        MergedEdits asHeld = MergeEdits(base, base, heldAssignments);
        report.keyboardChanged = asHeld.keyboardChanged;
        if (keepEdits) {
            MergedEdits merge = MergeEdits(base, *edited, heldAssignments);
            report.overwritten = std::move(merge.overwritten);
            InstallCopy(configuration_, std::move(merge.merged));
        } else {
            InstallCopy(configuration_, asHeld.merged);
        }
        // The base becomes the keyboard's state, not the merged copy: edits that were kept still
        // differ from it, so the next Apply sees them. It is assigned last because `base` may
        // refer to the object inside base_.
        base_ = std::move(asHeld.merged);
    } catch (const std::bad_alloc&) {
        report.result = kResultNothingLoaded;
    }
    return report;
}

// One conversation spans both calls, so no other user of the device can switch in between. The
// active profile is read back even after a failed switch, which tells the caller where the
// keyboard really is.
int SwitchActiveProfile(CDeviceCommands& device, int profile, int* activeAfter) {
    const DeviceConversation conversation = device.Converse();
    const int result = device.SetActiveProfile(profile);
    if (activeAfter != nullptr) {
        *activeAfter = device.GetActiveProfile();
    }
    return result;
}

int CKeyboardUseCases::SwitchProfile(int profile, int* activeAfter) {
    const int result = SwitchActiveProfile(device_, profile, activeAfter);
    // The mark is left only for a switch that succeeded.
    if (result == kResultSuccess && !changeMark_.empty()) {
        LeaveChangeMark(changeMark_, writer_);
    }
    return result;
}

std::string DeviceResultText(int result) {
    struct Row {
        int result;
        std::string_view key;
    };
    static constexpr Row kRows[] = {
        {kResultNoKeyboard, "DEVICE_RESULT_GONE"},
        {kResultFrameRefused, "DEVICE_RESULT_FRAME_REFUSED"},
        {kResultNoValidAnswer, "DEVICE_RESULT_NO_ANSWER"},
        {kResultUntrustedAnswer, "DEVICE_RESULT_NO_ANSWER"},
        {kResultKeyboardRefused, "DEVICE_RESULT_REFUSED"},
        {kResultBadProfile, "DEVICE_RESULT_REFUSED"},
        {kResultKeyboardBusy, "DEVICE_RESULT_BUSY"},
        {kResultKeyboardInUse, "DEVICE_RESULT_IN_USE"},
        {kResultWriteNotVerified, "DEVICE_RESULT_NOT_VERIFIED"},
        {kResultMacrosTooLong, "DEVICE_RESULT_MACROS_TOO_LONG"},
    };
    for (const Row& row : kRows) {
        if (row.result == result) {
            return Text(row.key);
        }
    }
    // Codes without a row, such as kResultLayoutUnknown, get the general text with their number in
    // it.
    return FormatText(Text("DEVICE_RESULT_OTHER"), {result});
}

// Profiles are shown counted from 1, and the prefix is left out for unnamedProfile: with
// unnamedProfile 1, a key X of profile 1 and a key Y of profile 0 give "X, profile 1: Y". No keys
// give an empty string.
std::string DescribeProfileKeys(std::span<const ProfileKey> keys, int unnamedProfile) {
    std::string text;
    for (const ProfileKey& key : keys) {
        if (!text.empty()) {
            text += ", ";
        }
        if (key.profile != unnamedProfile) {
            text += "profile " + std::to_string(key.profile + 1) + ": ";
        }
        text += KeyIndexName(key.keyIndex);
    }
    return text;
}

} // namespace tesselix
