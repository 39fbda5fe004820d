#pragma once

// The catalogue's tables, for the lookups in KeyCatalogue.cpp. Other code goes through
// keys/KeyCatalogue.h.

#include "core/keys/KeyCatalogue.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tesselix::catalogue {

struct CatalogueRow {
    KeyCode code = kNoKey; // 0 for an empty row
    std::string_view label;
    std::string_view stringId;
    std::uint8_t deviceCode = 0;
    std::uint16_t chooserPosition = kNoChooserPosition;
};

struct MultimediaChoice {
    KeyCode code;
    std::uint16_t consumerUsage;
};

// One row per key index 0 to 255.
std::span<const CatalogueRow, kCatalogueRowCount> Rows();
std::span<const std::uint16_t, kConsumerListSize> ConsumerList();
std::span<const MultimediaChoice, kMultimediaChoiceCount> MultimediaChoices();
std::span<const std::string_view, kFunctionChoiceCount> FunctionChoices();
std::span<const KeyCode, kMouseChoiceCount> MouseChoices();
// Key code by Windows virtual-key code.
std::span<const KeyCode, 256> VirtualKeyTable();
// Left Ctrl, Left Shift, Left Alt, Left Win, Right Ctrl, Right Shift, Right Alt, Right Win.
std::span<const KeyCode, 8> ModifierKeys();

} // namespace tesselix::catalogue
