/*
 * Holds the fixed table that places each key button in the grid of key lights, and answers
 * questions about a button by its control id. The lookups all go through FindKeyButton, a linear
 * search over the table, so a button is described in one place only. The table is constant and
 * shared, which lets callers keep the spans and pointers they are given.
 */
#include "core/lighting/KeySlots.h"

#include "core/lighting/KeyButtonIds.h"

#include <algorithm>
#include <array>

namespace tesselix {

namespace {

using namespace keybutton;
// Short name for the ordinary kind, used by the rows below. Rows run from 0 to 5 and columns from
// 0 to 20, with gaps where no light is listed, such as column 1 of row 0. A cell does not identify
// one button: kRightWin and kFn share row 5, column 11, and the nine G keys share row 5, column
// 20. The kind tells such buttons apart.
constexpr auto kGrid = KeyButtonKind::Grid;

// Row, column and button of every key light.
constexpr std::array<KeySlotRow, kKeySlotButtonCount> kKeySlotGrid{{
    // Row 0
    {0, 0, kEsc, kGrid},
    {0, 2, kF1, kGrid},
    {0, 3, kF2, kGrid},
    {0, 4, kF3, kGrid},
    {0, 5, kF4, kGrid},
    {0, 6, kF5, kGrid},
    {0, 7, kF6, kGrid},
    {0, 8, kF7, kGrid},
    {0, 9, kF8, kGrid},
    {0, 10, kF9, kGrid},
    {0, 11, kF10, kGrid},
    {0, 12, kF11, kGrid},
    {0, 13, kF12, kGrid},
    {0, 14, kPrintScreen, kGrid},
    {0, 15, kScrollLock, kGrid},
    {0, 16, kPause, kGrid},
    // Row 1
    {1, 0, kGrave, kGrid},
    {1, 1, kDigit1, kGrid},
    {1, 2, kDigit2, kGrid},
    {1, 3, kDigit3, kGrid},
    {1, 4, kDigit4, kGrid},
    {1, 5, kDigit5, kGrid},
    {1, 6, kDigit6, kGrid},
    {1, 7, kDigit7, kGrid},
    {1, 8, kDigit8, kGrid},
    {1, 9, kDigit9, kGrid},
    {1, 10, kDigit0, kGrid},
    {1, 11, kMinus, kGrid},
    {1, 12, kEquals, kGrid},
    {1, 13, kBackspace, kGrid},
    {1, 14, kInsert, kGrid},
    {1, 15, kHome, kGrid},
    {1, 16, kPageUp, kGrid},
    {1, 17, kNumLock, kGrid},
    {1, 18, kKeypadDivide, kGrid},
    {1, 19, kKeypadMultiply, kGrid},
    {1, 20, kKeypadMinus, kGrid},
    // Row 2
    {2, 0, kTab, kGrid},
    {2, 1, kQ, kGrid},
    {2, 2, kW, kGrid},
    {2, 3, kE, kGrid},
    {2, 4, kR, kGrid},
    {2, 5, kT, kGrid},
    {2, 6, kY, kGrid},
    {2, 7, kU, kGrid},
    {2, 8, kI, kGrid},
    {2, 9, kO, kGrid},
    {2, 10, kP, kGrid},
    {2, 11, kLeftBracket, kGrid},
    {2, 12, kRightBracket, kGrid},
    {2, 14, kDelete, kGrid},
    {2, 15, kEnd, kGrid},
    {2, 16, kPageDown, kGrid},
    {2, 17, kKeypad7, kGrid},
    {2, 18, kKeypad8, kGrid},
    {2, 19, kKeypad9, kGrid},
    {2, 20, kKeypadPlus, kGrid},
    // Row 3
    {3, 0, kCapsLock, kGrid},
    {3, 1, kA, kGrid},
    {3, 2, kS, kGrid},
    {3, 3, kD, kGrid},
    {3, 4, kF, kGrid},
    {3, 5, kG, kGrid},
    {3, 6, kH, kGrid},
    {3, 7, kJ, kGrid},
    {3, 8, kK, kGrid},
    {3, 9, kL, kGrid},
    {3, 10, kSemicolon, kGrid},
    {3, 11, kQuote, kGrid},
    {3, 12, kBackslash, kGrid},
    {3, 13, kEnter, kGrid},
    {3, 17, kKeypad4, kGrid},
    {3, 18, kKeypad5, kGrid},
    {3, 19, kKeypad6, kGrid},
    // Row 4
    {4, 0, kLeftShift, kGrid},
    {4, 1, kExtra, kGrid},
    {4, 2, kZ, kGrid},
    {4, 3, kX, kGrid},
    {4, 4, kC, kGrid},
    {4, 5, kV, kGrid},
    {4, 6, kB, kGrid},
    {4, 7, kN, kGrid},
    {4, 8, kM, kGrid},
    {4, 9, kComma, kGrid},
    {4, 10, kPeriod, kGrid},
    {4, 11, kSlash, kGrid},
    {4, 13, kRightShift, kGrid},
    {4, 15, kUp, kGrid},
    {4, 17, kKeypad1, kGrid},
    {4, 18, kKeypad2, kGrid},
    {4, 19, kKeypad3, kGrid},
    {4, 20, kKeypadEnter, kGrid},
    // Row 5
    {5, 0, kLeftCtrl, kGrid},
    {5, 1, kLeftWin, kGrid},
    {5, 2, kLeftAlt, kGrid},
    {5, 6, kSpace, kGrid},
    {5, 10, kRightAlt, kGrid},
    {5, 11, kRightWin, kGrid},
    {5, 11, kFn, KeyButtonKind::Fn},
    {5, 12, kMenu, kGrid},
    {5, 13, kRightCtrl, kGrid},
    {5, 14, kLeft, kGrid},
    {5, 15, kDown, kGrid},
    {5, 16, kRight, kGrid},
    {5, 18, kKeypad0, kGrid},
    {5, 19, kKeypadDecimal, kGrid},
    {5, 20, kG1, KeyButtonKind::GKey},
    {5, 20, kG2, KeyButtonKind::GKey},
    {5, 20, kG3, KeyButtonKind::GKey},
    {5, 20, kG4, KeyButtonKind::GKey},
    {5, 20, kG5, KeyButtonKind::GKey},
    {5, 20, kG6, KeyButtonKind::GKey},
    {5, 20, kG7, KeyButtonKind::GKey},
    {5, 20, kG8, KeyButtonKind::GKey},
    {5, 20, kG9, KeyButtonKind::GKey},
}};

} // namespace

// The rows come in table order, by row and then column, with buttons that share a cell next to
// each other.
std::span<const KeySlotRow> KeySlotGrid() {
    return kKeySlotGrid;
}

const KeySlotRow* FindKeyButton(int controlId) {
    // The first match wins, so a control id may appear in one row only.
    const auto found =
        std::find_if(kKeySlotGrid.begin(), kKeySlotGrid.end(),
                     [&](const KeySlotRow& row) { return row.controlId == controlId; });
    // The pointer refers into the constant table and stays valid for the whole run; an unknown id
    // gives null, which callers have to check.
    return found == kKeySlotGrid.end() ? nullptr : &*found;
}

int KeySlotOf(int controlId) {
    const KeySlotRow* row = FindKeyButton(controlId);
    // An id without a row, such as 1016, gives -1. KeyColorTable treats that as out of range: it
    // reads as black and painting it is ignored.
    return row == nullptr ? -1 : row->Slot();
}

bool IsPaintableKeyButton(int controlId) {
    const KeySlotRow* row = FindKeyButton(controlId);
    // Only the G keys are excluded among known buttons, so kFn can be painted. A G key still gets
    // a slot from KeySlotOf, which means that having a slot is not enough to tell whether a button
    // can be painted.
    return row != nullptr && row->kind != KeyButtonKind::GKey;
}

} // namespace tesselix
