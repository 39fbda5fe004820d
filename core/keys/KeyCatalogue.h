#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// A key as the system names it: the PC/AT set-1 make code as Windows reports it, plus 256
// for an extended (E0-prefixed) key. Esc is 1, A is 30, keypad Enter 284, Insert 338.
// 0 is no key. The extended codes 353, 354 and 366 to 382 are the system's own codes for
// mouse actions and office functions that no keyboard sends. Codes from 512 on are never
// catalogue keys: they name a G key (512 + n for key index 256 + n) when a key-map entry
// of the keyboard names one.
using KeyCode = std::uint16_t;

inline constexpr KeyCode kNoKey = 0;

// Key indices 0 to 255 are the catalogue rows; 256 to 511 exist only in the profile image.
inline constexpr int kCatalogueRowCount = 256;
inline constexpr int kKeyIndexCount = 512;

// The G keys G1 to G9: key index 256 + j in bank A, 265 + j in bank B.
enum class GKeyBank { A, B };
inline constexpr int kGKeyCount = 9;
inline constexpr int kFirstGKeyIndexBankA = 256;
inline constexpr int kFirstGKeyIndexBankB = 265;

// Callers of KeyName pass this capacity.
inline constexpr std::size_t kKeyNameCapacity = 260;

// The chooser offers positions 0 to 105; 107 to 111 are the mouse rows, never offered.
// Keys the chooser does not offer carry a position with the top bit set, empty rows 0xFFFF.
inline constexpr int kChooserEntryCount = 106;
inline constexpr std::uint16_t kNoChooserPosition = 0xFFFF;

inline constexpr int kConsumerListSize = 32; // entries 18 to 31 are 0
inline constexpr int kMultimediaChoiceCount = 18;
inline constexpr int kFunctionChoiceCount = 11;
inline constexpr int kMouseChoiceCount = 5;
inline constexpr int kKeyButtonCount = 105;

// Kinds of a key's function on the keyboard side (the kind byte of a key-map entry or
// of a macro action).
inline constexpr std::uint8_t kDeviceKindNone = 0;
inline constexpr std::uint8_t kDeviceKindSystem = 1;    // 0x81 Power, 0x82 Sleep, 0x83 Wake
inline constexpr std::uint8_t kDeviceKindMouse = 2;     // 0xF1 to 0xF8
inline constexpr std::uint8_t kDeviceKindKeyboard = 7;  // HID keyboard usage or 0xC0 to 0xD5
inline constexpr std::uint8_t kDeviceKindConsumer = 12; // consumer-page usage (lookup only)

struct DeviceFunction {
    std::uint8_t kind = kDeviceKindNone;
    std::uint8_t value = 0; // the row's device code, 0 for kind none

    bool operator==(const DeviceFunction&) const = default;
};

// --- Key codes and key indices --------------------------------------------------------

// Code 0 to 255 → same index; 256 to 383 → code − 128; 512 to 767 → code − 256. Codes 384
// to 511 are unused and codes from 768 on would leave the 512 records of an area: both
// give 0, the index of no key.
constexpr int KeyIndexOf(KeyCode code) {
    if (code < 256) {
        return code;
    }
    if (code < 384) {
        return code - 128;
    }
    if (code >= 512 && code < 512 + 256) {
        return code - 256;
    }
    return 0;
}

// Index 0 to 127 → same code; 128 to 255 → index + 128; 256 to 511 → index + 256 (the
// G-key codes). Any other index gives 0.
constexpr KeyCode KeyCodeOf(int index) {
    if (index < 0 || index >= kKeyIndexCount) {
        return kNoKey;
    }
    return static_cast<KeyCode>(index < 128 ? index : index < 256 ? index + 128 : index + 256);
}

// True when the key's catalogue row holds a key (157 of the 256 rows do).
bool IsCatalogueKey(KeyCode code);

// The row's English label and language-file string id; empty for rows without them.
std::string_view KeyLabel(KeyCode code);
std::string_view KeyStringId(KeyCode code);

// The key's name in the current language: the TEXT entry of its string id (a missing
// entry gives the lookup's "#Error", which is kept); for a row without string id or an
// empty entry, the UNKNOWN_KEY text filled with the code as its one integer argument.
// A name whose character count plus two exceeds `capacity` is cut to `capacity` − 1
// characters (whole UTF-8 sequences), the room a terminator leaves in a caller's buffer.
std::string KeyName(KeyCode code, std::size_t capacity = kKeyNameCapacity);

// --- Keyboard messages ----------------------------------------------------------------

// The key code of a Windows keyboard message or keyboard-hook call: bits 16 to 24 of
// lParam (scan code and extended flag), or the virtual-key table's entry when the scan
// byte is 0 (unless virtualKey is 0xFF). Ctrl+Pause (326) then reads as Pause (69),
// Alt+Print Screen (84) as Print Screen (311), the extended fake shift (310) as Right
// Shift (54).
KeyCode KeyCodeFromKeyMessage(std::uint32_t virtualKey, std::uint32_t lParam);

// The virtual-key table: the key code of a Windows virtual key, 0 for none (and for
// anything above 255).
KeyCode KeyCodeOfVirtualKey(std::uint32_t virtualKey);

