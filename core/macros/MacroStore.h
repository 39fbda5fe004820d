#pragma once

#include "core/macros/MacroRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tesselix {

struct Configuration;

// Lookups over any list of macros in list order; they take no lock.

// Position of the first macro with this number; 0 when there is none (the keyboard then
// plays the first macro, which is what it has always been sent for unknown numbers).
int MacroPositionOf(std::span<const MacroRecord> macros, std::uint32_t number);
// The number of the macro at this position; 0 when the position is negative or past the end.
std::uint16_t MacroNumberAt(std::span<const MacroRecord> macros, int position);
// The smallest number from 1 to 100 that no macro of the list uses; 0 when all are used.
std::uint16_t LowestFreeMacroNumber(std::span<const MacroRecord> macros);

// A new macro for the editor: the name (cut to 249 units), cycles 1, isNew 1, no actions,
// and the lowest number that no macro of the editor's list uses. Null when all 100
// numbers are taken or memory is short.
std::unique_ptr<MacroRecord> CreateMacro(std::u16string_view name,
                                         std::span<const MacroRecord> editorList);

// The macros of the loaded profile image: one list for all profiles, referred to by the
// key records of every area. Guarded by the configuration lock: the operations take it
// themselves, except where a comment says the caller holds it.
class CMacroStore {
public:
    int PositionOf(std::uint32_t number) const;
    std::uint16_t NumberAt(int position) const;
    std::size_t Count() const;
    // Installs a new list in place of the old one.
    void Replace(std::vector<MacroRecord> records);
    // Empties the list. The caller holds the configuration lock.
    void Release();
    // The list itself. The caller holds the configuration lock while it uses the reference.
    const std::vector<MacroRecord>& Records() const { return records_; }

private:
    std::vector<MacroRecord> records_;
};

// A private copy of every macro of the store for an editor, in list order, each with isNew
// 0. Nothing when no profile image is loaded. Takes the configuration lock.
std::optional<std::vector<MacroRecord>> CopyOutMacros(const Configuration& configuration);

// Called for each key whose macro assignment Apply removed, with the configuration lock
// held, so that its button can show its new function.
using KeyRefresh = std::function<void(std::size_t area, std::size_t keyIndex)>;

struct MacroApplyResult {
    bool applied = false;              // false: memory was short and nothing changed
    bool configurationChanged = false; // a key record was changed
};

// Installs the editor's list as the store, first reconciling every macro key of all four
// areas with it: a key whose macro number no macro of the list has, or whose macro is new
// (isNew 1, so a number reused after a deletion), falls back to its default function and is
// refreshed; a key with macro number 0 gets the first macro's number when the list has
// macros. The installed records have isNew 0. Takes the configuration lock.
MacroApplyResult ApplyEditedMacroList(Configuration& configuration,
                                      std::span<const MacroRecord> editorList,
                                      const KeyRefresh& refreshKey);

} // namespace tesselix
