#pragma once

#include "core/keys/KeyCatalogue.h"
#include "core/keys/KeyNames.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix::ctl {

// A key of the profile image: a catalogue key, or a G key: "G1" to "G9" (also "G1A") in
// bank A, "G1B" to "G9B" in bank B. Gives the key index.
std::optional<int> FindKeyIndex(std::string_view name);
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

} // namespace tesselix::ctl
