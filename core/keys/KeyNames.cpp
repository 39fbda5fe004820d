/*
 * Resolves typed names to catalogue keys and to positions in the mouse list. Input is folded once,
 * then compared for equality; there is no prefix or fuzzy matching. Labels and translated names
 * are folded as they are compared, but the alias and mouse tables are compared as written, so
 * their entries must already be in folded form.
 */
#include "core/keys/KeyNames.h"

#include "core/text/Text.h"

#include <cctype>
#include <functional>

namespace tesselix {

namespace {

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

// Without this check, typing the text of kMissingText could select a key that has no text of its
// own.
bool IsUsableText(const std::string& text) {
    return !text.empty() && text != kMissingText;
}

// The lowest catalogue key code whose text, folded, equals the folded name.
std::optional<KeyCode> FirstKeyWhere(const std::string& folded,
                                     const std::function<std::string(KeyCode)>& textOf) {
    // Index 0 means no key, so the search starts at 1. Going upwards and returning at the first
    // match settles duplicate texts.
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

} // namespace

std::string FoldName(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (const char c : text) {
        // Other characters, hyphens and tabs included, are kept and have to match.
        if (c == ' ' || c == '_') {
            continue;
        }
        // The cast is needed because std::tolower is undefined for negative values other than EOF,
        // which bytes of non-ASCII text can be where char is signed.
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::optional<KeyCode> FindCatalogueKey(std::string_view name) {
    const std::string folded = FoldName(name);
    // Input made up only of spaces and underscores also ends here.
    if (folded.empty()) {
        return std::nullopt;
    }
    if (const auto code =
            FirstKeyWhere(folded, [](KeyCode c) { return std::string(KeyLabel(c)); })) {
        return code;
    }
    // Reached only when no label matched, so a label takes precedence over an equal alias. "KP_7"
    // folds to "kp7" and, failing a label, gives key code 71.
    for (const KeyAlias& alias : kKeyAliases) {
        if (alias.name == folded) {
            return alias.code;
        }
    }
    // Translated names come last, so a language change cannot alter what a label or alias resolves
    // to.
    return FirstKeyWhere(folded, [](KeyCode c) { return KeyName(c); });
}

std::optional<int> FindMouseChoice(std::string_view name) {
    const std::string folded = FoldName(name);
    for (std::size_t i = 0; i < kMouseChoiceNames.size(); ++i) {
        // "Wheel-Up" folds to "wheel-up" and gives 3; the hyphen is part of the name.
        if (kMouseChoiceNames[i] == folded) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace tesselix
