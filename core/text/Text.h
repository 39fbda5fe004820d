#pragma once

#include "core/text/IniFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tesselix {

class CSettingsStore;

// The languages the program speaks, by language index.
inline constexpr std::array<std::uint16_t, 4> kSupportedLanguageIds{0x0409, 0x0804, 0x0404, 0x040C};
inline constexpr std::string_view kMissingText = "#Error";

// "Lang%04X.ini" for a language id.
std::string LanguageFileName(std::uint16_t languageId);
// The index of a supported language id, 0 for any other.
int LanguageIndexOf(std::uint32_t languageId);
// The supported language that a system language is served with: regional variants map
// to their supported language, anything unsupported to English.
std::uint16_t SupportedLanguageFor(std::uint16_t systemLanguageId);

// Texts from the language files beside the program. The language is chosen once per
// user from the system language and kept in the language store. Each file is parsed
// once and parsed again only when it changes on disk.
class CLocalizedText {
public:
    CLocalizedText(std::filesystem::path programFolder, CSettingsStore* languageStore,
                   std::function<std::uint16_t()> systemLanguageId);
    ~CLocalizedText();

    // The stored language id, choosing and storing it first when none is stored. Safe
    // from any thread: every use of the language store goes through here, one at a time.
    std::uint32_t CurrentLanguageId();
    int CurrentLanguageIndex();
    // The person chose a language (an index of kSupportedLanguageIds): it is stored and
    // used from now on. False, and nothing stored, for an index out of range.
    bool ChooseLanguage(int languageIndex);

    // The value of a key in section "TEXT", "LIGHT" or "MODE" of the language of `index`;
    // "#Error" when the file or key is missing. "\n" in a value is a line break.
    std::string Text(std::string_view key, int index);
    std::string LightText(std::string_view key, int index);
    std::string ModeText(std::string_view key, int index);

    // A number that differs for every version of the language file of `index` read by any
    // source of texts: the same number, the same texts. 0 when the file is missing.
    std::uint64_t FileVersion(int index);

    // Lets go of the parsed files (a program going back to the notification area needs few
    // texts); the next lookup parses its file again, which keeps its version unless it
    // changed on disk meanwhile.
    void ReleaseFiles();

    struct CachedFile; // one version of a language file, as read

private:
    std::string Lookup(std::string_view section, std::string_view key, int index);
    std::shared_ptr<const CachedFile> FileOf(int index);

    std::filesystem::path programFolder_;
    CSettingsStore* languageStore_;
    std::function<std::uint16_t()> systemLanguageId_;
    std::mutex storeMutex_; // the language store, which need not be thread-safe itself
    std::mutex mutex_;      // the cached files
    std::array<std::shared_ptr<const CachedFile>, kSupportedLanguageIds.size()> files_;
};

// While one lives, lookups on its thread take each language file as it was at their first
// lookup of it, asking the file system about it once: for a load that looks up a text for
// every entry of its input. Snapshots nest; the outermost decides.
class CTextSnapshot {
public:
    CTextSnapshot();
    ~CTextSnapshot();
    CTextSnapshot(const CTextSnapshot&) = delete;
    CTextSnapshot& operator=(const CTextSnapshot&) = delete;
};

// The process's text source, set once at start-up; the lookups below use it and give
// "#Error" (index 0 for the language) while none is installed.
void InstallLocalizedText(CLocalizedText* texts);
std::uint32_t CurrentLanguageId();
int CurrentLanguageIndex();
bool ChooseLanguage(int languageIndex);
std::string Text(std::string_view key, int index = CurrentLanguageIndex());
std::string LightText(std::string_view key, int index = CurrentLanguageIndex());
std::string ModeText(std::string_view key, int index = CurrentLanguageIndex());
// The installed source's FileVersion; 0 while none is installed.
std::uint64_t TextFileVersion(int index = CurrentLanguageIndex());
// The installed source's ReleaseFiles.
void ReleaseLanguageFiles();

} // namespace tesselix
