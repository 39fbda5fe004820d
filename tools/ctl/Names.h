#pragma once

#include "core/keys/KeyCatalogue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix::ctl {

// How the command line compares names: ASCII letters in lower case, spaces and
// underscores left out ("Caps Lock", "caps_lock" and "capslock" are one name).
std::string FoldName(std::string_view text);

// A catalogue key by its English label, an alias (esc, lshift, kp7, pgup ...) or its name
// in the current language, in that order; the lowest key code wins within a step.
std::optional<KeyCode> FindCatalogueKey(std::string_view name);

// A key of the profile image: a catalogue key, or a G key: "G1" to "G9" (also "G1A") in
// bank A, "G1B" to "G9B" in bank B. Gives the key index.
std::optional<int> FindKeyIndex(std::string_view name);
// The name the command line shows for a key index: the current language's KeyName, or
// the G key's name as FindKeyIndex reads it.
std::string KeyIndexName(int keyIndex);
// The name of a key code: the G key's name for G-key codes, KeyName otherwise.
std::string KeyCodeName(KeyCode code);

// An effect by its code or its name in the current language or in English; any code is
// returned as given, the caller checks it.
std::optional<int> FindEffect(std::string_view text);
std::string EffectDisplayName(int code);

// Entries of the multimedia list by name (current language or English label, or a few
// plain words such as volume-up); the current language's name of an entry.
std::optional<int> FindMultimedia(std::string_view name);
std::string MultimediaName(int index);

// The current language's text of built-in function `index` (0 to 10).
std::string FunctionName(int index);

// The mouse choices as the command line names them, in the order of the mouse list.
inline constexpr std::array<std::string_view, kMouseChoiceCount> kMouseChoiceNames{
    "left", "right", "middle", "wheel-up", "wheel-down"};
std::optional<int> FindMouseChoice(std::string_view name);

} // namespace tesselix::ctl
