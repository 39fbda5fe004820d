/*
 * Turns the words a user types into key codes and choice indexes, and those numbers back into
 * names for output. Lookups by word fold the typed text with FoldName and take the first match in
 * a fixed order; a failed lookup gives an empty optional, which leaves the message to the caller.
 * Keys are tried by label, then alias, then KeyName, and G keys come after the catalogue.
 */
#include "tools/ctl/Names.h"

#include "core/lighting/EffectTable.h"
#include "core/text/Text.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace tesselix::ctl {

namespace {

// Passed to ModeText by FindEffect for a second name of each effect, so an effect is found under
// that text as well as under the one ModeText gives by default.
constexpr int kEnglishIndex = 0;

struct KeyAlias {
    std::string_view name; // folded
    KeyCode code;
};

// Short names people type for keys whose labels are long, symbols or arrows.
constexpr KeyAlias kKeyAliases[] = {
    {"escape", 1},     {"backspace", 14},  {"bs", 14},       {"return", 28},    {"lctrl", 29},
    {"leftctrl", 29},  {"control", 29},    {"lshift", 42},   {"leftshift", 42}, {"rshift", 54},
    {"lalt", 56},      {"leftalt", 56},    {"caps", 58},     {"scrlk", 70},     {"rctrl", 285},
    {"ralt", 312},     {"altgr", 312},     {"lwin", 347},    {"leftwin", 347},  {"super", 347},
    {"meta", 347},     {"rwin", 348},      {"menu", 349},    {"apps", 349},     {"up", 328},
    {"down", 336},     {"left", 331},      {"right", 333},   {"pgup", 329},     {"pgdn", 337},
    {"ins", 338},      {"del", 339},       {"prtsc", 311},   {"print", 311},    {"numlk", 325},
    {"minus", 12},     {"equal", 13},      {"equals", 13},   {"grave", 41},     {"backtick", 41},
    {"tilde", 41},     {"lbracket", 26},   {"rbracket", 27}, {"backslash", 43}, {"semicolon", 39},
    {"quote", 40},     {"apostrophe", 40}, {"comma", 51},    {"period", 52},    {"dot", 52},
    {"slash", 53},     {"kp0", 82},        {"kp1", 79},      {"kp2", 80},       {"kp3", 81},
    {"kp4", 75},       {"kp5", 76},        {"kp6", 77},      {"kp7", 71},       {"kp8", 72},
    {"kp9", 73},       {"kpenter", 284},   {"kpplus", 78},   {"kpminus", 74},   {"kpmultiply", 55},
    {"kpdivide", 309}, {"kpdecimal", 83},  {"kpdot", 83},
};

// Plain words for multimedia entries, folded, by entry of the multimedia list.
struct MultimediaAlias {
    std::string_view name;
    int index;
};
constexpr MultimediaAlias kMultimediaAliases[] = {
    {"player", 0},   {"play", 1},        {"pause", 1},       {"stop", 2},       {"previous", 3},
    {"prev", 3},     {"next", 4},        {"volume-down", 5}, {"volumedown", 5}, {"volume-up", 6},
    {"volumeup", 6}, {"calculator", 16}, {"computer", 15},   {"mypc", 15},      {"mail", 17},
};

// Names that are empty or equal to kMissingText are passed over, so typing that placeholder does
// not match an entry that has no text.
bool IsUsableText(const std::string& text) {
    return !text.empty() && text != kMissingText;
}

// The lowest catalogue key code whose text, folded, equals the folded name.
std::optional<KeyCode> FirstKeyWhere(const std::string& folded,
                                     const std::function<std::string(KeyCode)>& textOf) {
    for (int index = 1; index < kCatalogueRowCount; ++index) {
        const KeyCode code = KeyCodeOf(index);
        if (!IsCatalogueKey(code)) {
            continue;
        }
        const std::string text = textOf(code);
        if (IsUsableText(text) && FoldName(text) == folded) {
            return code;
        }
    }
    return std::nullopt;
}

// Accepts g, a digit from 1 to 9 and an optional bank letter: g3 and g3a give position 2 in bank
// A, g3b position 2 in bank B. Other endings, such as g12, give nothing. The length is tested
// first, so the character reads stay inside the string.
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

// Drops spaces and underscores and lowers the case, so Page_Up and page up both become pageup.
// Hyphens are kept, so the multimedia aliases need both volume-down and volumedown.
std::string FoldName(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' || c == '_') {
            continue;
        }
        // tolower needs a value in the unsigned char range; passing a negative char, as UTF-8 text
        // can hold, would be undefined behaviour.
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::optional<KeyCode> FindCatalogueKey(std::string_view name) {
    const std::string folded = FoldName(name);
    if (folded.empty()) {
        return std::nullopt;
    }
    // Labels win over aliases, and aliases over KeyName, when the same word would fit more than
    // one key.
    if (const auto code =
            FirstKeyWhere(folded, [](KeyCode c) { return std::string(KeyLabel(c)); })) {
        return code;
    }
    for (const KeyAlias& alias : kKeyAliases) {
        if (alias.name == folded) {
            return alias.code;
        }
    }
    return FirstKeyWhere(folded, [](KeyCode c) { return KeyName(c); });
}

std::optional<int> FindKeyIndex(std::string_view name) {
    if (const auto code = FindCatalogueKey(name)) {
        return KeyIndexOf(*code);
    }
    return GKeyIndexOf(FoldName(name));
}

std::string KeyIndexName(int keyIndex) {
    if (IsGKeyIndex(keyIndex)) {
        // Positions are counted from zero within a bank: position 2 is written G3 in bank A and
        // G3B in bank B, forms that GKeyIndexOf reads back.
        const bool bankB = keyIndex >= kFirstGKeyIndexBankB;
        const int position = keyIndex - (bankB ? kFirstGKeyIndexBankB : kFirstGKeyIndexBankA);
        return "G" + std::to_string(position + 1) + (bankB ? "B" : "");
    }
    return KeyName(KeyCodeOf(keyIndex));
}

std::string KeyCodeName(KeyCode code) {
    const int index = KeyIndexOf(code);
    // The G form is used when the index leads back to this very code; a code that fails the round
    // trip keeps its KeyName.
    return IsGKeyIndex(index) && KeyCodeOf(index) == code ? KeyIndexName(index) : KeyName(code);
}

std::optional<int> FindEffect(std::string_view text) {
    // A word made of digits is taken as the effect number itself and returned as typed, without a
    // search through the names. Three digits at most reach stoi, which therefore cannot overflow;
    // a longer run gives nothing.
    if (!text.empty() &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return text.size() <= 3 ? std::optional<int>(std::stoi(std::string(text))) : std::nullopt;
    }
    constexpr int kHighestEffect = 255;
    const auto found = FirstIndexNamed(FoldName(text), kHighestEffect + 1, [](int code) {
        if (!IsKnownEffect(code)) {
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
    // An index without a string id gives an empty text and is not looked up.
    return stringId.empty() ? std::string() : Text(stringId);
}

std::optional<int> FindMouseChoice(std::string_view name) {
    const std::string folded = FoldName(name);
    for (std::size_t i = 0; i < kMouseChoiceNames.size(); ++i) {
        // The table's names are compared as stored, so an entry must be lower case and free of
        // spaces and underscores to be found.
        if (kMouseChoiceNames[i] == folded) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace tesselix::ctl
