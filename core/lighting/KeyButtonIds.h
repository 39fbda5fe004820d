/*
 * Gives each key button of the keyboard picture a numeric control id, which the key light table
 * uses to tie a button to its place in the grid. The constants are grouped by where the keys sit,
 * while the numbers follow a different order with gaps, so an id should be taken from its name and
 * not worked out from a neighbour. The ids must stay unique, because the lookup in that table
 * stops at the first match.
 */
#pragma once

namespace tesselix::keybutton {

// Control ids of the key buttons in the main window's keyboard picture.

// Function-key row.
inline constexpr int kEsc = 1022;
inline constexpr int kF1 = 1010;
inline constexpr int kF2 = 1011;
inline constexpr int kF3 = 1012;
inline constexpr int kF4 = 1013;
inline constexpr int kF5 = 1014;
inline constexpr int kF6 = 1015;
// The function keys are not one run: F6 is 1015 and F7 is 1023, so kF1 + 6 = 1016 names no key
// here.
inline constexpr int kF7 = 1023;
inline constexpr int kF8 = 1024;
inline constexpr int kF9 = 1025;
inline constexpr int kF10 = 1026;
inline constexpr int kF11 = 1027;
inline constexpr int kF12 = 1028;
inline constexpr int kPrintScreen = 1091;
inline constexpr int kScrollLock = 1092;
inline constexpr int kPause = 1093;

// Digit row.
inline constexpr int kGrave = 1029;
inline constexpr int kDigit1 = 1030;
inline constexpr int kDigit2 = 1031;
inline constexpr int kDigit3 = 1032;
inline constexpr int kDigit4 = 1033;
inline constexpr int kDigit5 = 1034;
inline constexpr int kDigit6 = 1035;
inline constexpr int kDigit7 = 1036;
inline constexpr int kDigit8 = 1037;
inline constexpr int kDigit9 = 1038;
// Zero follows nine, as on the keyboard, so it is kDigit1 + 9 and not kDigit1 - 1.
inline constexpr int kDigit0 = 1039;
inline constexpr int kMinus = 1040;
inline constexpr int kEquals = 1041;
// Skips 1042, which belongs to kBackslash in the home row.
inline constexpr int kBackspace = 1043;
inline constexpr int kInsert = 1094;
inline constexpr int kHome = 1095;
inline constexpr int kPageUp = 1096;
inline constexpr int kNumLock = 1104;
inline constexpr int kKeypadDivide = 1105;
inline constexpr int kKeypadMultiply = 1106;
inline constexpr int kKeypadMinus = 1107;

// Upper letter row.
inline constexpr int kTab = 1056;
// The letters start below kTab, whose id 1056 follows kRightBracket.
inline constexpr int kQ = 1044;
inline constexpr int kW = 1045;
inline constexpr int kE = 1046;
inline constexpr int kR = 1047;
inline constexpr int kT = 1048;
inline constexpr int kY = 1049;
inline constexpr int kU = 1050;
inline constexpr int kI = 1051;
inline constexpr int kO = 1052;
inline constexpr int kP = 1053;
inline constexpr int kLeftBracket = 1054;
inline constexpr int kRightBracket = 1055;
inline constexpr int kDelete = 1097;
inline constexpr int kEnd = 1098;
inline constexpr int kPageDown = 1099;
// Keypad digits run by row from the top, 7 to 9, then 4 to 6, then 1 to 3, so a digit cannot
// simply be added to a base id.
inline constexpr int kKeypad7 = 1108;
inline constexpr int kKeypad8 = 1109;
inline constexpr int kKeypad9 = 1110;
inline constexpr int kKeypadPlus = 1111;

// Home row.
inline constexpr int kCapsLock = 1069;
inline constexpr int kA = 1058;
inline constexpr int kS = 1059;
inline constexpr int kD = 1060;
inline constexpr int kF = 1061;
inline constexpr int kG = 1062;
inline constexpr int kH = 1063;
inline constexpr int kJ = 1064;
inline constexpr int kK = 1065;
inline constexpr int kL = 1066;
inline constexpr int kSemicolon = 1067;
inline constexpr int kQuote = 1068;
inline constexpr int kBackslash = 1042;
inline constexpr int kEnter = 1070;
inline constexpr int kKeypad4 = 1112;
inline constexpr int kKeypad5 = 1113;
inline constexpr int kKeypad6 = 1114;

// Lower letter row; kExtra is the additional key beside left Shift.
inline constexpr int kLeftShift = 1082;
// The highest id in the list, far from the keys beside it.
inline constexpr int kExtra = 1199;
inline constexpr int kZ = 1071;
inline constexpr int kX = 1072;
inline constexpr int kC = 1073;
inline constexpr int kV = 1074;
inline constexpr int kB = 1075;
inline constexpr int kN = 1076;
inline constexpr int kM = 1077;
inline constexpr int kComma = 1078;
inline constexpr int kPeriod = 1079;
inline constexpr int kSlash = 1080;
inline constexpr int kRightShift = 1081;
// The arrows are numbered left, down, right, up from 1100, although this one sits a row above the
// others.
inline constexpr int kUp = 1103;
inline constexpr int kKeypad1 = 1115;
inline constexpr int kKeypad2 = 1116;
inline constexpr int kKeypad3 = 1117;
inline constexpr int kKeypadEnter = 1118;

// Bottom row.
inline constexpr int kLeftCtrl = 1083;
inline constexpr int kLeftWin = 1084;
inline constexpr int kLeftAlt = 1085;
inline constexpr int kSpace = 1090;
inline constexpr int kRightAlt = 1086;
inline constexpr int kRightWin = 1087;
// Has its own id but shares a grid cell with kRightWin in the key light table.
inline constexpr int kFn = 1174;
inline constexpr int kMenu = 1088;
inline constexpr int kRightCtrl = 1089;
inline constexpr int kLeft = 1100;
inline constexpr int kDown = 1101;
inline constexpr int kRight = 1102;
// Comes after the decimal key, 1119, although it stands to its left.
inline constexpr int kKeypad0 = 1120;
inline constexpr int kKeypadDecimal = 1119;

// The nine macro keys.
inline constexpr int kG1 = 1000;
inline constexpr int kG2 = 1001;
inline constexpr int kG3 = 1002;
inline constexpr int kG4 = 1003;
inline constexpr int kG5 = 1004;
// The macro keys fall into two runs, 1000 to 1004 and 1140 to 1143, so a loop from kG1 must not go
// past kG5.
inline constexpr int kG6 = 1140;
inline constexpr int kG7 = 1141;
inline constexpr int kG8 = 1142;
inline constexpr int kG9 = 1143;

} // namespace tesselix::keybutton
