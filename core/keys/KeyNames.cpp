/*
 * Turns typed key names into key codes and mouse-list positions. Lookups go through one hash index
 * of folded names, filled in order of precedence: English labels, then aliases, then the names of
 * the current language. Labels and aliases are built once and copied into each language's index,
 * which is shared by all callers and replaced when the language file version changes. Both sides
 * of a comparison must be folded by the same rule, or a name cannot be found.
 */
#include "core/keys/KeyNames.h"

#include "core/text/Text.h"

#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tesselix {

namespace {

struct KeyAlias {
    // Goes into the index as written, so a capital, space or underscore here would make the alias
    // unreachable.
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

// Without this check an empty text or the kMissingText marker would become a searchable name of
// the first key that has it.
bool IsUsableText(const std::string& text) {
    return !text.empty() && text != kMissingText;
}

// Folded names to key codes. Entries go in in the order of the lookup's steps and a name
// keeps its first entry, so a lookup is one search however many names there are.
using NameIndex = std::unordered_map<std::string, KeyCode>;

// Adds one name per catalogue key, taken from `textOf`. Rows are visited upwards and emplace
// leaves an existing name alone, so the lowest row wins and names from an earlier step are never
// replaced.
void AddCatalogueNames(NameIndex& index, const std::function<std::string(KeyCode)>& textOf) {
    for (int row = 1; row < kCatalogueRowCount; ++row) {
        const KeyCode code = KeyCodeOf(row);
        if (!IsCatalogueKey(code)) {
            continue;
        }
        const std::string text = textOf(code);
        if (IsUsableText(text)) {
            index.emplace(FoldName(text), code);
        }
    }
}

const NameIndex& LabelAndAliasIndex() {
    static const NameIndex index = [] {
        NameIndex built;
        AddCatalogueNames(built, [](KeyCode code) { return std::string(KeyLabel(code)); });
        for (const KeyAlias& alias : kKeyAliases) {
            // A label that folds to the same name is already in the index and wins over the alias.
            built.emplace(alias.name, alias.code);
        }
        return built;
    }();
    return index;
}

// The index with the names of the current language, built again only when the language
// file read changes.
std::shared_ptr<const NameIndex> CurrentNameIndex() {
    static std::mutex mutex;
    static std::shared_ptr<const NameIndex> index;
    static std::uint64_t indexVersion = 0;
    const CTextSnapshot snapshot; // the names below read the language file once
    const std::uint64_t version = TextFileVersion();
    {
        // The lock covers only the check and the later store, not the slow build. Two threads may
        // therefore both build an index; the later store wins. Callers hold a shared_ptr, so
        // replacing the index does not disturb a search in progress.
        const std::lock_guard lock(mutex);
        if (index && indexVersion == version) {
            return index;
        }
    }
    auto built = std::make_shared<NameIndex>(LabelAndAliasIndex());
    AddCatalogueNames(*built, [](KeyCode code) { return KeyName(code); });
    const std::lock_guard lock(mutex);
    index = std::move(built);
    indexVersion = version;
    return index;
}

} // namespace

std::string FoldName(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (const char c : text) {
        if (c == ' ' || c == '_') {
            continue;
        }
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 127 may be; hence the cast.
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::optional<KeyCode> FindCatalogueKey(std::string_view name) {
    const std::string folded = FoldName(name);
    if (folded.empty()) {
        return std::nullopt;
    }
    const auto index = CurrentNameIndex();
    const auto found = index->find(folded);
    return found == index->end() ? std::nullopt : std::optional<KeyCode>(found->second);
}

// Hyphens survive folding: "Wheel-Up" becomes "wheel-up" and gives 3, while "wheel_up" becomes
// "wheelup" and matches nothing.
std::optional<int> FindMouseChoice(std::string_view name) {
    const std::string folded = FoldName(name);
    for (std::size_t i = 0; i < kMouseChoiceNames.size(); ++i) {
        if (kMouseChoiceNames[i] == folded) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace tesselix
