/*
 * Checks the translation of native keyboard codes into catalogue key codes from both sides. A
 * table fixes single translations, including codes that must give no key, and a sweep over the
 * native range then shows that the results are catalogue keys and that the catalogue's keys can be
 * reached.
 */
#include "platform/ScanCodes.h"

#include <gtest/gtest.h>
#include <set>

namespace tesselix {
namespace {

// Native codes are evdev codes plus 8.
constexpr std::uint32_t Native(std::uint32_t evdevCode) {
    return evdevCode + kEvdevScanCodeOffset;
}

TEST(ScanCodesTest, NativeScanCodesGiveCatalogueKeys) {
    struct Case {
        const char* what;
        std::uint32_t native;
        KeyCode code;
    };
    // The numbers are not simply passed through: evdev 69 (Num Lock) arrives as 77 and gives 325,
    // while key 69 belongs to Pause and Break. The last rows guard the arithmetic: 7 minus the
    // offset of 8 would wrap around, and 0xFFFFFFFF must not become an index.
    const Case cases[] = {
        {"KEY_ESC", Native(1), 1},
        {"KEY_A", Native(30), 30},
        {"KEY_RIGHTSHIFT", Native(54), 54},
        {"KEY_NUMLOCK", Native(69), 325},
        {"KEY_PAUSE", Native(119), 69},
        {"KEY_BREAK", Native(0x19B), 69},
        {"KEY_SYSRQ (Print Screen)", Native(99), 311},
        {"KEY_KPENTER", Native(96), 284},
        {"KEY_RIGHTALT", Native(100), 312},
        {"KEY_LEFTMETA", Native(125), 347},
        {"KEY_COMPOSE (App)", Native(127), 349},
        {"KEY_102ND (K45)", Native(86), 86},
        {"KEY_HANJA (KL)", Native(123), 113},
        {"KEY_KPCOMMA (K107)", Native(121), 126},
        {"KEY_F13", Native(183), 100},
        {"KEY_POWER", Native(116), 350},
        {"KEY_VOLUMEUP", Native(115), 304},
        {"KEY_FILE (My PC)", Native(144), 363},
        {"KEY_COMPUTER (My PC)", Native(157), 363},
        {"below the offset", 7, 0},
        {"KEY_RESERVED", Native(0), 0},
        {"evdev 84, unassigned", Native(84), 0},
        {"KEY_ZENKAKUHANKAKU, no catalogue key", Native(85), 0},
        {"KEY_F14, no catalogue key", Native(184), 0},
        {"KEY_PRINT, a print command", Native(210), 0},
        {"past the table", Native(512), 0},
        {"largest native code", 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyCodeFromNativeScanCode(c.native), c.code) << c.what;
    }
}

TEST(ScanCodesTest, EveryKeyAKeyboardSendsHasANativeCode) {
    std::set<KeyCode> reached;
    // Goes well past native 520, the code the table above expects to lie beyond the translation
    // table.
    for (std::uint32_t native = 0; native < 2048; ++native) {
        const KeyCode code = KeyCodeFromNativeScanCode(native);
        if (code != kNoKey) {
            EXPECT_TRUE(IsCatalogueKey(code)) << native;
            reached.insert(code);
        }
    }
    // Key messages never leave these codes (they read as 311, 54 and 69), and the
    // system's own mouse and office codes come from no keyboard.
    const std::set<KeyCode> neverSent = {84,  310, 326, 353, 354, 366, 367, 368, 369, 370, 371,
                                         372, 373, 374, 375, 376, 377, 378, 379, 380, 381, 382};
    for (int code = 1; code < kKeyIndexCount; ++code) {
        const auto key = static_cast<KeyCode>(code);
        // Numbers without a catalogue key are passed over. A key added to the catalogue without a
        // native code fails here unless it is listed as never sent.
        if (IsCatalogueKey(key) && !neverSent.contains(key)) {
            EXPECT_TRUE(reached.contains(key)) << code << " " << KeyLabel(key);
        }
    }
}

} // namespace
} // namespace tesselix
