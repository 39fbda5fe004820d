#include "core/lighting/UserLightingFile.h"

#include "core/base/FileIo.h"
#include "core/base/Unicode.h"
#include "core/device/DeviceCommands.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

namespace tesselix {

namespace {

constexpr std::string_view kPresentModeSection = "PRESENTMODE";
constexpr std::string_view kPresentModeKey = "mode";
constexpr std::string_view kModeNameSection = "MODENAME";
constexpr std::string_view kToolKey = "tool";
constexpr std::string_view kBaseColourKey = "jcolor";
constexpr std::string_view kPaintColourKey = "color";
constexpr std::string_view kLightingViewSection = "KEYCOLOR";
constexpr std::string_view kLightingViewOn = "1";
constexpr std::string_view kDefaultModeName = "0";

// A mode's name as one line of text that every reader takes: control characters (which the
// name field cannot take, but a file written elsewhere can hold) become spaces, a malformed
// UTF-8 sequence becomes U+FFFD, spaces at the ends go, and an empty name is the default.
std::string OneLineModeName(std::string_view name) {
    std::string line = Utf16ToUtf8(Utf8ToUtf16(name));
    std::replace_if(
        line.begin(), line.end(),
        [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7F;
        },
        ' ');
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string(kDefaultModeName);
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

std::string ModeSection(int mode) {
    return "Mode" + std::to_string(mode);
}

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
}

// One decimal number with an optional sign, saturated far outside any byte's range.
std::optional<long long> TakeNumber(std::string_view& text) {
    // Blanks are skipped before the sign but not after it, so " -5" is a number and "- 5" is not.
    SkipBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    // An empty field ends here too: "10,,30" has no second number, so the whole value counts as
    // missing.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    long long number = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // The cap is applied at each digit, so the product never exceeds ten times the cap and a
        // digit string of any length cannot overflow.
        number = std::min(number * 10 + (text.front() - '0'), 1'000'000'000'000LL);
        text.remove_prefix(1);
    }
    // Without this, the comma check in ParseNumbers would fail on "10 , 20".
    SkipBlanks(text);
    return negative ? -number : number;
}

// `N` comma-separated numbers; nothing when any of them is missing. Text after the last
// number is ignored.
template <std::size_t N>
std::optional<std::array<long long, N>> ParseNumbers(std::string_view text) {
    std::array<long long, N> numbers{};
    for (std::size_t i = 0; i < N; ++i) {
        // The separator is required only between numbers: "1,2,3,1" read with N = 3 gives 1, 2, 3,
        // while "1;2,3" stops at the semicolon and gives nothing.
        if (i > 0) {
            if (text.empty() || text.front() != ',') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        const auto number = TakeNumber(text);
        if (!number) {
            return std::nullopt;
        }
        numbers[i] = *number;
    }
    return numbers;
}

std::uint8_t ToByte(long long number) {
    // Clamping must come before the narrowing cast: 300 becomes 255 instead of wrapping to 44, and
    // -5 becomes 0.
    return static_cast<std::uint8_t>(std::clamp(number, 0LL, 255LL));
}

Colour ColourOf(long long red, long long green, long long blue) {
    return {ToByte(red), ToByte(green), ToByte(blue)};
}

std::string ColourText(Colour colour) {
    return std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
           std::to_string(colour.blue);
}

Colour ReadColour(const CIniFile& ini, std::string_view section, std::string_view key) {
    const auto value = ini.Find(section, key);
    const auto numbers = value ? ParseNumbers<3>(*value) : std::nullopt;
    // There is no partial result: "10,20" gives black, just like a missing key.
    return numbers ? ColourOf((*numbers)[0], (*numbers)[1], (*numbers)[2]) : kBlack;
}

bool CopyTemplateTo(const UserLightingPaths& paths, int profile) {
    const std::string bytes =
        ReadWholeFile(paths.TemplateFile(), kMaxUserLightingFileBytes).value_or(std::string());
    return WriteFileAtomically(paths.ProfileFile(profile), bytes);
}

std::filesystem::path WithSuffix(std::filesystem::path path, const std::string& suffix) {
    // Appends to the file name without a separator, which the / operator would add: a prefix
    // ending in "UserDengColor_" becomes "UserDengColor_3.userd".
    path += suffix;
    return path;
}

} // namespace

std::filesystem::path UserLightingPaths::ProfileFile(int profile) const {
    return userFolder / ("UserDengColor_" + std::to_string(profile) + ".userd");
}

std::filesystem::path UserLightingPaths::TemplateFile() const {
    return WithSuffix(templatePrefix, "3.userd");
}

std::filesystem::path UserLightingPaths::SettingsFile() const {
    return userFolder / "wskb.ini";
}

UserLightingFile UserLightingFile::Parse(std::string_view text) {
    UserLightingFile file;
    file.ini_ = CIniFile::Parse(text);
    return file;
}

UserLightingFile UserLightingFile::Load(const std::filesystem::path& path) {
    UserLightingFile file;
    file.ini_ = CIniFile::Load(path, kMaxUserLightingFileBytes);
    return file;
}

int UserLightingFile::PresentMode() const {
    const int mode = ini_.GetInt(kPresentModeSection, kPresentModeKey, 0);
    // Callers can use the result as an index into arrays of kUserModeCount entries; a stored 12
    // gives 0.
    return mode >= 0 && mode < kUserModeCount ? mode : 0;
}

std::string UserLightingFile::ModeName(int mode) const {
    return OneLineModeName(
        ini_.GetString(kModeNameSection, std::to_string(mode), kDefaultModeName));
}

UserModeSettings UserLightingFile::Mode(int mode) const {
    const std::string section = ModeSection(mode);
    UserModeSettings settings;
    settings.tool = ini_.GetInt(section, kToolKey, kColourPenTool) == kBasePenTool ? kBasePenTool
                                                                                   : kColourPenTool;
    settings.baseColour = ReadColour(ini_, section, kBaseColourKey);
    settings.paintColour = ReadColour(ini_, section, kPaintColourKey);
    return settings;
}

KeyColourEntry UserLightingFile::Key(int mode, int slot) const {
    const auto value = ini_.Find(ModeSection(mode), std::to_string(slot));
    const auto numbers = value ? ParseNumbers<4>(*value) : std::nullopt;
    // All four numbers are needed. An entry "10,20,30" without its flag loses its colour as well
    // and reads as the defaults of KeyColourEntry.
    if (!numbers) {
        return {};
    }
    // The flag is tested as read, before any clamping, so 2 or -1 also means that the key follows
    // the base colour. WriteKey itself stores only 0 or 1.
    return {ColourOf((*numbers)[0], (*numbers)[1], (*numbers)[2]), (*numbers)[3] != 0};
}

bool UserLightingFile::WritePresentMode(const std::filesystem::path& path, int mode) {
    // The mode is stored unchecked; one outside 0 to 9 would come back from PresentMode as 0.
    return CIniFile::WriteInt(path, kPresentModeSection, kPresentModeKey, mode);
}

bool UserLightingFile::WriteModeName(const std::filesystem::path& path, int mode,
                                     std::string_view name) {
    return CIniFile::WriteString(path, kModeNameSection, std::to_string(mode),
                                 OneLineModeName(name));
}

bool UserLightingFile::WriteMode(const std::filesystem::path& path, int mode,
                                 const UserModeSettings& settings) {
    return WriteModeAndKeys(path, mode, settings, {});
}

bool UserLightingFile::WriteKey(const std::filesystem::path& path, int mode, int slot,
                                const KeyColourEntry& entry) {
    const SlotEntry key{slot, entry};
    return WriteModeAndKeys(path, mode, std::nullopt, {&key, 1});
}

bool UserLightingFile::WriteModeAndKeys(const std::filesystem::path& path, int mode,
                                        const std::optional<UserModeSettings>& settings,
                                        std::span<const SlotEntry> keys) {
    const std::string section = ModeSection(mode);
    // The texts the write's views point into; a deque keeps them in place as it grows.
    std::deque<std::string> texts;
    std::vector<CIniFile::Value> values;
    values.reserve(3 + keys.size());
    const auto add = [&](std::string_view key, std::string value) {
        values.push_back({section, key, texts.emplace_back(std::move(value))});
    };
    if (settings) {
        add(kToolKey, std::to_string(settings->tool));
        add(kBaseColourKey, ColourText(settings->baseColour));
        add(kPaintColourKey, ColourText(settings->paintColour));
    }
    for (const SlotEntry& key : keys) {
        const std::string& slot = texts.emplace_back(std::to_string(key.slot));
        add(slot, ColourText(key.entry.colour) + (key.entry.followsBase ? ",1" : ",0"));
    }
    return CIniFile::WriteStrings(path, values);
}

bool ReadLightingViewFlag(const std::filesystem::path& settingsFile, int profile) {
    return CIniFile::Load(settingsFile, kMaxSettingsIniBytes)
               .GetString(kLightingViewSection, "Profile" + std::to_string(profile), "0") ==
           kLightingViewOn;
}

bool WriteLightingViewFlag(const std::filesystem::path& settingsFile, int profile, bool on) {
    return CIniFile::WriteString(settingsFile, kLightingViewSection,
                                 "Profile" + std::to_string(profile), on ? "1" : "0");
}

bool EnsureUserLightingFolder(const UserLightingPaths& paths) {
    std::error_code error;
    // A failed query counts like an existing folder, so nothing is created or seeded while the
    // folder's state is unknown.
    if (std::filesystem::exists(paths.userFolder, error) || error) {
        return false;
    }
    // create_directories also returns false when there was nothing left to create, so a folder
    // that appeared since the check above is not seeded over.
    if (!std::filesystem::create_directories(paths.userFolder, error) || error) {
        return false;
    }
    bool seeded = true;
    for (int profile = 0; profile < kProfileCount; ++profile) {
        // The copy stands on the left of && so that it runs for each profile even after an earlier
        // one failed.
        seeded = CopyTemplateTo(paths, profile) && seeded;
    }
    return seeded;
}

bool ResetUserLightingFile(const UserLightingPaths& paths, int profile) {
    return CopyTemplateTo(paths, profile);
}

} // namespace tesselix