// --- Keyboard-side functions ----------------------------------------------------------

// The row's device code d as a function: d = 0 or 0xFF → (0, 0); 0x81 to 0x83 → (1, d);
// 0xF1 to 0xF8 → (2, d); anything else → (7, d), consumer codes 0xC0 to 0xD5 included.
DeviceFunction DeviceFunctionOfKey(KeyCode code);

// The reverse: kind 7 takes `value` as device code; kind 1 takes it when 0x81 to 0x83;
// kind 12 takes 0xC0 + n for the first consumer-list entry n equal to a non-zero `value`;
// then the key code of the lowest-index row with that device code (Right Shift 54, not
// 310; Pause 69, not Break 326). Device code 0, any other kind and no match give 0.
KeyCode KeyCodeFromDeviceFunction(std::uint8_t kind, std::uint16_t value);

// Modifier mask bits: 0 Left Ctrl, 1 Left Shift, 2 Left Alt, 3 Left Win, 4 Right Ctrl,
// 5 Right Shift, 6 Right Alt, 7 Right Win. The key code of the lowest set bit (29, 42, 56,
// 347, 285, 54, 312, 348); 0 for an empty mask.
KeyCode ModifierKeyCode(std::uint8_t mask);

// The reverse for one key: the mask bit (0x01 to 0x80) of those eight key codes, 0 for
// every other key (310 included: only 54 is Right Shift here).
std::uint8_t ModifierBitOf(KeyCode code);

// --- Key chooser of the macro editor --------------------------------------------------

// The row's chooser position: 0 to 111, a top-bit position, or 0xFFFF for an empty row
// and for codes outside the catalogue.
std::uint16_t ChooserPositionOf(KeyCode code);

// The key code of the lowest-index row at `position` (103 gives 54); 0 when none.
KeyCode KeyCodeOfChooserPosition(std::uint16_t position);

// The current language's text of that row's string id; empty when no row has the
// position or the row has no string id.
std::string KeyNameOfChooserPosition(std::uint16_t position);

// --- Choice lists ---------------------------------------------------------------------

// Consumer list: the consumer-page usage that device code 0xC0 + entry stands for;
// 0 for entries 18 to 31 and outside 0 to 31.
std::uint16_t ConsumerUsageOf(int entry);

// Multimedia choice list (value of a multimedia key record): the entry's key code and the
// consumer usage the keyboard sends for it; 0 outside 0 to 17.
KeyCode MultimediaChoiceKeyCode(int index);
std::uint16_t MultimediaChoiceUsage(int index);
// The first entry whose usage equals `usage`; none for 0 and unknown usages.
std::optional<int> MultimediaChoiceOfUsage(std::uint16_t usage);
// True for the 18 multimedia keys, which capture and recording let pass.
bool IsMultimediaKey(KeyCode code);

// Function choice list: "FUNC_KEY_DESC1" to "FUNC_KEY_DESC11" for 0 to 10, else empty.
std::string_view FunctionChoiceStringId(int index);

// Mouse choice list: 0 left (369), 1 right (370), 2 middle (371), 3 wheel up (353),
// 4 wheel down (354); 0 outside 0 to 4. Entries are named by their rows' string ids.
KeyCode MouseChoiceKeyCode(int index);
std::optional<int> MouseChoiceOfKey(KeyCode code);

// --- G keys -----------------------------------------------------------------------------

// Key index of G key `position` (0 to 8) in `bank`; -1 for a position out of range.
int GKeyIndex(int position, GKeyBank bank);
// True for key indices 256 to 273.
bool IsGKeyIndex(int keyIndex);
// The name of a key index in messages and on the command line: the current language's
// KeyName, or "G1" to "G9" in bank A and "G1B" to "G9B" in bank B.
std::string KeyIndexName(int keyIndex);
// The auxiliary G code of a G-key index: 0x0301 + j in bank A, 0x1301 + j in bank B;
// 0 for any other index.
std::uint16_t GCodeOf(int keyIndex);

// --- Buttons of the main window -------------------------------------------------------

struct KeyButtonRow {
    int controlId;
    KeyCode code;
};

// The G-key buttons by position (G1 to G9) and the key buttons by button position
// (0 to 104), in table order.
std::span<const int, kGKeyCount> GKeyButtonTable();
std::span<const KeyButtonRow, kKeyButtonCount> KeyButtonTable();

// A button of either table, resolved for the current bank.
struct KeyButton {
    bool isGKey = false;
    int position = 0; // G position 0 to 8 or key-button position 0 to 104
    int keyIndex = 0;

    bool operator==(const KeyButton&) const = default;
};

// The button with `controlId`, searched in the G table, then the key table; none when
// the id is in neither (D1 to D6, 1057, "Fn", "AB").
std::optional<KeyButton> KeyOfButton(int controlId, GKeyBank bank);

// The control id of the button that shows `keyIndex`: a G key of `bank` or a key button;
// none for every other index (a G key of the other bank included).
std::optional<int> ButtonOfKey(int keyIndex, GKeyBank bank);

} // namespace tesselix
