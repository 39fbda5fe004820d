#pragma once

namespace tesselix::lightingcontrol {

// Control ids of the lighting controls of the main window.

inline constexpr int kEffectList = 1146;
inline constexpr int kBrightnessLabel = 1172;
inline constexpr int kBrightnessSlider = 1178;
inline constexpr int kSpeedLabel = 1166;
inline constexpr int kSpeedSlider = 1179;

inline constexpr int kDirectionLabel = 1148;
inline constexpr int kFirstDirectionButton = 1149;  // left, up or spread: direction 255
inline constexpr int kSecondDirectionButton = 1150; // right, down or gather: direction 0

// Two colour groups edit the same single colour and multi-colour flag: the first is
// shown for effects 6 and 16, the second for the other effects with a colour.
inline constexpr int kColourLabel1 = 1151;
inline constexpr int kColourButton1 = 1152;
inline constexpr int kMultiColourToggle1 = 1175;
inline constexpr int kMultiColourLabel1 = 1176;
inline constexpr int kColourLabel2 = 1154;
inline constexpr int kColourButton2 = 1155;
inline constexpr int kMultiColourToggle2 = 1156;
inline constexpr int kMultiColourLabel2 = 1173;

// Colour choice of effect 17: red, yellow, green, blue.
inline constexpr int kChoiceRed = 1194;
inline constexpr int kChoiceYellow = 1195;
inline constexpr int kChoiceGreen = 1196;
inline constexpr int kChoiceBlue = 1197;

// User lighting (effect 20).
inline constexpr int kPaintColourLabel = 1159;
inline constexpr int kPaintColourButton = 1160;
inline constexpr int kBaseColourLabel = 1161;
inline constexpr int kBaseColourButton = 1162;
inline constexpr int kToolLabel = 1163;
inline constexpr int kColourPen = 1164; // tool 0
inline constexpr int kBasePen = 1165;   // tool 1
inline constexpr int kUserModeList = 1198;

// Lighting view on/off.
inline constexpr int kLamp = 1167;
inline constexpr int kLampLabel = 1171;
// What the lighting switch does, shown in the panel while it is off.
inline constexpr int kLightingOffHint = 1211;

// Report rate 0 to 3.
inline constexpr int kReportRate1 = 1147;
inline constexpr int kReportRate2 = 1168;
inline constexpr int kReportRate3 = 1169;
inline constexpr int kReportRate4 = 1170;
inline constexpr int kReportRateLabel = 1204;

// Number boxes for red, green and blue.
inline constexpr int kRedBox = 1208;
inline constexpr int kGreenBox = 1209;
inline constexpr int kBlueBox = 1210;
// The paint colour as "#RRGGBB".
inline constexpr int kHexBox = 1212;

} // namespace tesselix::lightingcontrol
