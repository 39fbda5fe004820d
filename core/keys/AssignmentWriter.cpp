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

void CKeyboardLayout::SetDefaultKeyMap(const KeyMapBytes& keyMap) {
    const std::lock_guard lock(mutex_);
    defaultKeyMap_ = keyMap;
}

void CKeyboardLayout::SetMacroCapacity(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    macroCapacity_ = bytes;
}

void RefreshKeyboardLayout(CDeviceCommands& device, CUserPrompt& prompt, CKeyboardLayout& layout) {
    KeyMapBytes keyMap{};
    if (device.ReadDefaultKeyMap(keyMap) == kResultSuccess) {
        layout.SetDefaultKeyMap(keyMap);
    } else {
        Tell(prompt, "MAIN_DEFAULT_MATRIX_PROMPT");
    }
    std::array<std::uint8_t, kSettingsBlockSize> settings{};
    if (device.ReadSettings(settings) == kResultSuccess) {
        layout.SetMacroCapacity(settings[kSettingsMacroCapacityAt] * kMacroCapacityUnit);
    }
}

CAssignmentWriter::CAssignmentWriter(CDeviceCommands& device, CUserPrompt& prompt,
                                     const CKeyboardLayout& layout, CWriteJournal* journal)
    : device_(device), prompt_(prompt), layout_(layout), journal_(journal) {}

bool CAssignmentWriter::TakeSnapshot(const Configuration& configuration) {
    snapshot_.reset();
    if (configuration.image == nullptr) {
        return false;
    }
    try {
        auto snapshot = std::make_unique<AssignmentSnapshot>();
        snapshot->image = *configuration.image;
        snapshot->texts = configuration.texts;
        snapshot->macros = configuration.macros.Records();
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
    std::optional<std::string_view> notice;
    int result = kResultNoKeyboard;
    {
        const std::lock_guard configurationLock(ConfigurationLock());
        const std::lock_guard deviceWriteLock(DeviceWriteLock());
        if (!TakeSnapshot(configuration)) {
            return 0;
        }
        const MacroAreaFit fit = FitMacroArea(snapshot_->macros, layout_.MacroCapacity()).fit;
        if (fit == MacroAreaFit::TooLong) {
            notice = "EXTRA_MACRO_TOO_LONG";
        } else {
            const bool withNames = fit == MacroAreaFit::WithNames;
            const std::optional<int> written = EncodeAndWrite(allProfiles, withNames);
            result = written.value_or(kResultNoKeyboard);
            if (written && !withNames) {
                notice = "EXTRA_PROFILE_SPACE_TIGHT";
            }
        }
    }
    if (deferredNotice != nullptr) {
        *deferredNotice = notice;
    } else if (notice) {
        ShowNotice(*notice);
    }
    return result == kResultSuccess ? 1 : 0;
}

void CAssignmentWriter::ShowNotice(std::string_view textKey) {
    Tell(prompt_, textKey);
}

std::optional<int> CAssignmentWriter::EncodeAndWrite(bool allProfiles, bool withNames) {
    const AssignmentSnapshot& snapshot = *snapshot_;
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
        const auto positionOf = [&snapshot](std::uint32_t number) {
            return MacroPositionOf(snapshot.macros, number);
        };
        for (const int profile : numbers) {
            write.keyMaps.push_back(
                {profile, EncodeKeyMap(defaultKeyMap,
                                       snapshot.image.areas[static_cast<std::size_t>(profile)],
                                       positionOf)});
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }

    // Success only when every write succeeded. (Counting only the last key map once
    // reported a macro area or an earlier key map that the keyboard refused as written, and
    // Apply cleared what was still unapplied.) After a failure the rest is not sent: the
    // record of the write says what is missing, and finishing writes it.
    return WriteInSafeOrder(device_, write, &progress_, journal_);
}

std::unique_ptr<KeyboardAssignments> ReadAssignmentsFromKeyboard(CDeviceCommands& device,
                                                                 const KeyMapBytes& defaultKeyMap) {
    const int active = device.GetActiveProfile();
    if (active < 0 || active > kHighestReadableProfile) {
        return nullptr;
    }
    try {
        std::array<KeyMapBytes, kProfileCount> keyMaps{};
        for (int profile = 0; profile < kProfileCount; ++profile) {
            if (device.ReadKeyMap(keyMaps[static_cast<std::size_t>(profile)], profile) !=
                kResultSuccess) {
                return nullptr;
            }
        }
        std::vector<std::uint8_t> area(kMacroAreaHeaderSize);
        if (device.ReadMacroArea(area) != kResultSuccess) {
            return nullptr;
        }
        if (ReadLe16(area, 0) == kMacroAreaMagic) {
            area.resize(std::max<std::size_t>(ReadLe16(area, 2), kMacroAreaHeaderSize));
            if (device.ReadMacroArea(area) != kResultSuccess) {
                return nullptr;
            }
        } else {
            area.clear();
        }

        auto assignments = std::make_unique<KeyboardAssignments>();
        for (std::size_t profile = 0; profile < keyMaps.size(); ++profile) {
            DecodeKeyMap(keyMaps[profile], defaultKeyMap, assignments->areas[profile]);
        }
        if (!area.empty() && ReadLe16(area, 4) != 0) {
            assignments->macros = DecodeMacroArea(area);
        }
        return assignments;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace tesselix
