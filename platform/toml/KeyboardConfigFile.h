#pragma once

#include "core/config/KeyboardConfig.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// The keyboard's configuration as a TOML file (the format is described in
// docs/keyboard-config.toml and in `tesselixctl export --help`):
//
//   active-profile = 1
//   macros = [] or [[macros]] tables: number, name, cycles, actions (lines of the macro
//            text format: "press KEY", "release KEY", "wait MS")
//   [profile.N.keys]          key name = action, as `keys assign` takes it
//   [profile.N.lighting]      effect, brightness, speed, direction, colours, ...
//   [profile.N.user-lighting] mode, and ten [[profile.N.user-lighting.modes]] with name,
//                             tool, base-colour, paint-colour and a keys table of colours
//
// Names are written in English (the keys' English labels, the effects' English names) so
// that a file reads the same whatever the language; reading also takes the aliases and
// the current language's names.

// The file of a configuration read from a keyboard (every part present), beginning with a
// comment naming `writer`.
std::string FormatConfigFile(const KeyboardConfig& config, std::string_view writer);

// Reads a configuration file and checks everything that can be checked without the
// keyboard: size and nesting (before parsing), syntax, fields, ranges, key names, macros,
// references from keys to macros.
// Macros without a number take the lowest free one.
ConfigParseResult ParseConfigFile(std::string_view text);

} // namespace tesselix
