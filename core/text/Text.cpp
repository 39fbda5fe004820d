/*
 * Serves the program's texts from one INI file per language and keeps the user's language choice.
 * A free function such as Text passes the call to the installed CLocalizedText, whose Lookup gets
 * the parsed file from FileOf, reads the key and expands line breaks. FileOf compares the file's
 * stamp with the cached one and parses again only when needed; a CTextSnapshot lets its thread
 * skip that check after the first lookup. One mutex guards the language store, another the cached
 * files. A source has to be installed before the free functions find texts, and has to outlive
 * their use of it.
 */
#include "core/text/Text.h"

#include "core/base/Settings.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <system_error>
#include <utility>

namespace tesselix {

namespace {

struct LanguageMapping {
    std::uint16_t systemId;
    std::uint16_t supportedId;
};

// Regional variants served by a supported language.
constexpr LanguageMapping kLanguageMappings[] = {
    {0x0C04, 0x0804}, {0x1004, 0x0404}, {0x0809, 0x0409}, {0x0C09, 0x0409}, {0x1009, 0x0409},
    {0x1409, 0x0409}, {0x1809, 0x0409}, {0x1C09, 0x0409}, {0x2009, 0x0409}, {0x2409, 0x0409},
    {0x2809, 0x0409}, {0x2C09, 0x0409}, {0x080C, 0x040C}, {0x2C0C, 0x040C}, {0x0C0C, 0x040C},
    {0x240C, 0x040C}, {0x300C, 0x040C}, {0x3C0C, 0x040C}, {0x140C, 0x040C}, {0x340C, 0x040C},
    {0x180C, 0x040C}, {0x380C, 0x040C}, {0xE40C, 0x040C}, {0x200C, 0x040C}, {0x280C, 0x040C},
    {0x100C, 0x040C}, {0x1C0C, 0x040C},
};

constexpr std::string_view kTextSection = "TEXT";
constexpr std::string_view kLightSection = "LIGHT";
constexpr std::string_view kModeSection = "MODE";

// A backslash before any other character, or at the end, stays as it is. There is no escape for
// the backslash itself.
std::string ExpandLineBreaks(std::string_view text) {
    std::string expanded;
    expanded.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            expanded += '\n';
            ++at;
        } else {
            expanded += text[at];
        }
    }
    return expanded;
}

// Identifies one state of a file on disk; FileOf takes equal stamps to mean unchanged contents.
// The default value stands for a missing file.
struct FileStamp {
    std::filesystem::file_time_type modified{};
    std::uintmax_t size = 0;
    bool exists = false;

    bool operator==(const FileStamp&) const = default;
};

// The error_code overloads keep a missing file from throwing. When only the size query fails,
// `exists` stays false and the file counts as missing.
FileStamp StampOf(const std::filesystem::path& path) {
    std::error_code error;
    FileStamp stamp;
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return {};
    }
    stamp.size = std::filesystem::file_size(path, error);
    stamp.exists = !error;
    return stamp;
}

std::atomic<CLocalizedText*> installedTexts{nullptr};
// Shared by all sources, so a number is not used twice in the process. It is incremented before
// use: the first file read gets 1, and 0 is left for a missing file.
std::atomic<std::uint64_t> lastFileVersion{0};

} // namespace

// Not changed once it is in the cache; an update puts a new object in its place, so a thread still
// reading the old one is not disturbed. `file` is also null after ReleaseFiles, and `stamp.exists`
// then tells a released file from a missing one.
struct CLocalizedText::CachedFile {
    FileStamp stamp;
    std::shared_ptr<const CIniFile> file; // none for a missing file
    std::uint64_t version = 0;
};

namespace {

// The files a thread's snapshot holds, by source and language index.
struct HeldFiles {
    int depth = 0;
    std::map<std::pair<const CLocalizedText*, int>,
             std::shared_ptr<const CLocalizedText::CachedFile>>
        files;
};
// One per thread, so it needs no lock, and a snapshot has no effect on lookups of other threads.
thread_local HeldFiles heldFiles;

} // namespace

CTextSnapshot::CTextSnapshot() {
    ++heldFiles.depth;
}

// An inner snapshot only lowers the count; the files are let go when the outermost one ends.
CTextSnapshot::~CTextSnapshot() {
    if (--heldFiles.depth == 0) {
        heldFiles.files.clear();
    }
}

