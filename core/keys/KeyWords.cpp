/*
 * Translates the words people type into key indexes, effects, multimedia entries and key actions,
 * and gives names back for display. ParseKeyAction tries the plain words first, then the prefixes,
 * each with its own parser, and last a catalogue key. A macro reference is only carried along as
 * text; FindMacro resolves it later against a macro list. Parsers that fail return nothing and put
 * a one-line reason in `why`.
 */
#include "core/keys/KeyWords.h"

#include "core/base/Decimal.h"
#include "core/base/Unicode.h"
#include "core/base/ValueWords.h"
#include "core/edit/PendingWrite.h"
#include "core/lighting/EffectTable.h"
#include "core/macros/MacroStore.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace tesselix {

namespace {

constexpr int kEnglishIndex = 0;

// Plain words for multimedia entries, folded, by entry of the multimedia list.
struct MultimediaAlias {
    std::string_view name;
    int index;
};
// Hyphens are kept by FoldName, so "volume-up" and "volumeup" need an entry each; "volume up" and
// "volume_up" fold to the second. The indexes are positions in the multimedia list and must follow
// any change of its order.
constexpr MultimediaAlias kMultimediaAliases[] = {
    {"player", 0},   {"play", 1},        {"pause", 1},       {"stop", 2},       {"previous", 3},
    {"prev", 3},     {"next", 4},        {"volume-down", 5}, {"volumedown", 5}, {"volume-up", 6},
    {"volumeup", 6}, {"calculator", 16}, {"computer", 15},   {"mypc", 15},      {"mail", 17},
};

bool IsUsableText(const std::string& text) {
    return !text.empty() && text != kMissingText;
}

// Accepts "g", a digit 1 to 9 and an optional bank letter; without a letter the bank is A. "g3b"
// gives position 2 in bank B, key index 267. "g0" fails on its digit and "g10" because its third
// character is neither a nor b.
std::optional<int> GKeyIndexOf(const std::string& folded) {
    if (folded.size() < 2 || folded.size() > 3 || folded[0] != 'g' || folded[1] < '1' ||
        folded[1] > '9') {
        return std::nullopt;
    }
    const int position = folded[1] - '1';
    if (folded.size() == 2 || folded[2] == 'a') {
        return GKeyIndex(position, GKeyBank::A);
    }
    if (folded[2] == 'b') {
        return GKeyIndex(position, GKeyBank::B);
    }
    return std::nullopt;
}

// Searches upwards, testing all names of one index before going to the next, so the lowest index
// wins whichever of its names matches. `namesOf` returns a range of strings; empty ones and
// kMissingText are skipped.
template <typename Names>
std::optional<int> FirstIndexNamed(const std::string& folded, int count, Names namesOf) {
    for (int index = 0; index < count; ++index) {
        for (const std::string& name : namesOf(index)) {
            if (IsUsableText(name) && FoldName(name) == folded) {
                return index;
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Catalogue names come first, so a G key is tried only when no label, alias or translated name
// matches.
std::optional<int> FindKeyIndex(std::string_view name) {
    if (const auto code = FindCatalogueKey(name)) {
        return KeyIndexOf(*code);
    }
    return GKeyIndexOf(FoldName(name));
}

std::string KeyCodeName(KeyCode code) {
    const int index = KeyIndexOf(code);
    // The index counts as a G key's only if it leads back to the same code; any other code gets
    // its KeyName.
    return IsGKeyIndex(index) && KeyCodeOf(index) == code ? KeyIndexName(index) : KeyName(code);
}

std::optional<int> FindEffect(std::string_view text) {
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // At most three digits keeps std::stoi in range. "300" is returned although no effect
        // search would reach it, and "0010" gives nothing.
        return text.size() <= 3 ? std::optional<int>(std::stoi(std::string(text))) : std::nullopt;
    }
    constexpr int kHighestEffect = 255;
    const auto found = FirstIndexNamed(FoldName(text), kHighestEffect + 1, [](int code) {
        if (!IsKnownEffect(code)) {
            // Two empty names, which the search skips, so an unknown effect cannot be found by
            // name.
            return std::array<std::string, 2>{};
        }
        const std::string key = std::to_string(code);
        return std::array<std::string, 2>{ModeText(key), ModeText(key, kEnglishIndex)};
    });
    return found;
}

std::string EffectDisplayName(int code) {
    return EffectName(code);
}

// The list's own names, translated or English, take precedence over the aliases, which are looked
// at only when no entry matches.
std::optional<int> FindMultimedia(std::string_view name) {
    const std::string folded = FoldName(name);
    if (const auto found = FirstIndexNamed(folded, kMultimediaChoiceCount, [](int index) {
            const KeyCode code = MultimediaChoiceKeyCode(index);
            return std::array<std::string, 2>{KeyName(code), std::string(KeyLabel(code))};
        })) {
        return found;
    }
    for (const MultimediaAlias& alias : kMultimediaAliases) {
        if (alias.name == folded) {
            return alias.index;
        }
    }
    return std::nullopt;
}

std::string MultimediaName(int index) {
    return KeyName(MultimediaChoiceKeyCode(index));
}

std::string FunctionName(int index) {
    const std::string_view stringId = FunctionChoiceStringId(index);
    // An index without a string id gives an empty name instead of a text lookup.
    return stringId.empty() ? std::string() : Text(stringId);
}

namespace {

// The action after a prefix, or nothing with the reason.
struct ActionPrefix {
    // Compared with folded input, so it must be in lower case without spaces or underscores.
    std::string_view prefix;
    std::optional<KeyAction> (*parse)(std::string_view argument, std::string& why);
};

std::optional<KeyAction> MouseAction(std::string_view argument, std::string& why) {
    const std::optional<int> choice = FindMouseChoice(argument);
    if (!choice) {
        why = "unknown mouse action " + Quoted(argument) +
              " (left, right, middle, wheel-up or wheel-down)";
        return std::nullopt;
    }
    return KeyAction{kKeyKindKey, MouseChoiceKeyCode(*choice), {}};
}

// Checks only that something follows the prefix. The reference keeps its case and spaces because
// FindMacro compares names exactly.
std::optional<KeyAction> MacroAction(std::string_view argument, std::string& why) {
    if (argument.empty()) {
        why = "macro: needs the macro's number or name";
        return std::nullopt;
    }
    return KeyAction{kKeyKindMacro, 0, std::string(argument)};
}

std::optional<KeyAction> MediaAction(std::string_view argument, std::string& why) {
    const std::optional<int> index = FindMultimedia(argument);
    if (!index) {
        why = "unknown multimedia function " + Quoted(argument);
        return std::nullopt;
    }
    return KeyAction{kKeyKindMultimedia, static_cast<std::uint32_t>(*index), {}};
}

std::optional<KeyAction> FunctionAction(std::string_view argument, std::string& why) {
    const std::optional<int> number =
        ParseNumberWord(argument, 1, kFunctionChoiceCount, "function", why);
    if (!number) {
        return std::nullopt;
    }
    // Typed numbers start at 1, stored indexes at 0: "function:1" gives value 0 and "function:11"
    // value 10.
    return KeyAction{kKeyKindFunction, static_cast<std::uint32_t>(*number - 1), {}};
}

constexpr ActionPrefix kActionPrefixes[] = {
    {"mouse:", MouseAction},
    {"macro:", MacroAction},
    {"media:", MediaAction},
    {"function:", FunctionAction},
};

// Takes a key that can be sent as another key's function. Multimedia keys are turned away with a
// hint because they are stored by list index under their own kind, not by key code.
std::optional<KeyAction> KeyTarget(std::string_view text, std::string& why) {
    const std::optional<KeyCode> code = FindCatalogueKey(text);
    if (!code) {
        why = "unknown key or action " + Quoted(text);
        return std::nullopt;
    }
    if (IsMultimediaKey(*code)) {
        why = Quoted(text) + " is a multimedia key: use media:" + std::string(text);
        return std::nullopt;
    }
    // The key map plays other keys by their keyboard usage; system keys have none.
    if (MouseChoiceOfKey(*code) || DeviceFunctionOfKey(*code).kind == kDeviceKindKeyboard) {
        return KeyAction{kKeyKindKey, *code, {}};
    }
    why = "the keyboard cannot send " + Quoted(text);
    return std::nullopt;
}

} // namespace

std::optional<KeyAction> ParseKeyAction(std::string_view text, std::string& why) {
    const std::string folded = FoldName(text);
    if (folded == "default") {
        return KeyAction{kKeyKindDefault, 0, {}};
    }
    if (folded == "disable" || folded == "disabled") {
        return KeyAction{kKeyKindDisabled, 0, {}};
    }
    for (const ActionPrefix& row : kActionPrefixes) {
        // Only the prefix is folded, so "Macro:My Name" passes "My Name" on unchanged. The prefix
        // must fill exactly its own length: "mouse :left" does not match and is then tried as a
        // key name.
        if (text.size() >= row.prefix.size() &&
            FoldName(text.substr(0, row.prefix.size())) == row.prefix) {
            return row.parse(text.substr(row.prefix.size()), why);
        }
    }
    return KeyTarget(text, why);
}

// The result points into `macros` and is valid only as long as that list is unchanged.
const MacroRecord* FindMacro(std::span<const MacroRecord> macros, std::string_view reference,
                             std::string& why) {
    // A reference that parses as a number is never tried as a name, so a macro named "12" is found
    // only by its own number.
    if (const std::optional<int> number = ParseDecimal(reference)) {
        const auto found = std::find_if(macros.begin(), macros.end(),
                                        [&](const MacroRecord& m) { return m.number == *number; });
        if (found == macros.end()) {
            why = "there is no macro " + std::string(reference);
            return nullptr;
        }
        return &*found;
    }
    const std::u16string name = Utf8ToUtf16(reference);
    const MacroRecord* match = nullptr;
    for (const MacroRecord& macro : macros) {
        if (MacroName(macro) != name) {
            continue;
        }
        // A second match ends the search with an error, since picking either macro would be
        // arbitrary.
        if (match != nullptr) {
            why = "several macros are named " + Quoted(reference) + ": give the number";
            return nullptr;
        }
        match = &macro;
    }
    if (match == nullptr) {
        why = "there is no macro named " + Quoted(reference);
    }
    return match;
}

} // namespace tesselix
