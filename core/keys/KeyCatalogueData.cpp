#include "core/keys/KeyCatalogueData.h"

namespace tesselix::catalogue {

namespace {

// Keys whose device code is their usage on the HID keyboard/keypad page.
struct OrdinaryKeyRow {
    KeyCode code;
    std::string_view label;
    std::string_view stringId;
    std::uint8_t hidUsage;
};

// clang-format off
constexpr OrdinaryKeyRow kOrdinaryKeys[] = {
    {1, "Esc", "IDS_KEYBOARD_ESC", 0x29},
    {2, "1", "IDS_KEYBOARD_1", 0x1E},
    {3, "2", "IDS_KEYBOARD_2", 0x1F},
    {4, "3", "IDS_KEYBOARD_3", 0x20},
    {5, "4", "IDS_KEYBOARD_4", 0x21},
    {6, "5", "IDS_KEYBOARD_5", 0x22},
    {7, "6", "IDS_KEYBOARD_6", 0x23},
    {8, "7", "IDS_KEYBOARD_7", 0x24},
    {9, "8", "IDS_KEYBOARD_8", 0x25},
    {10, "9", "IDS_KEYBOARD_9", 0x26},
    {11, "0", "IDS_KEYBOARD_0", 0x27},
    {12, "-", "IDS_KEYBOARD_MINUS", 0x2D},
    {13, "=", "IDS_KEYBOARD_EQU", 0x2E},
    {14, "Backspace", "IDS_KEYBOARD_BS", 0x2A},
    {15, "Tab", "IDS_KEYBOARD_TAB", 0x2B},
    {16, "Q", "IDS_KEYBOARD_Q", 0x14},
    {17, "W", "IDS_KEYBOARD_W", 0x1A},
    {18, "E", "IDS_KEYBOARD_E", 0x08},
    {19, "R", "IDS_KEYBOARD_R", 0x15},
    {20, "T", "IDS_KEYBOARD_T", 0x17},
    {21, "Y", "IDS_KEYBOARD_Y", 0x1C},
    {22, "U", "IDS_KEYBOARD_U", 0x18},
    {23, "I", "IDS_KEYBOARD_I", 0x0C},
    {24, "O", "IDS_KEYBOARD_O", 0x12},
    {25, "P", "IDS_KEYBOARD_P", 0x13},
    {26, "[", "IDS_KEYBOARD_SB1", 0x2F},
    {27, "]", "IDS_KEYBOARD_SB2", 0x30},
    {28, "Enter", "IDS_KEYBOARD_ENTER", 0x28},
    {29, "Ctrl", "IDS_KEYBOARD_LCTRL", 0xE0},
    {30, "A", "IDS_KEYBOARD_A", 0x04},
    {31, "S", "IDS_KEYBOARD_S", 0x16},
    {32, "D", "IDS_KEYBOARD_D", 0x07},
    {33, "F", "IDS_KEYBOARD_F", 0x09},
    {34, "G", "IDS_KEYBOARD_G", 0x0A},
    {35, "H", "IDS_KEYBOARD_H", 0x0B},
    {36, "J", "IDS_KEYBOARD_J", 0x0D},
    {37, "K", "IDS_KEYBOARD_K", 0x0E},
    {38, "L", "IDS_KEYBOARD_L", 0x0F},
    {39, ";", "IDS_KEYBOARD_SEM", 0x33},
    {40, "'", "IDS_KEYBOARD_QUOT", 0x34},
    {41, "`", "IDS_KEYBOARD_AID1", 0x35},
    {42, "Shift", "IDS_KEYBOARD_LSHIFT", 0xE1},
    {43, "\\", "IDS_KEYBOARD_AV", 0x31},
    {44, "Z", "IDS_KEYBOARD_Z", 0x1D},
    {45, "X", "IDS_KEYBOARD_X", 0x1B},
    {46, "C", "IDS_KEYBOARD_C", 0x06},
    {47, "V", "IDS_KEYBOARD_V", 0x19},
    {48, "B", "IDS_KEYBOARD_B", 0x05},
    {49, "N", "IDS_KEYBOARD_N", 0x11},
    {50, "M", "IDS_KEYBOARD_M", 0x10},
    {51, ",", "IDS_KEYBOARD_COMMA", 0x36},
    {52, ".", "IDS_KEYBOARD_PER", 0x37},
    {53, "/", "IDS_KEYBOARD_VIR", 0x38},
    {54, "Right Shift", "IDS_KEYBOARD_RSHIFT", 0xE5},
    {55, "Num *", "IDS_KEYBOARD_S_AST", 0x55},
    {56, "Alt", "IDS_KEYBOARD_LALT", 0xE2},
    {57, "Space", "IDS_KEYBOARD_SPACE", 0x2C},
    {58, "Caps Lock", "IDS_KEYBOARD_CAPS", 0x39},
    {59, "F1", "IDS_KEYBOARD_F1", 0x3A},
    {60, "F2", "IDS_KEYBOARD_F2", 0x3B},
    {61, "F3", "IDS_KEYBOARD_F3", 0x3C},
    {62, "F4", "IDS_KEYBOARD_F4", 0x3D},
    {63, "F5", "IDS_KEYBOARD_F5", 0x3E},
    {64, "F6", "IDS_KEYBOARD_F6", 0x3F},
    {65, "F7", "IDS_KEYBOARD_F7", 0x40},
    {66, "F8", "IDS_KEYBOARD_F8", 0x41},
    {67, "F9", "IDS_KEYBOARD_F9", 0x42},
    {68, "F10", "IDS_KEYBOARD_F10", 0x43},
    {69, "Pause", "IDS_KEYBOARD_PAUSE", 0x48},
    {70, "Scroll Lock", "IDS_KEYBOARD_SCROLL", 0x47},
    {71, "Num 7", "IDS_KEYBOARD_S_7", 0x5F},
    {72, "Num 8", "IDS_KEYBOARD_S_8", 0x60},
    {73, "Num 9", "IDS_KEYBOARD_S_9", 0x61},
    {74, "Num -", "IDS_KEYBOARD_S_MINUS", 0x56},
    {75, "Num 4", "IDS_KEYBOARD_S_4", 0x5C},
    {76, "Num 5", "IDS_KEYBOARD_S_5", 0x5D},
    {77, "Num 6", "IDS_KEYBOARD_S_6", 0x5E},
    {78, "Num +", "IDS_KEYBOARD_S_PLUS", 0x57},
    {79, "Num 1", "IDS_KEYBOARD_S_1", 0x59},
    {80, "Num 2", "IDS_KEYBOARD_S_2", 0x5A},
    {81, "Num 3", "IDS_KEYBOARD_S_3", 0x5B},
    {82, "Num 0", "IDS_KEYBOARD_S_0", 0x62},
    {83, "Num .", "IDS_KEYBOARD_S_DEL", 0x63},
    {87, "F11", "IDS_KEYBOARD_F11", 0x44},
    {88, "F12", "IDS_KEYBOARD_F12", 0x45},
    {284, "Num Enter", "IDS_KEYBOARD_S_ENTER", 0x58},
    {285, "Right Ctrl", "IDS_KEYBOARD_RCTRL", 0xE4},
    {309, "Num /", "IDS_KEYBOARD_S_VIR", 0x54},
    {310, "Right Shift", "IDS_KEYBOARD_RSHIFT", 0xE5},
    {311, "Print Screen", "IDS_KEYBOARD_PRINT", 0x46},
    {312, "Right Alt", "IDS_KEYBOARD_RALT", 0xE6},
    {325, "Num Lock", "IDS_KEYBOARD_NUM", 0x53},
    {326, "Break", "IDS_KEYBOARD_BREAK", 0x48},
    {327, "Home", "IDS_KEYBOARD_HOME", 0x4A},
    {328, "↑", "IDS_KEYBOARD_UP", 0x52},
    {329, "Page Up", "IDS_KEYBOARD_PAGE_UP", 0x4B},
    {331, "←", "IDS_KEYBOARD_LEFT", 0x50},
    {333, "→", "IDS_KEYBOARD_RIGHT", 0x4F},
    {335, "End", "IDS_KEYBOARD_END", 0x4D},
    {336, "↓", "IDS_KEYBOARD_DOWN", 0x51},
    {337, "Page Down", "IDS_KEYBOARD_PAGE_DOWN", 0x4E},
    {338, "Insert", "IDS_KEYBOARD_INSERT", 0x49},
    {339, "Delete", "IDS_KEYBOARD_DELETE", 0x4C},
    {347, "Win", "IDS_KEYBOARD_LWIN", 0xE3},
    {348, "Right Win", "IDS_KEYBOARD_RWIN", 0xE7},
    {349, "App", "IDS_KEYBOARD_APP", 0x65},
};

// Keys with the system's own device codes, or none, and their chooser positions.
constexpr CatalogueRow kOtherKeys[] = {
    {84, "Sys Req", "IDS_KEYBOARD_SYSREQ", 0, 0x8012},
    {86, "K45", "IDS_KEYBOARD_K45", 0x64, 96},
    {100, "F13", "", 0, 0x802D},
    {112, "ROMA (133)", "IDS_KEYBOARD_ROMA", 0x88, 0x8018},
    {113, "KL", "IDS_KEYBOARD_KL", 0x91, 0x8019},
    {114, "KR", "IDS_KEYBOARD_KR", 0x90, 0x801A},
    {115, "K56", "IDS_KEYBOARD_K56", 0x87, 0x8014},
    {121, "CHG (132)", "IDS_KEYBOARD_CHG", 0x8A, 0x8017},
    {123, "N-CHG (131)", "IDS_KEYBOARD_N_CHG", 0x8B, 0x8016},
    {125, "K14", "IDS_KEYBOARD_K14", 0x89, 0x8013},
    {126, "K107", "IDS_KEYBOARD_K107", 0x85, 0x8015},
    {350, "Power", "IDS_KEYBOARD_POWER", 0x81, 0x8001},
    {351, "Sleep", "IDS_KEYBOARD_SLEEP", 0x82, 0x8002},
    {355, "Wake", "IDS_KEYBOARD_WAKE", 0x83, 0x8003},
    {353, "Roll Up", "IDS_KEYBOARD_ROLL_UP", 0xF4, 110},
    {354, "Roll Down", "IDS_KEYBOARD_ROLL_DOWN", 0xF5, 111},
    {366, "Pan Left", "IDS_KEYBOARD_MOU_PANLEFT", 0, 0x8005},
    {367, "Pan Right", "IDS_KEYBOARD_MOU_PANRIGHT", 0, 0x8006},
    {368, "Double Click", "IDS_KEYBOARD_MOU_DBCLICK", 0, 0x8004},
    {369, "Left Button", "IDS_KEYBOARD_MOU_LEFT", 0xF1, 107},
    {370, "Right Button", "IDS_KEYBOARD_MOU_RIGHT", 0xF2, 108},
    {371, "Middle Button", "IDS_KEYBOARD_MOU_MIDDLE", 0xF3, 109},
    {372, "Zoom-", "IDS_KEYBOARD_FUNC_ZOOMOUT", 0xD2, 0x8007},
    {373, "Zoom+", "IDS_KEYBOARD_FUNC_ZOOMIN", 0xD3, 0x8008},
    {374, "Copy", "IDS_KEYBOARD_FUNC_COPY", 0, 0x8009},
    {375, "Cut", "IDS_KEYBOARD_FUNC_CUT", 0, 0x800A},
    {376, "Paste", "IDS_KEYBOARD_FUNC_PASTE", 0, 0x800B},
    {377, "Minimize", "IDS_KEYBOARD_FUNC_MINI", 0, 0x800C},
    {378, "Maximize", "IDS_KEYBOARD_FUNC_MAXI", 0, 0x800D},
    {379, "Word", "IDS_KEYBOARD_FUNC_WORD", 0xD4, 0x800E},
    {380, "Excel", "IDS_KEYBOARD_FUNC_EXCEL", 0xD5, 0x800F},
    {381, "PowerPoint", "IDS_KEYBOARD_FUNC_POWERPOINT", 0, 0x8010},
    {382, "Calendar", "IDS_KEYBOARD_FUNC_CALENDAR", 0, 0x8011},
};

// The multimedia keys, in the order of the multimedia choice list; device code 0xC0 + n
// for consumer-list entry n.
constexpr CatalogueRow kMultimediaKeys[] = {
    {365, "Media Player", "MEDIA_PALYER_1", 0xC2, 0x801E},
    {290, "Play/Pause", "MEDIA_PALY_PAUSE_2", 0xCE, 0x801F},
    {292, "Stop Play", "MEDIA_STOP_PALY_3", 0xCF, 0x8020},
    {272, "Prev Track", "MEDIA_PREV_TRACK_4", 0xD0, 0x8021},
    {281, "Next Track", "MEDIA_Next_TRACK_5", 0xD1, 0x8022},
    {302, "V-", "MEDIA_V_LOW_6", 0xC1, 0x8024},
    {304, "V+", "MEDIA_V_ADD_7", 0xC0, 0x8023},
    {288, "Mute", "MEDIA_MUTE_8", 0xCD, 0x8025},
    {306, "WWW Home", "MEDIA_WWW_HOME_9", 0xC7, 0x8026},
    {359, "WWW Refresh", "MEDIA_WWW_REFRESH_10", 0xCB, 0x8027},
    {360, "WWW Stop", "MEDIA_WWW_STOP_11", 0xCA, 0x8028},
    {362, "WWW Back", "MEDIA_WWW_BACK_12", 0xC8, 0x8029},
    {361, "WWW Forward", "MEDIA_WWW_FORWARD_13", 0xC9, 0x802A},
    {358, "WWW Favorite", "MEDIA_WWW_FAVORITE_14", 0xCC, 0x802B},
    {357, "WWW Search", "MEDIA_WWW_SEARCH_15", 0xC6, 0x802C},
    {363, "My PC", "MEDIA_MY_PC_16", 0xC5, 0x801B},
    {289, "Calc", "MEDIA_CALC_17", 0xC4, 0x801C},
    {364, "Mail", "MEDIA_MAIL_18", 0xC3, 0x801D},
};

// Consumer-page usage by consumer-list entry n (device code 0xC0 + n).
constexpr std::array<std::uint16_t, kConsumerListSize> kConsumerList = {
    0x00E9, // 0 Volume Increment
    0x00EA, // 1 Volume Decrement
    0x0183, // 2 media player
    0x018A, // 3 mail
    0x0192, // 4 calculator
    0x0194, // 5 my computer
    0x0221, // 6 WWW search
    0x0223, // 7 WWW home
    0x0224, // 8 WWW back
    0x0225, // 9 WWW forward
    0x0226, // 10 WWW stop
    0x0227, // 11 WWW refresh
    0x022A, // 12 WWW favourites
    0x00E2, // 13 Mute
    0x00CD, // 14 Play/Pause
    0x00B7, // 15 Stop
    0x00B6, // 16 Scan Previous Track
    0x00B5, // 17 Scan Next Track
};

// Multimedia choice list: the value of a multimedia key record indexes it.
constexpr std::array<MultimediaChoice, kMultimediaChoiceCount> kMultimediaChoices = {{
    {365, 0x0183}, // 0 Media Player
    {290, 0x00CD}, // 1 Play/Pause
    {292, 0x00B7}, // 2 Stop Play
    {272, 0x00B6}, // 3 Prev Track
    {281, 0x00B5}, // 4 Next Track
    {302, 0x00EA}, // 5 V-
    {304, 0x00E9}, // 6 V+
    {288, 0x00E2}, // 7 Mute
    {306, 0x0223}, // 8 WWW Home
    {359, 0x0227}, // 9 WWW Refresh
    {360, 0x0226}, // 10 WWW Stop
    {362, 0x0224}, // 11 WWW Back
    {361, 0x0225}, // 12 WWW Forward
    {358, 0x022A}, // 13 WWW Favorite
    {357, 0x0221}, // 14 WWW Search
    {363, 0x0194}, // 15 My PC
    {289, 0x0192}, // 16 Calc
    {364, 0x018A}, // 17 Mail
}};

constexpr std::array<std::string_view, kFunctionChoiceCount> kFunctionChoices = {
    "FUNC_KEY_DESC1", "FUNC_KEY_DESC2", "FUNC_KEY_DESC3", "FUNC_KEY_DESC4",
    "FUNC_KEY_DESC5", "FUNC_KEY_DESC6", "FUNC_KEY_DESC7", "FUNC_KEY_DESC8",
    "FUNC_KEY_DESC9", "FUNC_KEY_DESC10", "FUNC_KEY_DESC11",
};

// Left button, right button, middle button, wheel up, wheel down.
constexpr std::array<KeyCode, kMouseChoiceCount> kMouseChoices = {369, 370, 371, 353, 354};

constexpr std::array<KeyCode, 8> kModifierKeys = {29, 42, 56, 347, 285, 54, 312, 348};

struct ChooserEntry {
    std::uint16_t position;
    KeyCode code;
};

// What the key chooser offers, in order. Both Right Shift rows share position 103.
constexpr ChooserEntry kChooserOrder[] = {
    {0, 30}, {1, 48}, {2, 46}, {3, 32}, {4, 18}, {5, 33}, {6, 34}, {7, 35}, {8, 23},  // A-I
    {9, 36}, {10, 37}, {11, 38}, {12, 50}, {13, 49}, {14, 24}, {15, 25}, {16, 16},    // J-Q
    {17, 19}, {18, 31}, {19, 20}, {20, 22}, {21, 47}, {22, 17}, {23, 45}, {24, 21},   // R-Y
    {25, 44},                                                                         // Z
    {26, 2}, {27, 3}, {28, 4}, {29, 5}, {30, 6}, {31, 7}, {32, 8}, {33, 9}, {34, 10}, // 1-9
    {35, 11},                                                                         // 0
    {36, 28},  // Enter
    {37, 1},   // Esc
    {38, 14},  // Backspace
    {39, 15},  // Tab
    {40, 57},  // Space
    {41, 12},  // -
    {42, 13},  // =
    {43, 26},  // [
    {44, 27},  // ]
    {45, 43},  // backslash
    {46, 39},  // ;
    {47, 40},  // '
    {48, 41},  // grave accent
    {49, 51},  // ,
    {50, 52},  // .
    {51, 53},  // /
    {52, 59}, {53, 60}, {54, 61}, {55, 62}, {56, 63}, {57, 64}, {58, 65}, {59, 66},   // F1-F8
    {60, 67}, {61, 68}, {62, 87}, {63, 88},                                           // F9-F12
    {64, 311}, // Print Screen
    {65, 69},  // Pause
    {66, 326}, // Break
    {67, 338}, // Insert
    {68, 339}, // Delete
    {69, 327}, // Home
    {70, 335}, // End
    {71, 329}, // Page Up
    {72, 337}, // Page Down
    {73, 328}, // Up
    {74, 336}, // Down
    {75, 331}, // Left
    {76, 333}, // Right
    {77, 70},  // Scroll Lock
    {78, 58},  // Caps Lock
    {79, 325}, // Num Lock
    {80, 309}, // Num /
    {81, 55},  // Num *
    {82, 74},  // Num -
    {83, 78},  // Num +
    {84, 284}, // Num Enter
    {85, 79}, {86, 80}, {87, 81}, {88, 75}, {89, 76}, {90, 77}, {91, 71}, {92, 72},   // Num 1-8
    {93, 73},  // Num 9
    {94, 82},  // Num 0
    {95, 83},  // Num .
    {96, 86},  // K45
    {97, 349}, // App
    {98, 29},  // Ctrl
    {99, 42},  // Shift
    {100, 56}, // Alt
    {101, 347}, // Win
    {102, 285}, // Right Ctrl
    {103, 54}, {103, 310}, // Right Shift
    {104, 312}, // Right Alt
    {105, 348}, // Right Win
};

struct VirtualKeyRow {
    std::uint8_t virtualKey;
    KeyCode code;
};

// Windows virtual keys that name a catalogue key; every other virtual key names none.
// Where a virtual key stands for a left and a right key, or for the keypad and the
// dedicated key, the left and the dedicated one win.
constexpr VirtualKeyRow kVirtualKeys[] = {
    {0x03, 326}, // VK_CANCEL: Break
    {0x08, 14},  // VK_BACK
    {0x09, 15},  // VK_TAB
    {0x0C, 76},  // VK_CLEAR: Num 5 without Num Lock
    {0x0D, 28},  // VK_RETURN: main Enter
    {0x10, 42},  // VK_SHIFT
    {0x11, 29},  // VK_CONTROL
    {0x12, 56},  // VK_MENU
    {0x13, 69},  // VK_PAUSE
    {0x14, 58},  // VK_CAPITAL
    {0x1B, 1},   // VK_ESCAPE
    {0x20, 57},  // VK_SPACE
    {0x21, 329}, // VK_PRIOR
    {0x22, 337}, // VK_NEXT
    {0x23, 335}, // VK_END
    {0x24, 327}, // VK_HOME
    {0x25, 331}, // VK_LEFT
    {0x26, 328}, // VK_UP
    {0x27, 333}, // VK_RIGHT
    {0x28, 336}, // VK_DOWN
    {0x2C, 311}, // VK_SNAPSHOT: Print Screen
    {0x2D, 338}, // VK_INSERT
    {0x2E, 339}, // VK_DELETE
    {0x30, 11}, {0x31, 2}, {0x32, 3}, {0x33, 4}, {0x34, 5},    // '0' - '4'
    {0x35, 6}, {0x36, 7}, {0x37, 8}, {0x38, 9}, {0x39, 10},    // '5' - '9'
    {0x41, 30}, {0x42, 48}, {0x43, 46}, {0x44, 32}, {0x45, 18}, // 'A' - 'E'
    {0x46, 33}, {0x47, 34}, {0x48, 35}, {0x49, 23}, {0x4A, 36}, // 'F' - 'J'
    {0x4B, 37}, {0x4C, 38}, {0x4D, 50}, {0x4E, 49}, {0x4F, 24}, // 'K' - 'O'
    {0x50, 25}, {0x51, 16}, {0x52, 19}, {0x53, 31}, {0x54, 20}, // 'P' - 'T'
    {0x55, 22}, {0x56, 47}, {0x57, 17}, {0x58, 45}, {0x59, 21}, // 'U' - 'Y'
    {0x5A, 44},                                                 // 'Z'
    {0x5B, 347}, // VK_LWIN
    {0x5C, 348}, // VK_RWIN
    {0x5D, 349}, // VK_APPS
    {0x5F, 351}, // VK_SLEEP
    {0x60, 82}, {0x61, 79}, {0x62, 80}, {0x63, 81}, {0x64, 75}, // VK_NUMPAD0 - 4
    {0x65, 76}, {0x66, 77}, {0x67, 71}, {0x68, 72}, {0x69, 73}, // VK_NUMPAD5 - 9
    {0x6A, 55},  // VK_MULTIPLY
    {0x6B, 78},  // VK_ADD
    {0x6D, 74},  // VK_SUBTRACT
    {0x6E, 83},  // VK_DECIMAL
    {0x6F, 309}, // VK_DIVIDE
    {0x70, 59}, {0x71, 60}, {0x72, 61}, {0x73, 62}, {0x74, 63}, {0x75, 64}, // VK_F1 - F6
    {0x76, 65}, {0x77, 66}, {0x78, 67}, {0x79, 68}, {0x7A, 87}, {0x7B, 88}, // VK_F7 - F12
    {0x7C, 100}, // VK_F13
    {0x90, 325}, // VK_NUMLOCK
    {0x91, 70},  // VK_SCROLL
    {0xA0, 42},  // VK_LSHIFT
    {0xA1, 54},  // VK_RSHIFT
    {0xA2, 29},  // VK_LCONTROL
    {0xA3, 285}, // VK_RCONTROL
    {0xA4, 56},  // VK_LMENU
    {0xA5, 312}, // VK_RMENU
    {0xA6, 362}, // VK_BROWSER_BACK
    {0xA7, 361}, // VK_BROWSER_FORWARD
    {0xA8, 359}, // VK_BROWSER_REFRESH
    {0xA9, 360}, // VK_BROWSER_STOP
    {0xAA, 357}, // VK_BROWSER_SEARCH
    {0xAB, 358}, // VK_BROWSER_FAVORITES
    {0xAC, 306}, // VK_BROWSER_HOME
    {0xAD, 288}, // VK_VOLUME_MUTE
    {0xAE, 302}, // VK_VOLUME_DOWN
    {0xAF, 304}, // VK_VOLUME_UP
    {0xB0, 281}, // VK_MEDIA_NEXT_TRACK
    {0xB1, 272}, // VK_MEDIA_PREV_TRACK
    {0xB2, 292}, // VK_MEDIA_STOP
    {0xB3, 290}, // VK_MEDIA_PLAY_PAUSE
    {0xB4, 364}, // VK_LAUNCH_MAIL
    {0xB5, 365}, // VK_LAUNCH_MEDIA_SELECT
    {0xB6, 363}, // VK_LAUNCH_APP1: My PC
    {0xB7, 289}, // VK_LAUNCH_APP2: Calc
    {0xBA, 39},  // VK_OEM_1 ;
    {0xBB, 13},  // VK_OEM_PLUS =
    {0xBC, 51},  // VK_OEM_COMMA
    {0xBD, 12},  // VK_OEM_MINUS
    {0xBE, 52},  // VK_OEM_PERIOD
    {0xBF, 53},  // VK_OEM_2 /
    {0xC0, 41},  // VK_OEM_3 grave accent
    {0xC1, 115}, // K56
    {0xC2, 126}, // K107
    {0xD1, 353}, // Roll Up
    {0xD2, 354}, // Roll Down
    {0xDB, 26},  // VK_OEM_4 [
    {0xDC, 43},  // VK_OEM_5 backslash
    {0xDD, 27},  // VK_OEM_6 ]
    {0xDE, 40},  // VK_OEM_7 '
    {0xE2, 86},  // VK_OEM_102: K45
    {0xE9, 113}, // KL
    {0xEB, 123}, // N-CHG
};

// The G-key buttons G1 to G9 by position.
constexpr std::array<int, kGKeyCount> kGKeyButtons = {1000, 1001, 1002, 1003, 1004,
                                                      1140, 1141, 1142, 1143};

// The key buttons by button position: control id, key code.
constexpr std::array<KeyButtonRow, kKeyButtonCount> kKeyButtons = {{
    {1058, 30}, {1075, 48}, {1073, 46}, {1060, 32}, {1046, 18}, {1061, 33},  // 0 - 5
    {1062, 34}, {1063, 35}, {1051, 23}, {1064, 36}, {1065, 37}, {1066, 38},  // 6 - 11
    {1077, 50}, {1076, 49}, {1052, 24}, {1053, 25}, {1044, 16}, {1047, 19},  // 12 - 17
    {1059, 31}, {1048, 20}, {1050, 22}, {1074, 47}, {1045, 17}, {1072, 45},  // 18 - 23
    {1049, 21}, {1071, 44}, {1030, 2}, {1031, 3}, {1032, 4}, {1033, 5},  // 24 - 29
    {1034, 6}, {1035, 7}, {1036, 8}, {1037, 9}, {1038, 10}, {1039, 11},  // 30 - 35
    {1070, 28}, {1022, 1}, {1043, 14}, {1056, 15}, {1090, 57}, {1040, 12},  // 36 - 41
    {1041, 13}, {1054, 26}, {1055, 27}, {1042, 43}, {1067, 39}, {1068, 40},  // 42 - 47
    {1029, 41}, {1078, 51}, {1079, 52}, {1080, 53}, {1010, 59}, {1011, 60},  // 48 - 53
    {1012, 61}, {1013, 62}, {1014, 63}, {1015, 64}, {1023, 65}, {1024, 66},  // 54 - 59
    {1025, 67}, {1026, 68}, {1027, 87}, {1028, 88}, {1091, 311}, {1093, 69},  // 60 - 65
    {1094, 338}, {1097, 339}, {1095, 327}, {1098, 335}, {1096, 329}, {1099, 337},  // 66 - 71
    {1103, 328}, {1101, 336}, {1100, 331}, {1102, 333}, {1092, 70}, {1069, 58},  // 72 - 77
    {1088, 349}, {1083, 29}, {1089, 285}, {1082, 42}, {1081, 54}, {1085, 56},  // 78 - 83
    {1086, 312}, {1084, 347}, {1087, 348}, {1115, 79}, {1116, 80}, {1117, 81},  // 84 - 89
    {1112, 75}, {1113, 76}, {1114, 77}, {1108, 71}, {1109, 72}, {1110, 73},  // 90 - 95
    {1120, 82}, {1104, 325}, {1118, 284}, {1119, 83}, {1105, 309}, {1106, 55},  // 96 - 101
    {1107, 74}, {1111, 78}, {1199, 86},  // 102 - 104
}};
// clang-format on

// The 256 rows by key index. Any inconsistency in the tables above (two keys on one
// row, a chooser entry without its key, an ordinary key left out of the chooser) stops
// the build here.
consteval std::array<CatalogueRow, kCatalogueRowCount> BuildRows() {
    std::array<CatalogueRow, kCatalogueRowCount> rows{};
    auto place = [&rows](const CatalogueRow& row) {
        const int index = KeyIndexOf(row.code);
        if (index <= 0 || index >= kCatalogueRowCount || rows[index].code != kNoKey) {
            throw "a key code outside the catalogue, or two keys on one row";
        }
        rows[index] = row;
    };
    for (const auto& key : kOrdinaryKeys) {
        place({key.code, key.label, key.stringId, key.hidUsage, kNoChooserPosition});
    }
    for (const auto& key : kOtherKeys) {
        place(key);
    }
    for (const auto& key : kMultimediaKeys) {
        place(key);
    }
    for (const auto& entry : kChooserOrder) {
        auto& row = rows[KeyIndexOf(entry.code)];
        if (row.code == kNoKey ||
            (row.chooserPosition != kNoChooserPosition && row.chooserPosition != entry.position)) {
            throw "a chooser entry without its key, or with another position";
        }
        row.chooserPosition = entry.position;
    }
    for (const auto& key : kOrdinaryKeys) {
        if (rows[KeyIndexOf(key.code)].chooserPosition == kNoChooserPosition) {
            throw "an ordinary key missing from the chooser order";
        }
    }
    return rows;
}

constexpr std::array<CatalogueRow, kCatalogueRowCount> kRows = BuildRows();

consteval std::array<KeyCode, 256> BuildVirtualKeyTable() {
    std::array<KeyCode, 256> table{};
    for (const auto& row : kVirtualKeys) {
        if (table[row.virtualKey] != kNoKey || kRows[KeyIndexOf(row.code)].code != row.code) {
            throw "a virtual key listed twice, or naming no catalogue key";
        }
        table[row.virtualKey] = row.code;
    }
    return table;
}

constexpr std::array<KeyCode, 256> kVirtualKeyTable = BuildVirtualKeyTable();

consteval bool EveryKeyButtonNamesACatalogueKey() {
    for (const auto& button : kKeyButtons) {
        if (kRows[KeyIndexOf(button.code)].code != button.code) {
            return false;
        }
    }
    return true;
}

constexpr int CountKeys() {
    int count = 0;
    for (const auto& row : kRows) {
        count += row.code != kNoKey ? 1 : 0;
    }
    return count;
}

static_assert(std::size(kOrdinaryKeys) == 106);
static_assert(std::size(kOtherKeys) == 33);
static_assert(std::size(kMultimediaKeys) == kMultimediaChoiceCount);
static_assert(CountKeys() == 157);
static_assert(EveryKeyButtonNamesACatalogueKey());

} // namespace

std::span<const CatalogueRow, kCatalogueRowCount> Rows() {
    return kRows;
}

std::span<const std::uint16_t, kConsumerListSize> ConsumerList() {
    return kConsumerList;
}

std::span<const MultimediaChoice, kMultimediaChoiceCount> MultimediaChoices() {
    return kMultimediaChoices;
}

std::span<const std::string_view, kFunctionChoiceCount> FunctionChoices() {
    return kFunctionChoices;
}

std::span<const KeyCode, kMouseChoiceCount> MouseChoices() {
    return kMouseChoices;
}

std::span<const KeyCode, 256> VirtualKeyTable() {
    return kVirtualKeyTable;
}

std::span<const KeyCode, 8> ModifierKeys() {
    return kModifierKeys;
}

} // namespace tesselix::catalogue

namespace tesselix {

std::span<const int, kGKeyCount> GKeyButtonTable() {
    return catalogue::kGKeyButtons;
}

std::span<const KeyButtonRow, kKeyButtonCount> KeyButtonTable() {
    return catalogue::kKeyButtons;
}

} // namespace tesselix
