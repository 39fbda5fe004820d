/*
 * Finds macros by number or position, creates new ones and carries the whole list between the
 * configuration and an editor. An edit starts with CopyOutMacros, works on that copy and ends in
 * ApplyEditedMacroList, which adapts the macro keys to the new list and then replaces the stored
 * records. The isNew flag links these steps: it is cleared in the copy, set by CreateMacro,
 * consulted while the keys are adapted and cleared again in the stored records.
 */
#include "core/macros/MacroStore.h"

#include "core/base/Locks.h"
#include "core/keys/Configuration.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>

namespace tesselix {

namespace {

// With duplicate numbers the first match wins. The result points into the span, which
// MacroPositionOf relies on for its pointer subtraction.
const MacroRecord* FindMacro(std::span<const MacroRecord> macros, std::uint32_t number) {
    const auto found = std::ranges::find_if(
        macros, [number](const MacroRecord& macro) { return macro.number == number; });
    return found == macros.end() ? nullptr : &*found;
}

// What Apply does to one macro key: nothing, fall back to the key's default function,
// or take the first macro's number.
enum class MacroKeyChange { None, Unassign, TakeFirstMacro };

MacroKeyChange ReconcileMacroKey(const KeyRecord& record, std::span<const MacroRecord> list) {
    if (record.kind != kKeyKindMacro) {
        return MacroKeyChange::None;
    }
    // Macro numbers start at 1, so 0 means that the key has no macro chosen yet. It gets the first
    // macro even if that one is new, because the isNew test comes later.
    if (record.value == 0) {
        return list.empty() ? MacroKeyChange::None : MacroKeyChange::TakeFirstMacro;
    }
    const MacroRecord* macro = FindMacro(list, record.value);
    // A new macro that took a deleted macro's number must not start playing on the keys
    // of the deleted one.
    return macro == nullptr || macro->isNew == 1 ? MacroKeyChange::Unassign : MacroKeyChange::None;
}

} // namespace

int MacroPositionOf(std::span<const MacroRecord> macros, std::uint32_t number) {
    const MacroRecord* macro = FindMacro(macros, number);
    // An unknown number gives 0, which is also the first macro's position, so the result alone
    // does not show whether the macro exists.
    return macro == nullptr ? 0 : static_cast<int>(macro - macros.data());
}

std::uint16_t MacroNumberAt(std::span<const MacroRecord> macros, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= macros.size()) {
        return 0;
    }
    return macros[static_cast<std::size_t>(position)].number;
}

std::uint16_t LowestFreeMacroNumber(std::span<const MacroRecord> macros) {
    // Indexed by macro number, with entry 0 left out of the search. Numbers above 100 are skipped
    // because they would index past the array. Numbers 1, 2 and 4 in use give 3; with 1 to 100 all
    // in use the result is 0.
    std::array<bool, kMaxMacros + 1> used{};
    for (const MacroRecord& macro : macros) {
        if (macro.number <= kMaxMacros) {
            used[macro.number] = true;
        }
    }
    for (std::uint16_t number = 1; number <= kMaxMacros; ++number) {
        if (!used[number]) {
            return number;
        }
    }
    return 0;
}

std::unique_ptr<MacroRecord> CreateMacro(std::u16string_view name,
                                         std::span<const MacroRecord> editorList) {
    // The new macro is not added to the list here. The caller has to add it before creating
    // another, or both get the same number.
    const std::uint16_t number = LowestFreeMacroNumber(editorList);
    if (number == 0) {
        return nullptr;
    }
    std::unique_ptr<MacroRecord> macro;
    try {
        macro = std::make_unique<MacroRecord>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    SetMacroName(*macro, name);
    macro->cycles = 1;
    macro->isNew = 1;
    macro->reserved504 = 0;
    macro->actionCount = 0;
    macro->number = number;
    return macro;
}

int CMacroStore::PositionOf(std::uint32_t number) const {
    const std::lock_guard lock(ConfigurationLock());
    return MacroPositionOf(records_, number);
}

std::uint16_t CMacroStore::NumberAt(int position) const {
    const std::lock_guard lock(ConfigurationLock());
    return MacroNumberAt(records_, position);
}

std::size_t CMacroStore::Count() const {
    const std::lock_guard lock(ConfigurationLock());
    return records_.size();
}

void CMacroStore::Replace(std::vector<MacroRecord> records) {
    const std::lock_guard lock(ConfigurationLock());
    records_ = std::move(records);
}

void CMacroStore::Release() {
    records_ = {};
}

std::optional<std::vector<MacroRecord>> CopyOutMacros(const Configuration& configuration) {
    const std::lock_guard lock(ConfigurationLock());
    // Without an image the result is nothing, which differs from an empty list, meaning a
    // configuration without macros.
    if (configuration.image == nullptr) {
        return std::nullopt;
    }
    std::vector<MacroRecord> copy = configuration.macros.Records();
    // From here on, only macros created during this edit count as new when the list is applied.
    for (MacroRecord& macro : copy) {
        macro.isNew = 0;
    }
    return copy;
}

MacroApplyResult ApplyEditedMacroList(Configuration& configuration,
                                      std::span<const MacroRecord> editorList,
                                      const KeyRefresh& refreshKey) {
    MacroApplyResult result;
    std::vector<MacroRecord> installed;
    try {
        // The copy is made before any key is touched, so running out of memory here leaves the
        // configuration as it was.
        installed.assign(editorList.begin(), editorList.end());
    } catch (const std::bad_alloc&) {
        return result;
    }
    result.applied = true;
    {
        const std::lock_guard lock(ConfigurationLock());
        // Without an image there are no keys to adapt, but the list is still installed below.
        if (configuration.image != nullptr) {
            for (std::size_t area = 0; area < kKeyAreaCount; ++area) {
                for (std::size_t index = 0; index < kKeyRecordsPerArea; ++index) {
                    KeyRecord& record = configuration.image->areas[area][index];
                    switch (ReconcileMacroKey(record, editorList)) {
                    case MacroKeyChange::None:
                        break;
                    case MacroKeyChange::Unassign:
                        // The kind changes before the callback runs, so refreshKey finds the key
                        // already on its default function. It is called with the configuration
                        // lock held.
                        record.kind = kKeyKindDefault;
                        result.configurationChanged = true;
                        if (refreshKey) {
                            refreshKey(area, index);
                        }
                        break;
                    case MacroKeyChange::TakeFirstMacro:
                        // A key with value 0 and a list starting with macro 4 gets value 4. Its
                        // kind stays macro, and refreshKey is not called.
                        record.value = editorList.front().number;
                        result.configurationChanged = true;
                        break;
                    }
                }
            }
        }
    }
    // Must come after the key loop, which needs the flags. Only the installed copy is cleared; the
    // editor's own list is left as it is.
    for (MacroRecord& macro : installed) {
        macro.isNew = 0;
    }
    // Replace takes the configuration lock itself, which is why the locked scope above has already
    // ended.
    configuration.macros.Replace(std::move(installed));
    return result;
}

} // namespace tesselix
