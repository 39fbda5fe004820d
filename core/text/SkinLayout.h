#pragma once

#include "core/base/AppPaths.h"
#include "core/text/IniFile.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tesselix {

// A control's rectangle in the client area of its window, as a skin file gives it.
struct SkinRect {
    int x = 1;
    int y = 1;
    int width = 1;
    int height = 1;

    bool operator==(const SkinRect&) const = default;
};

// What a missing rectangle key reads as: a 1 x 1 control at (1, 1). Image buttons placed
// there disable themselves.
inline constexpr SkinRect kMissingSkinRect{1, 1, 1, 1};

// Reads "left,top,width,height" the way "%d,%d,%d,%d" does: blanks before a number are
// skipped, each number may carry a sign, a comma must follow a number directly, and
// reading stops at the first field that does not match. A field that was not read keeps
// the missing-key value 1, so "5,6" reads as 5,6,1,1 and a value without any number
// reads like a missing key. Numbers beyond the range of int saturate at its ends.
SkinRect ParseSkinRect(std::string_view text);

// The layout file of one skinned window together with the folder of its pictures.
//
//   [SCREEN]     Main = background picture, Mask = mask picture (default: Main),
//                Link = web address of the link button (main window only)
//   [BUTTONINFO] one "left,top,width,height" rectangle per control
//   [BUTTONINFO2] alternative face positions (main window only; left and top are used)
class CSkinLayout {
public:
    // Control rectangles are read through a buffer of this many characters, "SCREEN"
    // values through the longer one; one character of each ends the text.
    static constexpr std::size_t kRectBufferLength = 260;
    static constexpr std::size_t kScreenBufferLength = 2047;
    static constexpr std::size_t kLinkBufferLength = 260;

    CSkinLayout() = default;
    CSkinLayout(CIniFile ini, std::filesystem::path folder)
        : ini_(std::move(ini)), folder_(std::move(folder)) {}

    // A missing or unreadable skin file reads as an empty one.
    static CSkinLayout Load(const SkinFile& skin);

    // Picture paths: the file names of "SCREEN" joined to the skin folder.
    std::filesystem::path BackgroundPath() const;
    std::filesystem::path MaskPath() const;
    // "SCREEN"/"Link", or `defaultLink` when the skin names none.
    std::string Link(std::string_view defaultLink) const;

    // "BUTTONINFO" rectangle of a control; kMissingSkinRect when the key is missing.
    SkinRect ControlRect(std::string_view key) const;
    // "BUTTONINFO2" face position, read like a control rectangle.
    SkinRect FaceRect(std::string_view key) const;

    const CIniFile& Ini() const { return ini_; }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path ScreenPicture(std::string_view name) const;
    SkinRect RectIn(std::string_view section, std::string_view key) const;

    CIniFile ini_;
    std::filesystem::path folder_;
};

// Key names that are formed from numbers.
std::string KeyButtonSkinKey(int keyIndex);                       // "KEY_%03X"
std::string GButtonSkinKey(int number);                           // "FUNC_G%d", 1 to 9
std::string ArrowFaceSkinKey(std::string_view arrow, int number); // "%s%d"

} // namespace tesselix
