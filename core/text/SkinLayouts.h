#pragma once

#include <array>
#include <string_view>

namespace tesselix {

// Which control of which skinned window takes its rectangle from which "BUTTONINFO" key,
// and which state pictures its faces are cut from. The layout files in the skin folder
// have to provide every key listed here.

// A control that only takes its rectangle from the skin.
struct SkinPlacedControl {
    std::string_view key;
    int controlId;
};

// The main window's state pictures, by the letter the layout table gives them:
// N main_normal, H main_over, P main_down, D main_disable.
enum class MainPicture { N, H, P, D };

// Faces in the order normal, hover, pressed, disabled, marked.
using MainFaces = std::array<MainPicture, 5>;

struct SkinImageButton {
    std::string_view key;
    int controlId;
    MainFaces faces;
};

inline constexpr std::string_view kMainNormalPicture = "main_normal.jpg";
inline constexpr std::string_view kMainOverPicture = "main_over.jpg";
inline constexpr std::string_view kMainDownPicture = "main_down.jpg";
inline constexpr std::string_view kMainDisablePicture = "main_disable.jpg";
inline constexpr std::string_view kMainArrowPicture = "Arrow.jpg";
inline constexpr std::string_view kMainColor0Picture = "main_color0.jpg";
inline constexpr std::string_view kMainColor1Picture = "main_color1.jpg";

namespace main_faces {
using enum MainPicture;
inline constexpr MainFaces kCommand{N, H, P, N, N};
inline constexpr MainFaces kLink{N, H, D, N, N};
inline constexpr MainFaces kApply{N, H, P, D, N};
inline constexpr MainFaces kIndicator{N, N, N, N, H};
inline constexpr MainFaces kFlipIndicator{N, N, N, N, D};
inline constexpr MainFaces kToggle{N, H, P, N, D};
inline constexpr MainFaces kStatic{N, N, N, N, N};
} // namespace main_faces

// The G-key buttons ("FUNC_G1" to "FUNC_G9") and the 105 key buttons ("KEY_%03X" of the
// key index) all use these faces.
inline constexpr MainFaces kMainKeyButtonFaces = main_faces::kToggle;
inline constexpr std::array<int, 9> kMainGButtonIds{1000, 1001, 1002, 1003, 1004,
                                                    1140, 1141, 1142, 1143};

inline constexpr SkinImageButton kMainImageButtons[] = {
    {"ZOVRIA_LINK", 1121, main_faces::kLink},      {"FUNC_PROFILES", 1005, main_faces::kCommand},
    {"FUNC_MACRO", 1007, main_faces::kCommand},    {"CONTROL_OK", 1, main_faces::kCommand},
    {"CONTROL_CANCEL", 2, main_faces::kCommand},   {"CONTROL_HELP", 1122, main_faces::kCommand},
    {"CONTROL_CLOSE", 1124, main_faces::kCommand}, {"CONTROL_MINIMIZE", 1123, main_faces::kCommand},
    {"CONTROL_MENU", 1139, main_faces::kCommand},  {"CONTROL2_APPLY", 1006, main_faces::kApply},
    {"LOCK_CAPS", 1125, main_faces::kIndicator},   {"LOCK_NUM", 1126, main_faces::kIndicator},
    {"LOCK_SCROLL", 1127, main_faces::kIndicator}, {"LOCK_AB", 1128, main_faces::kIndicator},
    {"FLIP_0", 1129, main_faces::kFlipIndicator},  {"FLIP_1", 1130, main_faces::kToggle},
    {"FLIP_2", 1131, main_faces::kToggle},         {"FUNC_PROFILE1", 1135, main_faces::kToggle},
    {"FUNC_PROFILE2", 1136, main_faces::kToggle},  {"FUNC_PROFILE3", 1137, main_faces::kToggle},
    {"FUNC_DEFAULT", 1138, main_faces::kToggle},   {"FUNC_SWITCH", 1144, main_faces::kToggle},
    {"FUNC_REPORT1", 1147, main_faces::kToggle},   {"FUNC_REPORT2", 1168, main_faces::kToggle},
    {"FUNC_REPORT3", 1169, main_faces::kToggle},   {"FUNC_REPORT4", 1170, main_faces::kToggle},
    {"KEY_FN", 1174, main_faces::kToggle},         {"ZOVRIA_VER", 1134, main_faces::kStatic},
};

inline constexpr SkinPlacedControl kMainPlacedControls[] = {
    {"CONTROL_UsbStatic", 1204},
    {"CONTROL_RGBStatic", 1207},
    {"CONTROL_LightOffStatic", 1211},
    {"CONTROL_DengStatic", 1171},
    {"CONTROL_DengStaPic", 1167},
    {"CONTROL_XGcombox", 1146},
    {"CONTROL_JDTStatic", 1177},
    {"CONTROL_LightStatic", 1172},
    {"CONTROL_LightSlider", 1178},
    {"CONTROL_SpeedStatic", 1166},
    {"CONTROL_SpeedSlider", 1179},
    {"CONTROL_BLFXStatic", 1148},
    {"CONTROL_BLFXLStaPic", 1149},
    {"CONTROL_BLFXRStaPic", 1150},
    {"CONTROL_FYYSStatic", 1151},
    {"CONTROL_FYYSButton", 1152},
    {"CONTROL_FYSJSStaPic", 1175},
    {"CONTROL_FYSJSStatic", 1176},
    {"CONTROL_FYCFStatic", 1182},
    {"CONTROL_FYdjcfStatic", 1181},
    {"CONTROL_FYggcfStatc", 1184},
    {"CONTROL_FYdjcfStaPic", 1183},
    {"CONTROL_FYggcfStaPic", 1180},
    {"CONTROL_HONGPIC", 1194},
    {"CONTROL_HUANGPIC", 1195},
    {"CONTROL_LVPIC", 1196},
    {"CONTROL_LANPIC", 1197},
    {"CONTROL_HXysStatic", 1154},
    {"CONTROL_HXysButton", 1155},
    {"CONTROL_HXsjsStatic", 1173},
    {"CONTROL_HXsjsStaPic", 1156},
    {"CONTROL_JTysStatic", 1157},
    {"CONTROL_JTysButton", 1158},
    {"CONTROL_USERysStatic", 1159},
    {"CONTROL_USERysButton", 1160},
    {"CONTROL_USERjsStatic", 1161},
    {"CONTROL_USERjsButton", 1162},
    {"CONTROL_USERgjStatic", 1163},
    {"CONTROL_USERgjStaPic1", 1164},
    {"CONTROL_USERgjStaPic2", 1165},
    {"CONTROL_Color1", 1211},
    {"CONTROL_Color2", 1212},
    {"CONTROL_Color3", 1213},
    {"CONTROL_Color4", 1214},
    {"CONTROL_Color5", 1215},
    {"CONTROL_Color6", 1216},
    {"CONTROL_Color7", 1217},
    {"CONTROL_Color8", 1218},
    {"CONTROL_Network", 1219},
    {"CONTROL_Facebook", 1220},
    {"CONTROL_twitter", 1221},
    {"CONTROL_TSysStatic", 1186},
    {"CONTROL_TSysButton", 1187},
    {"CONTROL_TSsjsStatic", 1189},
    {"CONTROL_TSsjsStaPic", 1188},
    {"CONTROL_CDysStatic", 1190},
    {"CONTROL_CDysButton", 1191},
    {"CONTROL_CDsjsStatic", 1193},
    {"CONTROL_CDsjsStaPic", 1192},
    {"CONTROL_umCombo", 1198},
    {"COLOR_R", 1208},
    {"COLOR_G", 1209},
    {"COLOR_B", 1210},
    {"COLOR_HEX", 1212},
};

// Where the direction label and its two buttons go for the effects that move them.
inline constexpr SkinPlacedControl kMainDirectionAlternatives[] = {
    {"CONTROL_BLFXStatic2", 1148}, {"CONTROL_BLFXLStaPic2", 1149}, {"CONTROL_BLFXRStaPic2", 1150},
    {"CONTROL_BLFXStatic3", 1148}, {"CONTROL_BLFXLStaPic3", 1149}, {"CONTROL_BLFXRStaPic3", 1150},
};

// The two arrow hints beside the flip buttons: rectangle keys, and the "BUTTONINFO2"
// key stems of their face positions in "Arrow.jpg" (with 1 or 2 appended).
inline constexpr SkinPlacedControl kMainArrowHints[] = {
    {"LEFT_ARROW", 1132},
    {"RIGHT_ARROW", 1133},
};
inline constexpr std::string_view kMainArrowFaceStems[] = {
    "UP_ARROW_LEFT",
    "DOWN_ARROW_LEFT",
    "UP_ARROW_RIGHT",
    "DOWN_ARROW_RIGHT",
};

// The composite assignment dialog. Its image buttons cut their faces from the picture set
// of the page that shows: every picture shows the whole dialog with that page open, the
// disabled picture with every control in its disabled look.
struct SkinPictureSet {
    std::string_view normal;
    std::string_view over;
    std::string_view down;
    std::string_view disable;
};

inline constexpr SkinPictureSet kCompositeKeyPictures{"key_normal.jpg", "key_over.jpg",
                                                      "key_down.jpg", "key_disable.jpg"};
inline constexpr SkinPictureSet kCompositeMacroPictures{"macro_normal.jpg", "macro_over.jpg",
                                                        "macro_down.jpg", "macro_disable.jpg"};
// The macro page when the dialog is the macro editor alone (the other pages disabled).
inline constexpr SkinPictureSet kCompositeMacroEditorPictures{
    "macro2_normal.jpg", "macro2_over.jpg", "macro2_down.jpg", "macro2_disable.jpg"};
inline constexpr SkinPictureSet kCompositeMediaPictures{"media_normal.jpg", "media_over.jpg",
                                                        "media_down.jpg", "media_disable.jpg"};
inline constexpr SkinPictureSet kCompositeFunctionPictures{
    "function_normal.jpg", "function_over.jpg", "function_down.jpg", "function_disable.jpg"};

inline constexpr SkinPlacedControl kCompositeControls[] = {
    {"PAGE_SINGLE_KEY", 1028},
    {"PAGE_MACRO", 1029},
    {"PAGE_MEDIA", 1030},
    {"PAGE_FUNCTION", 1031},
    {"FUNC_CLEAR", 1032},
    {"CONTROL_BACKDROP", 1033},
    {"CONTROL_TITLE", 1131},
    {"FUNC_OSK", 1132},
    {"CONTROL_KEY_EDIT", 1127},
    {"CONTROL_KB_CHECK", 1185},
    {"CONTROL_MOU_CHECK", 1186},
    {"CONTROL_KB_STATIC", 1134},
    {"CONTROL_MOU_STATIC", 1135},
    {"CONTROL_DISABLED_CHECK", 1188},
    {"CONTROL_DISABLED_STATIC", 1136},
    {"CONTROL_MOUSE_LIST", 1187},
    {"CONTROL_MEDIA_LIST", 1128},
    {"CONTROL_FUNCTION_LIST", 1129},
    {"CONTROL_TIP_STATIC", 1199},
    {"CONTROL_SINGLE_STATIC", 1201},
    {"CONTROL_MEDIA_STATIC", 1202},
    {"CONTROL_FUNCTION_STATIC", 1203},
    {"CONTROL_OK", 1},
    {"CONTROL_CANCEL", 2},
    {"CONTROL2_APPLY", 1015},
    // The macro page.
    {"FUNC_MACRO_LIST", 1126},
    {"MARCO_NAME_SETTING", 1200},
    {"FUNC_MACRO_ADD", 1017},
    {"FUNC_MACRO_DELETE", 1018},
    {"FUNC_MACRO_CYCLES", 1125},
    {"FUNC_MACRO_CYCLES_PROMPT", 1130},
    {"FUNC_MACRO_LIST2", 1019},
    {"FUNC_MACRO_RECORD", 1020},
    {"FUNC_MACRO_DELETE2", 1021},
    {"FUNC_MACRO_CLEAR", 1022},
    {"FUNC_MACRO_UP_TOP", 1023},
    {"FUNC_MACRO_UP", 1024},
    {"FUNC_MACRO_DOWN", 1025},
    {"FUNC_MACRO_DOWN_BOTTOM", 1026},
    {"FUNC_MACRO_RECORD_DELAY", 1027},
    {"FUNC_MACRO_RECORD_DELAY2", 1133},
    {"FUNC_MACRO_MEMORY", 1210},
};

// The profile manager; its buttons cut their faces from these pictures, the pressed one
// also serving as the disabled face.
inline constexpr SkinPictureSet kProfilePictures{"Profile_normal.jpg", "Profile_over.jpg",
                                                 "Profile_down.jpg", "Profile_down.jpg"};

inline constexpr SkinPlacedControl kProfileControls[] = {
    {"CONTROL_OK", 1},     {"CONTROL_CANCEL", 2},    {"FUNC_ADD", 1010},     {"FUNC_LOAD", 1008},
    {"FUNC_DELETE", 1011}, {"CONTROL2_APPLY", 1012}, {"PROGRAM_LIST", 1007},
};

} // namespace tesselix
