#include "platform/ScanCodes.h"

#include <array>

namespace tesselix {

namespace {

struct EvdevKeyRow {
    std::uint16_t evdevCode; // linux/input-event-codes.h
    KeyCode code;
};

// Every evdev key that a catalogue key arrives as. Several evdev codes can name one key:
// a key reads differently from a USB keyboard's consumer page and from a PS/2 keyboard.
// clang-format off
constexpr EvdevKeyRow kEvdevKeys[] = {
    {1, 1}, // KEY_ESC
    {2, 2}, // KEY_1
    {3, 3}, // KEY_2
    {4, 4}, // KEY_3
    {5, 5}, // KEY_4
    {6, 6}, // KEY_5
    {7, 7}, // KEY_6
    {8, 8}, // KEY_7
    {9, 9}, // KEY_8
    {10, 10}, // KEY_9
    {11, 11}, // KEY_0
    {12, 12}, // KEY_MINUS
    {13, 13}, // KEY_EQUAL
    {14, 14}, // KEY_BACKSPACE
    {15, 15}, // KEY_TAB
    {16, 16}, // KEY_Q
    {17, 17}, // KEY_W
    {18, 18}, // KEY_E
    {19, 19}, // KEY_R
    {20, 20}, // KEY_T
    {21, 21}, // KEY_Y
    {22, 22}, // KEY_U
    {23, 23}, // KEY_I
    {24, 24}, // KEY_O
    {25, 25}, // KEY_P
    {26, 26}, // KEY_LEFTBRACE
    {27, 27}, // KEY_RIGHTBRACE
    {28, 28}, // KEY_ENTER
    {29, 29}, // KEY_LEFTCTRL
    {30, 30}, // KEY_A
    {31, 31}, // KEY_S
    {32, 32}, // KEY_D
    {33, 33}, // KEY_F
    {34, 34}, // KEY_G
    {35, 35}, // KEY_H
    {36, 36}, // KEY_J
    {37, 37}, // KEY_K
    {38, 38}, // KEY_L
    {39, 39}, // KEY_SEMICOLON
    {40, 40}, // KEY_APOSTROPHE
    {41, 41}, // KEY_GRAVE
    {42, 42}, // KEY_LEFTSHIFT
    {43, 43}, // KEY_BACKSLASH
    {44, 44}, // KEY_Z
    {45, 45}, // KEY_X
    {46, 46}, // KEY_C
    {47, 47}, // KEY_V
    {48, 48}, // KEY_B
    {49, 49}, // KEY_N
    {50, 50}, // KEY_M
    {51, 51}, // KEY_COMMA
    {52, 52}, // KEY_DOT
    {53, 53}, // KEY_SLASH
    {54, 54}, // KEY_RIGHTSHIFT
    {55, 55}, // KEY_KPASTERISK
    {56, 56}, // KEY_LEFTALT
    {57, 57}, // KEY_SPACE
    {58, 58}, // KEY_CAPSLOCK
    {59, 59}, // KEY_F1
    {60, 60}, // KEY_F2
    {61, 61}, // KEY_F3
    {62, 62}, // KEY_F4
    {63, 63}, // KEY_F5
    {64, 64}, // KEY_F6
    {65, 65}, // KEY_F7
    {66, 66}, // KEY_F8
    {67, 67}, // KEY_F9
    {68, 68}, // KEY_F10
    {69, 325}, // KEY_NUMLOCK
    {70, 70}, // KEY_SCROLLLOCK
    {71, 71}, // KEY_KP7
    {72, 72}, // KEY_KP8
    {73, 73}, // KEY_KP9
    {74, 74}, // KEY_KPMINUS
    {75, 75}, // KEY_KP4
    {76, 76}, // KEY_KP5
    {77, 77}, // KEY_KP6
    {78, 78}, // KEY_KPPLUS
    {79, 79}, // KEY_KP1
    {80, 80}, // KEY_KP2
    {81, 81}, // KEY_KP3
    {82, 82}, // KEY_KP0
    {83, 83}, // KEY_KPDOT
    {86, 86}, // KEY_102ND: K45
    {87, 87}, // KEY_F11
    {88, 88}, // KEY_F12
    {89, 115}, // KEY_RO: K56
    {92, 121}, // KEY_HENKAN: CHG
    {93, 112}, // KEY_KATAKANAHIRAGANA: ROMA
    {94, 123}, // KEY_MUHENKAN: N-CHG
    {96, 284}, // KEY_KPENTER
    {97, 285}, // KEY_RIGHTCTRL
    {98, 309}, // KEY_KPSLASH
    {99, 311}, // KEY_SYSRQ: Print Screen, with or without Alt
    {100, 312}, // KEY_RIGHTALT
    {102, 327}, // KEY_HOME
    {103, 328}, // KEY_UP
    {104, 329}, // KEY_PAGEUP
    {105, 331}, // KEY_LEFT
    {106, 333}, // KEY_RIGHT
    {107, 335}, // KEY_END
    {108, 336}, // KEY_DOWN
    {109, 337}, // KEY_PAGEDOWN
    {110, 338}, // KEY_INSERT
    {111, 339}, // KEY_DELETE
    {113, 288}, // KEY_MUTE
    {114, 302}, // KEY_VOLUMEDOWN
    {115, 304}, // KEY_VOLUMEUP
    {116, 350}, // KEY_POWER
    {119, 69}, // KEY_PAUSE
    {121, 126}, // KEY_KPCOMMA: K107
    {122, 114}, // KEY_HANGEUL: KR
    {123, 113}, // KEY_HANJA: KL
    {124, 125}, // KEY_YEN: K14
    {125, 347}, // KEY_LEFTMETA
    {126, 348}, // KEY_RIGHTMETA
    {127, 349}, // KEY_COMPOSE: App
    {128, 360}, // KEY_STOP: WWW Stop
    {140, 289}, // KEY_CALC
    {142, 351}, // KEY_SLEEP
    {143, 355}, // KEY_WAKEUP
    {144, 363}, // KEY_FILE: My PC from the consumer page
    {155, 364}, // KEY_MAIL
    {156, 358}, // KEY_BOOKMARKS
    {157, 363}, // KEY_COMPUTER: My PC from a PS/2 keyboard
    {158, 362}, // KEY_BACK
    {159, 361}, // KEY_FORWARD
    {163, 281}, // KEY_NEXTSONG
    {164, 290}, // KEY_PLAYPAUSE
    {165, 272}, // KEY_PREVIOUSSONG
    {166, 292}, // KEY_STOPCD
    {171, 365}, // KEY_CONFIG: Media Player from the consumer page
    {172, 306}, // KEY_HOMEPAGE
    {173, 359}, // KEY_REFRESH
    {183, 100}, // KEY_F13
    {217, 357}, // KEY_SEARCH
    {226, 365}, // KEY_MEDIA: Media Player from a PS/2 keyboard
    {411, 69}, // KEY_BREAK: Ctrl+Pause reads as Pause
};
// clang-format on

constexpr std::size_t kEvdevCodeLimit = 512;

consteval std::array<KeyCode, kEvdevCodeLimit> BuildKeyCodesByEvdevCode() {
    std::array<KeyCode, kEvdevCodeLimit> table{};
    for (const auto& row : kEvdevKeys) {
        if (row.evdevCode >= kEvdevCodeLimit || table[row.evdevCode] != kNoKey) {
            throw "an evdev code out of range or listed twice";
        }
        table[row.evdevCode] = row.code;
    }
    return table;
}

constexpr std::array<KeyCode, kEvdevCodeLimit> kKeyCodesByEvdevCode = BuildKeyCodesByEvdevCode();

} // namespace

KeyCode KeyCodeFromNativeScanCode(std::uint32_t nativeScanCode) {
    if (nativeScanCode < kEvdevScanCodeOffset ||
        nativeScanCode - kEvdevScanCodeOffset >= kEvdevCodeLimit) {
        return kNoKey;
    }
    return kKeyCodesByEvdevCode[nativeScanCode - kEvdevScanCodeOffset];
}

} // namespace tesselix
