/*
 * Keeps the profile manager's rows as a list of paths plus the index of the checked row, and
 * derives names, folders and settings entries from the paths on request. Because the check is a
 * position and not a path, removing a row has to adjust it, while appending at the end leaves it
 * correct.
 */
#include "core/profiles/ProfileList.h"

#include "core/base/Settings.h"
#include "core/text/Text.h"
#include "core/text/TextFormat.h"

namespace tesselix {

namespace {

// Copies the UTF-8 units one by one, so the result does not depend on the platform's narrow
// encoding.
std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

CProfileList CProfileList::ForOnboardProfiles(const ProfilePlaces& places, int activeProfile) {
    CProfileList list;
    for (int profile = 0; profile < kProfileCount; ++profile) {
        list.Append(CachePath(places, profile));
    }
    // Comes after the rows are appended, because SetChecked refuses a row at or beyond Count().
    list.SetChecked(activeProfile, true);
    return list;
}

const std::filesystem::path& CProfileList::File(int row) const {
    // A negative row becomes a huge index, so at() throws for it just as for a row past the end.
    return files_.at(static_cast<std::size_t>(row));
}

std::string CProfileList::NameOf(int row) const {
    return Utf8(File(row).stem());
}

std::string CProfileList::DisplayNameOf(int row) const {
    return ProfileDisplayName(File(row));
}

std::string CProfileList::FolderOf(int row) const {
    std::string folder = Utf8(File(row).parent_path());
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    // A root folder already ends in a separator and must not get a second one.
    if (folder.empty() || folder.back() != separator) {
        folder += separator;
    }
    return folder;
}

bool CProfileList::SetChecked(int row, bool checked) {
    if (!CanBeChecked(row) || row >= Count()) {
        return false;
    }
    const std::optional<int> wanted = checked ? std::optional<int>(row) : std::nullopt;
    // Unchecking counts only for the row that holds the check: with row 2 checked, SetChecked(0,
    // false) returns false and row 2 stays checked.
    if (checked_ == wanted || (!checked && checked_ != row)) {
        return false;
    }
    checked_ = wanted;
    return true;
}

void CProfileList::Append(std::filesystem::path file) {
    files_.push_back(std::move(file));
}

bool CProfileList::Remove(int row) {
    if (row < 0 || row >= Count()) {
        return false;
    }
    files_.erase(files_.begin() + row);
    if (checked_ == row) {
        checked_.reset();
    } else if (checked_ && *checked_ > row) {
        // With row 2 checked, removing row 0 leaves the check at 1, which is the same file.
        --*checked_;
    }
    return true;
}

std::string CProfileList::EntryName(int number) {
    return FormatText("%s%02d", {"PROFILE", number});
}

void CProfileList::WriteTo(CSettingsStore& settings) const {
    for (int row = 0; row < Count(); ++row) {
        settings.WriteString(kProfilesSection, EntryName(row + 1),
                             FolderOf(row) + NameOf(row) + ".tpx");
    }
    // Entry 0 is the count, which is why rows are numbered from 1. Entries of an earlier, longer
    // list are not deleted here, so the count tells which ones are current.
    settings.WriteString(kProfilesSection, EntryName(0), std::to_string(Count()));
}

std::string ProfileDisplayName(const std::filesystem::path& file) {
    static constexpr const char* kButtonCaptions[kProfileCount] = {"PROFILE_1", "PROFILE_2",
                                                                   "PROFILE_3"};
    const std::string name = Utf8(file.filename());
    for (int profile = 0; profile < kProfileCount; ++profile) {
        // The whole file name must match: "$Profile0.tpx" is not a cache file and is shown by its
        // stem.
        if (name == CacheFileName(profile)) {
            return Text(kButtonCaptions[profile]);
        }
    }
    return Utf8(file.stem());
}

} // namespace tesselix
