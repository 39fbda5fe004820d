/*
 * Turns a skin's INI file into rectangles, picture paths and the link text of one window. Load
 * parses the file once, and each later query is a lookup in that parsed copy. Rectangle queries go
 * through RectIn, which cuts the value and hands it to ParseSkinRect; picture names go through
 * ScreenPicture, which joins them to the skin folder. The free functions at the end build numbered
 * key names to pass to those queries.
 */
#include "core/text/SkinLayout.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

namespace tesselix {

namespace {

constexpr std::string_view kScreenSection = "SCREEN";
constexpr std::string_view kControlSection = "BUTTONINFO";
constexpr std::string_view kFaceSection = "BUTTONINFO2";

// The blanks that "%d" skips, as isspace() knows them in the C locale.
bool IsScanBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" conversion at the front of `text`; the text loses what was read.
bool ScanInt(std::string_view& text, int& value) {
    std::size_t at = 0;
    while (at < text.size() && IsScanBlank(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t firstDigit = at;
    long long magnitude = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Stops growing at 2147483648, one past INT_MAX, so a long run of digits cannot overflow
        // while INT_MIN stays reachable. "99999999999" ends as 2147483647 after the clamp, and
        // "-99999999999" as -2147483648.
        magnitude = std::min<long long>(magnitude * 10 + (text[at] - '0'), 1LL + INT_MAX);
        ++at;
    }
    // Blanks or a sign without a digit are no number. Neither `text` nor `value` has been changed
    // yet, so the caller's field keeps its default.
    if (at == firstDigit) {
        return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    value = static_cast<int>(std::clamp<long long>(signedValue, INT_MIN, INT_MAX));
    text.remove_prefix(at);
    return true;
}

} // namespace

// Blanks are skipped before a number but not before a comma: "10, 20 ,30,40" reads 10 and 20, then
// meets " ,30,40" and stops, giving 10,20,1,1.
SkinRect ParseSkinRect(std::string_view text) {
    SkinRect rect = kMissingSkinRect;
    const std::array<int*, 4> fields{&rect.x, &rect.y, &rect.width, &rect.height};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            if (!text.starts_with(',')) {
                break;
            }
            text.remove_prefix(1);
        }
        if (!ScanInt(text, *fields[i])) {
            break;
        }
    }
    return rect;
}

CSkinLayout CSkinLayout::Load(const SkinFile& skin) {
    return CSkinLayout(CIniFile::Load(skin.ini, kMaxSkinFileBytes), skin.folder);
}

// The name is UTF-8; passing it as char8_t makes the path decode it as such instead of in the
// platform's narrow encoding.
std::filesystem::path CSkinLayout::ScreenPicture(std::string_view name) const {
    return folder_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::filesystem::path CSkinLayout::BackgroundPath() const {
    return ScreenPicture(ini_.GetString(kScreenSection, "Main", "", kScreenBufferLength));
}

// "Main" stands in only when the "Mask" key is absent.
std::filesystem::path CSkinLayout::MaskPath() const {
    const std::string background = ini_.GetString(kScreenSection, "Main", "", kScreenBufferLength);
    return ScreenPicture(ini_.GetString(kScreenSection, "Mask", background, kScreenBufferLength));
}

std::string CSkinLayout::Link(std::string_view defaultLink) const {
    return ini_.GetString(kScreenSection, "Link", defaultLink, kLinkBufferLength);
}

// The cut comes before parsing, so digits after character 259 are not read.
SkinRect CSkinLayout::RectIn(std::string_view section, std::string_view key) const {
    const auto value = ini_.Find(section, key);
    if (!value) {
        return kMissingSkinRect;
    }
    return ParseSkinRect(CutToCharacters(*value, kRectBufferLength - 1));
}

SkinRect CSkinLayout::ControlRect(std::string_view key) const {
    return RectIn(kControlSection, key);
}

SkinRect CSkinLayout::FaceRect(std::string_view key) const {
    return RectIn(kFaceSection, key);
}

// Three is the least number of digits, not the most: 31 gives "KEY_01F", 4096 gives "KEY_1000".
std::string KeyButtonSkinKey(int keyIndex) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "KEY_%03X", static_cast<unsigned>(keyIndex));
    return text.data();
}

std::string GButtonSkinKey(int number) {
    return "FUNC_G" + std::to_string(number);
}

std::string ArrowFaceSkinKey(std::string_view arrow, int number) {
    return std::string(arrow) + std::to_string(number);
}

} // namespace tesselix
