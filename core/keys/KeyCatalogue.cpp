/*
 * Answers lookups about keys from constant tables that are checked while the program is built.
 * Going from a key code to its properties, a code becomes a row index and the row is read only if
 * it really holds that code. Going back from a device code or chooser position, the rows are
 * scanned in index order, so the lowest index wins when two keys share a value. The choice lists,
 * the G keys and the window's buttons have their own small tables, searched in the same linear
 * way. Nothing here keeps changeable state, so calls may come in any order; names depend on the
 * current language's texts.
 */
#include "core/keys/KeyCatalogue.h"

#include "core/keys/KeyCatalogueData.h"
#include "core/text/IniFile.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

#include <algorithm>

namespace tesselix {

namespace {

constexpr std::string_view kUnknownKeyText = "UNKNOWN_KEY";
constexpr std::uint8_t kFirstConsumerDeviceCode = 0xC0;
constexpr std::uint16_t kGCodeBankA = 0x0301;
constexpr std::uint16_t kGCodeBankB = 0x1301;

// Gives a row for every code, but not necessarily that code's own row: 200 and 328 both map to
// index 200, which holds the Up key. Callers that need the key itself must go through
// IsCatalogueKey first.
const catalogue::CatalogueRow& RowOf(KeyCode code) {
    const int index = KeyIndexOf(code);
    // Index 0 is the empty row; indices above 255 (G keys) have no row either.
    return catalogue::Rows()[index < kCatalogueRowCount ? index : 0];
}

// The lowest-index row matching `matches`, nullptr when none does.
template <typename Predicate> const catalogue::CatalogueRow* FirstRow(Predicate matches) {
    const auto rows = catalogue::Rows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& row) {
        // Empty rows are skipped, so their default field values cannot count as a match.
        return row.code != kNoKey && matches(row);
    });
    return found == rows.end() ? nullptr : &*found;
}

KeyCode KeyCodeOfDeviceCode(std::uint16_t deviceCode) {
    // Several keys have no device code and store 0, so without this test a value of 0 would find
    // the first of them, code 84.
    if (deviceCode == 0) {
        return kNoKey;
    }
    const auto* row = FirstRow([deviceCode](const auto& r) { return r.deviceCode == deviceCode; });
    return row != nullptr ? row->code : kNoKey;
}

// The value-initialised result is 0 for numbers, an empty view for strings and an empty entry for
// structs, so callers can read a member of it without checking the index first.
template <typename T, std::size_t N> T EntryOrZero(std::span<const T, N> list, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < N ? list[static_cast<std::size_t>(index)]
                                                             : T{};
}

int FirstGKeyIndex(GKeyBank bank) {
    return bank == GKeyBank::A ? kFirstGKeyIndexBankA : kFirstGKeyIndexBankB;
}

} // namespace

// Comparing the stored code with the asked one rejects codes that merely share an index: 200 lands
// on the row of 328 and is refused.
bool IsCatalogueKey(KeyCode code) {
    return code != kNoKey && RowOf(code).code == code;
}

std::string_view KeyLabel(KeyCode code) {
    return IsCatalogueKey(code) ? RowOf(code).label : std::string_view();
}

std::string_view KeyStringId(KeyCode code) {
    return IsCatalogueKey(code) ? RowOf(code).stringId : std::string_view();
}

std::string KeyName(KeyCode code, std::size_t capacity) {
    const std::string_view stringId = KeyStringId(code);
    std::string name = stringId.empty() ? std::string() : Text(stringId);
    if (name.empty()) {
        name = FormatText(Text(kUnknownKeyText), {code});
    }
    // Room for capacity − 1 characters and the terminator a caller's buffer needs.
    return CutToCharacters(name, capacity > 0 ? capacity - 1 : 0);
}

KeyCode KeyCodeOfVirtualKey(std::uint32_t virtualKey) {
    return virtualKey < 256 ? catalogue::VirtualKeyTable()[virtualKey] : kNoKey;
}

KeyCode KeyCodeFromKeyMessage(std::uint32_t virtualKey, std::uint32_t lParam) {
    // Eight scan-code bits plus the extended flag; the mask drops the state bits above them. An
    // lParam of 0x01380000 gives 0x138, which is 312, Right Alt.
    constexpr std::uint32_t kScanAndExtendedMask = 0x1FF;
    const auto scanCode = static_cast<KeyCode>((lParam >> 16) & kScanAndExtendedMask);
    const KeyCode code =
        virtualKey == 0xFF || (scanCode & 0xFF) != 0 ? scanCode : KeyCodeOfVirtualKey(virtualKey);
    // Codes taken from the virtual-key table pass through here too: VK_CANCEL with a zero scan
    // byte reads as 326 and ends as 69. The function therefore never returns 326, 84 or 310.
    switch (code) {
    case 326: // Ctrl+Pause
        return 69;
    case 84: // Alt+Print Screen
        return 311;
    case 310: // the fake shift that accompanies some extended keys
        return 54;
    default:
        return code;
    }
}

