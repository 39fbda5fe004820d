#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

// Private-profile (INI) files as the program's language, skin and lighting files use
// them: sections and keys compared without regard to ASCII case, the first matching
// section and the first matching key in it win, white space around names and values
// is trimmed, a value enclosed in matching quotes loses them, lines starting with ';'
// are comments, CRLF and a UTF-8 byte-order mark are accepted. Text is UTF-8.
// The most that is read of each kind of INI file: many times the largest real file of the
// kind (a language file about 15 KiB, a skin file 6 KiB, a user lighting file 17 KiB, the
// small settings files a few lines), so that no real file comes near it and a huge one
// costs neither memory nor time.
inline constexpr std::uintmax_t kMaxLanguageFileBytes = 1024 * 1024;
inline constexpr std::uintmax_t kMaxSkinFileBytes = 256 * 1024;
inline constexpr std::uintmax_t kMaxUserLightingFileBytes = 1024 * 1024;
// wskb.ini and QD-731.conf.
inline constexpr std::uintmax_t kMaxSettingsIniBytes = 64 * 1024;

class CIniFile {
public:
    // Reads go through a buffer of this many characters, one of which ends the text.
    static constexpr std::size_t kDefaultBufferLength = 260;

    CIniFile() = default;

    static CIniFile Parse(std::string_view text);
    // A missing or unreadable file reads as an empty one; so does one longer than
    // `maxBytes` (one of the limits above), and then one line on stderr names the file,
    // once for each file.
    static CIniFile Load(const std::filesystem::path& path, std::uintmax_t maxBytes);

    // The value without any cut, or nothing when the section or key is absent.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

    // The value, or `defaultValue` when absent; either is cut to `bufferLength - 1`
    // characters (whole UTF-8 sequences).
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue,
                          std::size_t bufferLength = kDefaultBufferLength) const;

    // The leading decimal number of the value (optional sign, clamped to int);
    // `defaultValue` when the key is absent, 0 when the value holds no number.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

    // Key names of the first matching section, in file order, without repeats.
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::string> Sections() const;

    // Sets one key in the file, creating the file, section and key as needed and keeping
    // every other line as it was. Line breaks in the value become spaces so a value can
    // never add keys. The file is replaced atomically, and not at all when nothing changes;
    // false when it could not be written, and also when it exists but cannot be read (it is
    // then left as it is).
    static bool WriteString(const std::filesystem::path& path, std::string_view section,
                            std::string_view key, std::string_view value);
    static bool WriteInt(const std::filesystem::path& path, std::string_view section,
                         std::string_view key, int value);
    // Sets several keys, in order, as WriteString would, with one replacement of the file.
    struct Value {
        std::string_view section;
        std::string_view key;
        std::string_view value;
    };
    static bool WriteStrings(const std::filesystem::path& path, std::span<const Value> values);
    // Removes the key's first occurrence; true also when there was nothing to remove.
    static bool DeleteKey(const std::filesystem::path& path, std::string_view section,
                          std::string_view key);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* FindSection(std::string_view section) const;

    std::vector<Section> sections_;
};

// Cuts UTF-8 text to at most `maxCharacters` characters without splitting a sequence.
std::string CutToCharacters(std::string_view text, std::size_t maxCharacters);

} // namespace tesselix