std::string LanguageFileName(std::uint16_t languageId) {
    char name[32];
    std::snprintf(name, sizeof name, "Lang%04X.ini", static_cast<unsigned>(languageId));
    return name;
}

// Index 0 is also the index of 0x0409, so the result cannot tell whether an id is supported.
int LanguageIndexOf(std::uint32_t languageId) {
    const auto found =
        std::find(kSupportedLanguageIds.begin(), kSupportedLanguageIds.end(), languageId);
    return found == kSupportedLanguageIds.end()
               ? 0
               : static_cast<int>(found - kSupportedLanguageIds.begin());
}

// 0x0C09 is mapped to 0x0409. 0x0407 is neither mapped nor supported, so it gets the first
// supported id, also 0x0409.
std::uint16_t SupportedLanguageFor(std::uint16_t systemLanguageId) {
    std::uint16_t id = systemLanguageId;
    for (const auto& mapping : kLanguageMappings) {
        if (mapping.systemId == id) {
            id = mapping.supportedId;
            break;
        }
    }
    const bool supported = std::find(kSupportedLanguageIds.begin(), kSupportedLanguageIds.end(),
                                     id) != kSupportedLanguageIds.end();
    return supported ? id : kSupportedLanguageIds[0];
}

CLocalizedText::CLocalizedText(std::filesystem::path programFolder, CSettingsStore* languageStore,
                               std::function<std::uint16_t()> systemLanguageId)
    : programFolder_(std::move(programFolder)), languageStore_(languageStore),
      systemLanguageId_(std::move(systemLanguageId)) {}

// Held files are keyed by the source's address, so a later source at the same address could
// otherwise be given this one's files. Only the map of the destroying thread is reached.
CLocalizedText::~CLocalizedText() {
    std::erase_if(heldFiles.files, [this](const auto& held) { return held.first.first == this; });
}

// The lock covers reading, choosing and storing, so two threads cannot choose at the same time.
// `systemLanguageId_` runs under it and must not call back into CurrentLanguageId or
// ChooseLanguage, as the mutex is not recursive.
std::uint32_t CLocalizedText::CurrentLanguageId() {
    const std::lock_guard lock(storeMutex_);
    std::optional<std::uint32_t> stored;
    if (languageStore_ != nullptr) {
        stored = languageStore_->ReadDword("", kLanguageIdValue);
        if (!stored) {
            languageStore_->WriteDword("", kLanguageIdValue, 0);
        }
    }
    // A stored 0 means that no language is chosen yet. Any other value is returned without
    // checking that it is supported; LanguageIndexOf turns an unknown one into index 0.
    if (stored.value_or(0) != 0) {
        return *stored;
    }
    const std::uint16_t chosen = SupportedLanguageFor(systemLanguageId_ ? systemLanguageId_() : 0);
    if (languageStore_ != nullptr) {
        languageStore_->WriteDword("", kLanguageIdValue, chosen);
    }
    return chosen;
}

int CLocalizedText::CurrentLanguageIndex() {
    return LanguageIndexOf(CurrentLanguageId());
}

// The choice is not cached in memory; the next CurrentLanguageId reads it back from the store.
bool CLocalizedText::ChooseLanguage(int languageIndex) {
    if (languageIndex < 0 || languageIndex >= static_cast<int>(kSupportedLanguageIds.size())) {
        return false;
    }
    const std::lock_guard lock(storeMutex_);
    if (languageStore_ != nullptr) {
        languageStore_->WriteDword("", kLanguageIdValue,
                                   kSupportedLanguageIds[static_cast<std::size_t>(languageIndex)]);
    }
    return true;
}