DeviceFunction DeviceFunctionOfKey(KeyCode code) {
    const std::uint8_t deviceCode = IsCatalogueKey(code) ? RowOf(code).deviceCode : 0;
    if (deviceCode == 0 || deviceCode == 0xFF) {
        return {};
    }
    if (deviceCode >= 0x81 && deviceCode <= 0x83) {
        return {kDeviceKindSystem, deviceCode};
    }
    if (deviceCode >= 0xF1 && deviceCode <= 0xF8) {
        return {kDeviceKindMouse, deviceCode};
    }
    // Besides ordinary usages this takes the modifiers 0xE0 to 0xE7, which lie between the
    // multimedia codes and the mouse range.
    return {kDeviceKindKeyboard, deviceCode};
}

// Not a full inverse of DeviceFunctionOfKey: a mouse function, kind 2, falls to the default and
// gives no key.
KeyCode KeyCodeFromDeviceFunction(std::uint8_t kind, std::uint16_t value) {
    switch (kind) {
    case kDeviceKindKeyboard:
        return KeyCodeOfDeviceCode(value);
    case kDeviceKindSystem:
        return value >= 0x81 && value <= 0x83 ? KeyCodeOfDeviceCode(value) : kNoKey;
    case kDeviceKindConsumer: {
        // The unused tail of the consumer list is filled with zeros. A usage of 0 would match
        // entry 18, become device code 0xD2 and wrongly name key 372.
        if (value == 0) {
            return kNoKey;
        }
        const auto list = catalogue::ConsumerList();
        const auto found = std::find(list.begin(), list.end(), value);
        // The place in the list supplies the device code: usage 0x00CD is entry 14, so 0xC0 + 14 =
        // 0xCE, which finds Play/Pause, 290.
        return found == list.end()
                   ? kNoKey
                   : KeyCodeOfDeviceCode(kFirstConsumerDeviceCode + (found - list.begin()));
    }
    default:
        return kNoKey;
    }
}

KeyCode ModifierKeyCode(std::uint8_t mask) {
    const auto keys = catalogue::ModifierKeys();
    // Bit order decides when several modifiers are set: mask 0x22 holds both Shift bits and gives
    // 42, the left one.
    for (std::size_t bit = 0; bit < keys.size(); ++bit) {
        if ((mask & (1u << bit)) != 0) {
            return keys[bit];
        }
    }
    return kNoKey;
}

std::uint8_t ModifierBitOf(KeyCode code) {
    const auto keys = catalogue::ModifierKeys();
    const auto found = std::find(keys.begin(), keys.end(), code);
    return code == kNoKey || found == keys.end()
               ? 0
               : static_cast<std::uint8_t>(1u << (found - keys.begin()));
}

std::uint16_t ChooserPositionOf(KeyCode code) {
    return IsCatalogueKey(code) ? RowOf(code).chooserPosition : kNoChooserPosition;
}

// Position 0 is a real entry, the A key, so absence is marked by 0xFFFF instead of 0. Position 103
// belongs to 54 and 310, whose indices are 54 and 182, so the scan returns 54.
KeyCode KeyCodeOfChooserPosition(std::uint16_t position) {
    if (position == kNoChooserPosition) {
        return kNoKey;
    }
    const auto* row = FirstRow([position](const auto& r) { return r.chooserPosition == position; });
    return row != nullptr ? row->code : kNoKey;
}

// Unlike KeyName, this has no UNKNOWN_KEY fallback: F13 has a position but no string id and gives
// an empty string.
std::string KeyNameOfChooserPosition(std::uint16_t position) {
    const std::string_view stringId = KeyStringId(KeyCodeOfChooserPosition(position));
    return stringId.empty() ? std::string() : Text(stringId);
}

std::uint16_t ConsumerUsageOf(int entry) {
    return EntryOrZero(catalogue::ConsumerList(), entry);
}

KeyCode MultimediaChoiceKeyCode(int index) {
    return EntryOrZero(catalogue::MultimediaChoices(), index).code;
}

std::uint16_t MultimediaChoiceUsage(int index) {
    return EntryOrZero(catalogue::MultimediaChoices(), index).consumerUsage;
}

