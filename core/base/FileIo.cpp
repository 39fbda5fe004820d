#include "core/base/FileIo.h"

#include "core/base/FileIoSystem.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <vector>

// The rules of the program's file writes: which links are followed, which folders are
// trusted, how temporary files are named and cleared. The calls into the operating system
// sit in FileIoSystem.h's implementation for each system.

namespace tesselix {

namespace {

using file_system::EntryFacts;
using file_system::LookAtEntry;
using file_system::LookThroughLinks;
using file_system::Owner;

// Symbolic links followed to the file a write replaces, as the system's own lookup allows.
constexpr int kMaxLinkHops = 40;
// A temporary file younger than this may belong to a write that has just created it and
// not yet locked it; older ones of no live write are left over from a write that was cut.
constexpr int kStaleTemporarySeconds = 2;
constexpr std::string_view kTemporaryMark = ".tmp";

// True when the folder holding `entry` may be written by its group or by others (or
// cannot be looked at): whoever may write there could have put the entry there.
bool FolderIsSharedOrUnknown(const std::filesystem::path& entry) {
    const std::filesystem::path folder = entry.parent_path();
    const EntryFacts facts = LookThroughLinks(folder.empty() ? "." : folder);
    return !facts.present || facts.othersMayWrite;
}

// The file a write to `path` replaces: `path` itself, or the end of its chain of links.
// Every link on the way must be this user's own in a folder that no one else may write;
// nothing when one is not (another user could have planted it) or the chain is too long.
std::optional<std::filesystem::path> ReplacedFile(std::filesystem::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        const EntryFacts facts = LookAtEntry(path);
        if (!facts.present || !facts.link) {
            return path;
        }
        if (facts.owner != Owner::ThisUser || FolderIsSharedOrUnknown(path)) {
            return std::nullopt;
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            return std::nullopt;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return std::nullopt;
}

std::filesystem::path TemporarySibling(const std::filesystem::path& path) {
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    std::filesystem::path temporary = path;
    temporary += std::string(kTemporaryMark) + std::to_string(generator());
    return temporary;
}

// True when `name` is what TemporarySibling gives for a file named `target`.
bool IsTemporaryNameOf(std::string_view name, std::string_view target) {
    if (!name.starts_with(target) || !name.substr(target.size()).starts_with(kTemporaryMark)) {
        return false;
    }
    const std::string_view number = name.substr(target.size() + kTemporaryMark.size());
    return !number.empty() &&
           std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Checked here rather than left to the kernel's protected_symlinks, which is off on some
// systems and does not cover links in folders that are not sticky: a link to a folder is
// followed only when the system or this user owns it and no one else may write the folder
// that holds it, at any step and in any link's own target.
bool FolderLeadsThroughTrustedLinksOnly(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path start =
        std::filesystem::absolute(folder.empty() ? std::filesystem::path(".") : folder, error);
    if (error) {
        return false;
    }
    // The parts still to walk, the next one last.
    std::vector<std::filesystem::path> rest(start.begin(), start.end());
    std::ranges::reverse(rest);
    std::filesystem::path reached; // free of links: the parts walked, links replaced
    int hops = 0;
    while (!rest.empty()) {
        const std::filesystem::path part = std::move(rest.back());
        rest.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            reached = reached.parent_path();
            continue;
        }
        const std::filesystem::path next = part.has_root_directory() ? part : reached / part;
        const EntryFacts facts = LookAtEntry(next);
        if (!facts.present) {
            return true; // nothing further to follow: the write itself fails there
        }
        if (!facts.link) {
            reached = next;
            continue;
        }
        if (facts.owner == Owner::Other || FolderIsSharedOrUnknown(next) || ++hops > kMaxLinkHops) {
            return false;
        }
        const std::filesystem::path target = std::filesystem::read_symlink(next, error);
        if (error) {
            return false;
        }
        const std::size_t before = rest.size();
        rest.insert(rest.end(), target.begin(), target.end());
        std::reverse(rest.begin() + static_cast<std::ptrdiff_t>(before), rest.end());
    }
    return true;
}

// A write locks its temporary file for as long as it lives, so a cut write's leftovers are
// those of this name that no write holds and that are not brand new.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::string target = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path candidate = entries->path();
        if (IsTemporaryNameOf(candidate.filename().string(), target)) {
            file_system::RemoveIfStaleTemporary(candidate, kStaleTemporarySeconds);
        }
    }
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::uintmax_t maxBytes) {
    FileRead read = ReadFileIfPresent(path, maxBytes);
    if (read.status != FileReadStatus::Read) {
        return std::nullopt;
    }
    return std::move(read.bytes);
}

bool IsLinkNotToFollow(const std::filesystem::path& path) {
    const EntryFacts facts = LookAtEntry(path);
    return facts.present && facts.link && !ReplacedFile(path);
}

std::string WriteProblemOf(const std::filesystem::path& path) {
    if (IsLinkNotToFollow(path)) {
        return "it is a symbolic link that another user owns, or that lies in a folder others "
               "may write (or leads through such a link), and is not followed";
    }
    if (const auto replaced = ReplacedFile(path);
        replaced && !FolderLeadsThroughTrustedLinksOnly(replaced->parent_path())) {
        return "a folder on its way is a symbolic link that another user owns, or that lies "
               "in a folder others may write, and is not followed";
    }
    return {};
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::optional<std::filesystem::path> replaced = ReplacedFile(path);
    return replaced && FolderLeadsThroughTrustedLinksOnly(replaced->parent_path()) &&
           WriteFileThroughTemporary(*replaced, TemporarySibling(*replaced), bytes);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    return WriteFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool IsFolderUnsafeForThisUser(const std::filesystem::path& folder) {
    const EntryFacts facts = LookAtEntry(folder);
    if (!facts.present) {
        return !facts.missing;
    }
    return !facts.folder || facts.owner != Owner::ThisUser || facts.othersMayWrite;
}

bool CreatePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return false;
    }
    std::filesystem::path reached;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        if (part.empty()) {
            continue; // the trailing separator of "a/b/"
        }
        reached /= part;
        EntryFacts facts = LookAtEntry(reached);
        if (!facts.present) {
            if (!facts.missing || !file_system::MakePrivateFolder(reached)) {
                return false;
            }
            facts = LookAtEntry(reached);
            if (!facts.present) {
                return false;
            }
        }
        if (facts.link) {
            // Only links that this user or the system made are followed: another user's
            // link would lead the new folders, and what is written there, wherever it likes.
            if (facts.owner == Owner::Other) {
                return false;
            }
            facts = LookThroughLinks(reached);
            if (!facts.present) {
                return false;
            }
        }
        if (!facts.folder) {
            return false;
        }
    }
    return true;
}

std::string CreateFolderOfThisUserAlone(const std::filesystem::path& folder) {
    // Whoever made the folder first, or may write it, could hold or replace what is in it.
    if (!CreatePrivateFolder(folder) || IsFolderUnsafeForThisUser(folder)) {
        return "the folder " + folder.string() +
               " is not usable: it must be a folder of your own that no one else may write, "
               "and something else is there (another user's folder, a folder open to "
               "others, a link or a file)";
    }
    return {};
}

} // namespace tesselix
