#pragma once

#include "core/keys/KeyCatalogue.h"

#include <cstdint>

namespace tesselix {

// What `QKeyEvent::nativeScanCode()` reports on Linux, under X11 and Wayland alike, is the
// kernel's evdev key code plus 8.
inline constexpr std::uint32_t kEvdevScanCodeOffset = 8;

// The catalogue's key code for the native scan code of a key event on Linux, 0 for codes
// that name no catalogue key. Keys whose Windows key messages read as another key read
// the same way here: Print Screen is 311 with or without Alt, Pause 69 with or without
// Ctrl. Keys no keyboard sends (mouse actions, office functions) have no native code.
KeyCode KeyCodeFromNativeScanCode(std::uint32_t nativeScanCode);

} // namespace tesselix