// Returns the cache entry for a language, parsing the file first if it is new, changed or
// released. The result is not null, even for a missing file; its `file` member may be.
std::shared_ptr<const CLocalizedText::CachedFile> CLocalizedText::FileOf(int index) {
    if (index < 0 || index >= static_cast<int>(kSupportedLanguageIds.size())) {
        index = 0;
    }
    std::shared_ptr<const CachedFile>* held = nullptr;
    if (heldFiles.depth > 0) {
        // Creates an empty slot on the first lookup, filled at the end. Map entries do not move,
        // so the pointer stays valid until then.
        held = &heldFiles.files[{this, index}];
        if (*held) {
            return *held;
        }
    }
    const auto path =
        programFolder_ / LanguageFileName(kSupportedLanguageIds[static_cast<std::size_t>(index)]);
    // Taken before the file is parsed: if the file changes in between, the entry carries the older
    // stamp and the next lookup parses again. The other order could pair old texts with the new
    // stamp for good.
    const FileStamp stamp = StampOf(path);
    std::lock_guard lock(mutex_);
    auto& cached = files_[static_cast<std::size_t>(index)];
    // Same file on disk, but its parsed form was let go. Without the `exists` test a missing file,
    // which has no parsed form either, would have its entry rebuilt on every lookup.
    const bool released = cached && cached->stamp == stamp && stamp.exists && !cached->file;
    if (!cached || cached->stamp != stamp || released) {
        auto file =
            stamp.exists
                ? std::make_shared<const CIniFile>(CIniFile::Load(path, kMaxLanguageFileBytes))
                : nullptr;
        // A released file keeps its number because its stamp is unchanged. If the last number
        // given was 4, a changed file gets 5, still has 5 after a release and reload, and drops to
        // 0 once it is missing.
        const std::uint64_t version = released ? cached->version : file ? ++lastFileVersion : 0;
        cached = std::make_shared<const CachedFile>(CachedFile{stamp, std::move(file), version});
    }
    if (held != nullptr) {
        *held = cached;
    }
    return cached;
}

std::uint64_t CLocalizedText::FileVersion(int index) {
    return FileOf(index)->version;
}

// The stamp and version stay behind so that FileOf can recognise the file. Its memory is freed
// only when running lookups and snapshots drop their references too.
void CLocalizedText::ReleaseFiles() {
    std::lock_guard lock(mutex_);
    for (auto& cached : files_) {
        if (cached && cached->file) {
            cached = std::make_shared<const CachedFile>(
                CachedFile{cached->stamp, nullptr, cached->version});
        }
    }
}

std::string CLocalizedText::Lookup(std::string_view section, std::string_view key, int index) {
    // This reference keeps the parsed file alive during the lookup, even if another thread
    // releases or replaces the entry.
    const auto cached = FileOf(index);
    if (!cached->file) {
        return std::string(kMissingText);
    }
    // GetString cuts the value to 259 characters before line breaks are expanded, so each "\n"
    // counts as two of them.
    return ExpandLineBreaks(cached->file->GetString(section, key, kMissingText));
}

std::string CLocalizedText::Text(std::string_view key, int index) {
    return Lookup(kTextSection, key, index);
}

std::string CLocalizedText::LightText(std::string_view key, int index) {
    return Lookup(kLightSection, key, index);
}

std::string CLocalizedText::ModeText(std::string_view key, int index) {
    return Lookup(kModeSection, key, index);
}

// The pointer is not owned. Passing null brings back the answers given while no source is
// installed.
void InstallLocalizedText(CLocalizedText* texts) {
    installedTexts.store(texts);
}

std::uint32_t CurrentLanguageId() {
    CLocalizedText* texts = installedTexts.load();
    return texts != nullptr ? texts->CurrentLanguageId() : kSupportedLanguageIds[0];
}

int CurrentLanguageIndex() {
    CLocalizedText* texts = installedTexts.load();
    return texts != nullptr ? texts->CurrentLanguageIndex() : 0;
}

bool ChooseLanguage(int languageIndex) {
    CLocalizedText* texts = installedTexts.load();
    return texts != nullptr && texts->ChooseLanguage(languageIndex);
}

namespace {

// The three text lookups share this null check through a member pointer. The source is loaded
// once, so the check and the call use the same one.
std::string InstalledLookup(std::string (CLocalizedText::*lookup)(std::string_view, int),
                            std::string_view key, int index) {
    CLocalizedText* texts = installedTexts.load();
    return texts != nullptr ? (texts->*lookup)(key, index) : std::string(kMissingText);
}

} // namespace

std::string Text(std::string_view key, int index) {
    return InstalledLookup(&CLocalizedText::Text, key, index);
}

std::string LightText(std::string_view key, int index) {
    return InstalledLookup(&CLocalizedText::LightText, key, index);
}

std::string ModeText(std::string_view key, int index) {
    return InstalledLookup(&CLocalizedText::ModeText, key, index);
}

std::uint64_t TextFileVersion(int index) {
    CLocalizedText* texts = installedTexts.load();
    return texts != nullptr ? texts->FileVersion(index) : 0;
}

void ReleaseLanguageFiles() {
    if (CLocalizedText* texts = installedTexts.load()) {
        texts->ReleaseFiles();
    }
}

} // namespace tesselix