// Index 0 is a valid choice, Media Player, so a failed search needs an empty optional rather than
// 0.
std::optional<int> MultimediaChoiceOfUsage(std::uint16_t usage) {
    const auto choices = catalogue::MultimediaChoices();
    const auto found = std::find_if(choices.begin(), choices.end(),
                                    [usage](const auto& c) { return c.consumerUsage == usage; });
    if (usage == 0 || found == choices.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - choices.begin());
}

// Membership in the choice list decides, not the device code: Zoom-, 372, has 0xD2 but is not a
// multimedia key.
bool IsMultimediaKey(KeyCode code) {
    const auto choices = catalogue::MultimediaChoices();
    return code != kNoKey && std::any_of(choices.begin(), choices.end(),
                                         [code](const auto& c) { return c.code == code; });
}

std::string_view FunctionChoiceStringId(int index) {
    return EntryOrZero(catalogue::FunctionChoices(), index);
}

KeyCode MouseChoiceKeyCode(int index) {
    return EntryOrZero(catalogue::MouseChoices(), index);
}

std::optional<int> MouseChoiceOfKey(KeyCode code) {
    const auto choices = catalogue::MouseChoices();
    const auto found = std::find(choices.begin(), choices.end(), code);
    if (code == kNoKey || found == choices.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - choices.begin());
}

int GKeyIndex(int position, GKeyBank bank) {
    return position >= 0 && position < kGKeyCount ? FirstGKeyIndex(bank) + position : -1;
}

// One range test covers both banks because bank B starts at 265, right after the nine keys of bank
// A.
bool IsGKeyIndex(int keyIndex) {
    return keyIndex >= kFirstGKeyIndexBankA && keyIndex < kFirstGKeyIndexBankB + kGKeyCount;
}

std::string KeyIndexName(int keyIndex) {
    if (IsGKeyIndex(keyIndex)) {
        const bool bankB = keyIndex >= kFirstGKeyIndexBankB;
        // Index 270 lies in bank B at position 5 and is named "G6B".
        const int position = keyIndex - (bankB ? kFirstGKeyIndexBankB : kFirstGKeyIndexBankA);
        return "G" + std::to_string(position + 1) + (bankB ? "B" : "");
    }
    return KeyName(KeyCodeOf(keyIndex));
}

std::uint16_t GCodeOf(int keyIndex) {
    if (!IsGKeyIndex(keyIndex)) {
        return 0;
    }
    // The offset within the bank is added to that bank's base: index 270 gives 0x1301 + 5 =
    // 0x1306.
    return keyIndex < kFirstGKeyIndexBankB
               ? static_cast<std::uint16_t>(kGCodeBankA + (keyIndex - kFirstGKeyIndexBankA))
               : static_cast<std::uint16_t>(kGCodeBankB + (keyIndex - kFirstGKeyIndexBankB));
}

std::optional<KeyButton> KeyOfButton(int controlId, GKeyBank bank) {
    const auto gButtons = GKeyButtonTable();
    const auto gFound = std::find(gButtons.begin(), gButtons.end(), controlId);
    if (gFound != gButtons.end()) {
        const int position = static_cast<int>(gFound - gButtons.begin());
        // The bank changes only the key index, not the position: button 1140 is position 5, index
        // 261 in bank A and 270 in bank B.
        return KeyButton{true, position, GKeyIndex(position, bank)};
    }
    const auto buttons = KeyButtonTable();
    const auto found = std::find_if(buttons.begin(), buttons.end(), [controlId](const auto& b) {
        return b.controlId == controlId;
    });
    if (found != buttons.end()) {
        return KeyButton{false, static_cast<int>(found - buttons.begin()), KeyIndexOf(found->code)};
    }
    return std::nullopt;
}

std::optional<int> ButtonOfKey(int keyIndex, GKeyBank bank) {
    const int firstGKey = FirstGKeyIndex(bank);
    if (keyIndex >= firstGKey && keyIndex < firstGKey + kGKeyCount) {
        return GKeyButtonTable()[static_cast<std::size_t>(keyIndex - firstGKey)];
    }
    // Indices from 256 on that get here, including the other bank's G keys, have no button to
    // show. Index 0 means no key.
    if (keyIndex <= 0 || keyIndex >= kCatalogueRowCount) {
        return std::nullopt;
    }
    const auto buttons = KeyButtonTable();
    const auto found = std::find_if(buttons.begin(), buttons.end(), [keyIndex](const auto& b) {
        // Comparison is by index, so a second code for the same physical key is not found: 310 has
        // index 182, while the Right Shift button carries 54.
        return KeyIndexOf(b.code) == keyIndex;
    });
    return found != buttons.end() ? std::optional<int>(found->controlId) : std::nullopt;
}

} // namespace tesselix
