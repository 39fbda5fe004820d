#pragma once

#include "core/keys/KeyRecord.h"
#include "core/macros/MacroRecord.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tesselix {

// What a write to the keyboard would change in its key maps and its macro area, and the
// one way it is told to people: the window's Apply button and `tesselixctl apply --dry-run`
// show the same lines.

// One key whose function differs: kind and value (and a program's or text's text); the
// G code or cycles in aux and the colour marks are not sent, so they do not count.
struct KeyChange {
    int profile = 0;
    int keyIndex = 0;
    KeyRecord before{};
    KeyRecord after{};
    std::u16string beforeText{};
    std::u16string afterText{};
};

struct PendingWrite {
    std::vector<KeyChange> keys; // by profile, then key index
    // The names of the macros on each side, by number, to name a key's macro.
    std::map<std::uint16_t, std::u16string> macroNamesBefore;
    std::map<std::uint16_t, std::u16string> macroNamesAfter;
    int macrosChanged = 0; // added, removed, or with another name, cycles or actions
    bool macrosReordered = false;

    bool Empty() const { return keys.empty() && macrosChanged == 0 && !macrosReordered; }
};

// Whether a key does something else after the change (kind, value, or its text).
bool KeyFunctionDiffers(const KeyRecord& before, const KeyRecord& after,
                        const std::u16string& beforeText, const std::u16string& afterText);

// Fills the macro part of `pending` from two macro lists in keyboard order; macros are
// matched by number.
void CompareMacroLists(std::span<const MacroRecord* const> before,
                       std::span<const MacroRecord* const> after, PendingWrite& pending);

// What a record makes a key do, for people: "default", "disabled", a key name,
// "mouse left", "macro NAME" (or "macro N"), "stop macro", "program \"...\"",
// "text \"...\"", "media NAME", "function N".
std::string DescribeKeyFunction(const KeyRecord& record, const std::u16string& text,
                                const std::map<std::uint16_t, std::u16string>& macroNames);

// One line per change: "A: default -> B", "profile 2: G9: default -> macro Macro1",
// "2 macros changed", "macros reordered". Keys of `unnamedProfile` carry no profile
// (-1 names every profile).
std::vector<std::string> DescribePendingWrite(const PendingWrite& pending, int unnamedProfile);
// The lines joined by "; ", at most `maxLines` of them and "and N more"; empty when
// nothing would be written.
std::string PendingWriteSummary(const PendingWrite& pending, int unnamedProfile,
                                std::size_t maxLines = 12);

} // namespace tesselix
