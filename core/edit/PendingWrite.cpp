/*
 * Tells how keys and macros differ before and after a write, and puts the difference into short
 * English lines. CompareMacroLists fills the macro part of a PendingWrite: the names on both
 * sides, a count of changes and whether the order moved. DescribePendingWrite then reads that
 * together with the key changes, and PendingWriteSummary joins its lines into one string. The
 * comparison has to run before the wording, because macro keys are named from the maps it fills.
 * The key changes in `pending.keys` are only read here, so the caller supplies them.
 */
#include "core/edit/PendingWrite.h"

#include "core/base/Unicode.h"
#include "core/edit/KeyboardUseCases.h"
#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyNames.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"

#include <algorithm>

namespace tesselix {

namespace {

// Program and text keys are told by their text, cut so that a line stays readable.
constexpr std::size_t kShownTextCharacters = 24;

// The text ends at its first NUL, or runs to its end when there is none. Comparing the byte sizes
// after the cut tells whether anything was dropped, and only then do the dots appear inside the
// closing quote.
std::string QuotedText(const std::u16string& text) {
    const std::string whole = Utf16ToUtf8(text.substr(0, text.find(u'\0')));
    const std::string shown = CutToCharacters(whole, kShownTextCharacters);
    return "\"" + shown + (shown.size() < whole.size() ? "...\"" : "\"");
}

std::vector<std::uint16_t> Numbers(std::span<const MacroRecord* const> macros) {
    std::vector<std::uint16_t> numbers;
    numbers.reserve(macros.size());
    for (const MacroRecord* macro : macros) {
        numbers.push_back(macro->number);
    }
    return numbers;
}

// The first entry wins when a number occurs twice; null means the list lacks it. The pointers in
// the list must not be null.
const MacroRecord* FindNumber(std::span<const MacroRecord* const> macros, std::uint16_t number) {
    const auto found = std::find_if(macros.begin(), macros.end(),
                                    [number](const MacroRecord* m) { return m->number == number; });
    return found == macros.end() ? nullptr : *found;
}

// Leaves the numbers out, since the caller has already paired the two macros by number.
bool SameMacro(const MacroRecord& a, const MacroRecord& b) {
    return MacroName(a) == MacroName(b) && a.cycles == b.cycles &&
           std::ranges::equal(ValidActions(a), ValidActions(b));
}

} // namespace

bool KeyFunctionDiffers(const KeyRecord& before, const KeyRecord& after,
                        const std::u16string& beforeText, const std::u16string& afterText) {
    // Past this test both kinds are equal, so looking at `after.kind` alone is enough below. A
    // text left on a key of another kind does not count as a change.
    if (before.kind != after.kind || before.value != after.value) {
        return true;
    }
    const bool hasText = after.kind == kKeyKindProgram || after.kind == kKeyKindText;
    return hasText && beforeText != afterText;
}

// Macros are matched by number, not by place. With 1, 2, 3 before and 1 (edited), 3, 4 after, the
// count is 3: one edited, one new, one removed.
void CompareMacroLists(std::span<const MacroRecord* const> before,
                       std::span<const MacroRecord* const> after, PendingWrite& pending) {
    // Cleared first because emplace keeps an existing entry, so names from an earlier comparison
    // would otherwise survive.
    pending.macroNamesBefore.clear();
    pending.macroNamesAfter.clear();
    for (const MacroRecord* macro : before) {
        pending.macroNamesBefore.emplace(macro->number, MacroName(*macro));
    }
    for (const MacroRecord* macro : after) {
        pending.macroNamesAfter.emplace(macro->number, MacroName(*macro));
    }
    int changed = 0;
    for (const MacroRecord* macro : after) {
        const MacroRecord* old = FindNumber(before, macro->number);
        changed += old == nullptr || !SameMacro(*old, *macro) ? 1 : 0;
    }
    for (const MacroRecord* macro : before) {
        changed += FindNumber(after, macro->number) == nullptr ? 1 : 0;
    }
    pending.macrosChanged = changed;
    // The keyboard finds a macro by its place: the same macros in another order are a change.
    std::vector<std::uint16_t> kept;
    for (const std::uint16_t number : Numbers(after)) {
        if (FindNumber(before, number) != nullptr) {
            kept.push_back(number);
        }
    }
    std::vector<std::uint16_t> stayed;
    for (const std::uint16_t number : Numbers(before)) {
        if (FindNumber(after, number) != nullptr) {
            stayed.push_back(number);
        }
    }
    // Both lists hold only the numbers common to the two sides, so adding or removing a macro is
    // not taken for a reorder. From 1, 2, 3 to 3, 1 compares 3, 1 with 1, 3 and is one; from 1, 2,
    // 3 to 1, 3 is not.
    pending.macrosReordered = kept != stayed;
}

// `macroNames` must come from the same side of the change as `record`, since a number may carry
// another name on the other side. `text` is used for program and text keys only.
std::string DescribeKeyFunction(const KeyRecord& record, const std::u16string& text,
                                const std::map<std::uint16_t, std::u16string>& macroNames) {
    using Kind = KeyFunctionView::Kind;
    const KeyFunctionView view = ViewOfKeyRecord(record);
    switch (view.kind) {
    case Kind::Disabled:
        return "disabled";
    case Kind::Mouse:
        return "mouse " + std::string(kMouseChoiceNames[static_cast<std::size_t>(view.choice)]);
    case Kind::Key: {
        const int index = KeyIndexOf(view.key);
        // The G key's own name is used only when its index leads back to the very same key code;
        // any other code goes by its general key name.
        return IsGKeyIndex(index) && KeyCodeOf(index) == view.key ? KeyIndexName(index)
                                                                  : KeyName(view.key);
    }
    case Kind::Program:
        return "program " + QuotedText(text);
    case Kind::Macro: {
        const auto found = macroNames.find(static_cast<std::uint16_t>(view.value));
        if (found != macroNames.end() && !found->second.empty()) {
            return "macro " + Utf16ToUtf8(found->second);
        }
        // A macro that is not in the list, or has an empty name, is told by its number.
        return "macro " + std::to_string(view.value);
    }
    case Kind::StopMacro:
        return "stop macro";
    case Kind::Text:
        return "text " + QuotedText(text);
    case Kind::Media:
        return "media " + (view.choice >= 0 ? KeyName(MultimediaChoiceKeyCode(view.choice))
                                            : std::to_string(view.value));
    case Kind::Function:
        // The stored index counts from 0 and the wording from 1: value 0 reads "function 1".
        return "function " + std::to_string(view.value + 1);
    case Kind::Default:
        break;
    }
    return "default";
}

std::vector<std::string> DescribePendingWrite(const PendingWrite& pending, int unnamedProfile) {
    std::vector<std::string> lines;
    for (const KeyChange& key : pending.keys) {
        // Profiles are also stored from 0, so profile 1 gives "profile 2: ". Keys of
        // `unnamedProfile` go without the prefix.
        std::string line = key.profile == unnamedProfile
                               ? std::string()
                               : "profile " + std::to_string(key.profile + 1) + ": ";
        line += KeyIndexName(key.keyIndex) + ": " +
                DescribeKeyFunction(key.before, key.beforeText, pending.macroNamesBefore) + " -> " +
                DescribeKeyFunction(key.after, key.afterText, pending.macroNamesAfter);
        lines.push_back(std::move(line));
    }
    if (pending.macrosChanged > 0) {
        lines.push_back(std::to_string(pending.macrosChanged) +
                        (pending.macrosChanged == 1 ? " macro changed" : " macros changed"));
    }
    if (pending.macrosReordered) {
        lines.emplace_back("macros reordered");
    }
    return lines;
}

// Five lines with `maxLines` 3 give the first three, then "; and 2 more". The rest counts lines,
// and the macro lines come last, so they are the first to be folded into it. With nothing pending
// the result is empty.
std::string PendingWriteSummary(const PendingWrite& pending, int unnamedProfile,
                                std::size_t maxLines) {
    const std::vector<std::string> lines = DescribePendingWrite(pending, unnamedProfile);
    std::string summary;
    const std::size_t shown = std::min(lines.size(), maxLines);
    for (std::size_t i = 0; i < shown; ++i) {
        summary += (i == 0 ? "" : "; ") + lines[i];
    }
    if (lines.size() > shown) {
        summary += "; and " + std::to_string(lines.size() - shown) + " more";
    }
    return summary;
}

} // namespace tesselix
