#pragma once

#include "core/keys/KeyCatalogue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tesselix {

// How typed names of keys are compared: ASCII letters in lower case, spaces and
// underscores left out ("Caps Lock", "caps_lock" and "capslock" are one name).
std::string FoldName(std::string_view text);

// A catalogue key by its English label, an alias (esc, lshift, kp7, pgup ...) or its name
// in the current language, in that order; the lowest key code wins within a step.
std::optional<KeyCode> FindCatalogueKey(std::string_view name);

// The mouse choices as typed names, in the order of the mouse list.
inline constexpr std::array<std::string_view, kMouseChoiceCount> kMouseChoiceNames{
    "left", "right", "middle", "wheel-up", "wheel-down"};
std::optional<int> FindMouseChoice(std::string_view name);

} // namespace tesselix
