#include "core/base/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// The file primitives of POSIX systems: exclusive creation, permissions and flushing to
// the disk have no portable form in the standard library.

namespace tesselix {

namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;
// Symbolic links followed to the file a write replaces, as the system's own lookup allows.
constexpr int kMaxLinkHops = 40;
// A temporary file younger than this may belong to a write that has just created it and
// not yet locked it; older ones of no live write are left over from a write that was cut.
constexpr int kStaleTemporarySeconds = 2;
constexpr std::string_view kTemporaryMark = ".tmp";

// Closes the descriptor when it goes.
class CDescriptor {
public:
    explicit CDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~CDescriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

    int Get() const { return descriptor_; }
    int Release() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return descriptor;
    }
    // Closes now and tells whether closing succeeded (NFS reports write errors here).
    bool Close() {
        const int descriptor = descriptor_;
        descriptor_ = -1;
        return ::close(descriptor) == 0;
    }

private:
    int descriptor_;
};

} // namespace

bool WriteToDescriptor(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

// True when the folder holding `entry` may be written by its group or by others (or
// cannot be looked at): whoever may write there could have put the entry there.
bool FolderIsSharedOrUnknown(const std::filesystem::path& entry) {
    const std::filesystem::path folder = entry.parent_path();
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) {
        return true;
    }
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The file a write to `path` replaces: `path` itself, or the end of its chain of links.
// Every link on the way must be this user's own in a folder that no one else may write;
// nothing when one is not (another user could have planted it) or the chain is too long.
std::optional<std::filesystem::path> ReplacedFile(std::filesystem::path path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        if (info.st_uid != ::geteuid() || FolderIsSharedOrUnknown(path)) {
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

// True when `folder` is reached without following a link that someone else could have
// planted or may change, at any step and in any link's own target: a link to a folder is
// followed only when the system or this user owns it and no one else may write the folder
// that holds it. Checked here rather than left to the kernel's protected_symlinks, which is
// off on some systems and does not cover links in folders that are not sticky.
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
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            return true; // nothing further to follow: the write itself fails there
        }
        if (!S_ISLNK(info.st_mode)) {
            reached = next;
            continue;
        }
        if ((info.st_uid != 0 && info.st_uid != ::geteuid()) || FolderIsSharedOrUnknown(next) ||
            ++hops > kMaxLinkHops) {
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

// Removes the temporary files that writes of `path` cut short (a kill, a crash, a power cut)
// left beside it: this user's regular files of that name that no write holds (a write locks
// its temporary file for as long as it lives) and that are not brand new.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    const std::string target = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path candidate = entries->path();
        if (!IsTemporaryNameOf(candidate.filename().string(), target)) {
            continue;
        }
        const CDescriptor descriptor(
            ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat info {};
        if (descriptor.Get() < 0 || ::fstat(descriptor.Get(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            info.st_mtime > ::time(nullptr) - kStaleTemporarySeconds ||
            ::flock(descriptor.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        ::unlink(candidate.c_str());
    }
}

// Makes a rename inside the folder durable; a failure only weakens that promise.
void SyncFolder(const std::filesystem::path& folder) {
    const CDescriptor descriptor(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.Get() >= 0) {
        ::fsync(descriptor.Get());
    }
}

} // namespace

FileRead ReadFileIfPresent(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    CDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.Get() < 0) {
        return {errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable, {}};
    }
    struct stat info {};
    if (::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return {FileReadStatus::Unreadable, {}};
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        return {FileReadStatus::TooLarge, {}};
    }
    FileRead read{FileReadStatus::Read, {}};
    read.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(descriptor.Get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {FileReadStatus::Unreadable, {}};
        }
        if (count == 0) {
            return read;
        }
        // A file that grows while it is read is held to the same bound.
        if (read.bytes.size() + static_cast<std::size_t>(count) > maxBytes) {
            return {FileReadStatus::TooLarge, {}};
        }
        read.bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

CFilePieces::CFilePieces(const std::filesystem::path& path, std::uintmax_t maxBytes) {
    CDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (descriptor.Get() < 0) {
        status_ = errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Unreadable;
        return;
    }
    struct stat info {};
    if (::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        status_ = FileReadStatus::Unreadable;
        return;
    }
    size_ = static_cast<std::uintmax_t>(info.st_size);
    status_ = size_ > maxBytes ? FileReadStatus::TooLarge : FileReadStatus::Read;
    descriptor_ = descriptor.Release();
}

CFilePieces::~CFilePieces() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool CFilePieces::ReadAt(std::uintmax_t offset, std::span<std::uint8_t> out) const {
    if (status_ != FileReadStatus::Read || offset > size_ || out.size() > size_ - offset) {
        return false;
    }
    while (!out.empty()) {
        const ssize_t count =
            ::pread(descriptor_, out.data(), out.size(), static_cast<off_t>(offset));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false; // an error, or the file was cut short meanwhile
        }
        out = out.subspan(static_cast<std::size_t>(count));
        offset += static_cast<std::uintmax_t>(count);
    }
    return true;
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
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && !ReplacedFile(path);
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

bool WriteFileThroughTemporary(const std::filesystem::path& path,
                               const std::filesystem::path& temporary, std::string_view bytes) {
    struct stat replaced {};
    const bool replacing = ::stat(path.c_str(), &replaced) == 0;
    if (replacing && !S_ISREG(replaced.st_mode)) {
        return false;
    }
    // O_EXCL fails on anything already there, a link included, so nothing planted is written.
    CDescriptor descriptor(::open(
        temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
    if (descriptor.Get() < 0) {
        return false;
    }
    // Held until the file is closed, so that a later write never takes it for a leftover.
    ::flock(descriptor.Get(), LOCK_EX | LOCK_NB);
    const mode_t mode = replacing ? (replaced.st_mode & 07777) : kPrivateFileMode;
    const bool written = ::fchmod(descriptor.Get(), mode) == 0 &&
                         WriteToDescriptor(descriptor.Get(), bytes) &&
                         ::fsync(descriptor.Get()) == 0 && descriptor.Close();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    RemoveStaleTemporaries(path);
    return true;
}

int OpenPrivateFileForWriting(const std::filesystem::path& path) {
    if (!FolderLeadsThroughTrustedLinksOnly(path.parent_path())) {
        return -1;
    }
    CDescriptor descriptor(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
               kPrivateFileMode));
    struct stat info {};
    if (descriptor.Get() < 0 || ::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || ::ftruncate(descriptor.Get(), 0) != 0 ||
        ((info.st_mode & 07777) != kPrivateFileMode &&
         ::fchmod(descriptor.Get(), kPrivateFileMode) != 0)) {
        return -1;
    }
    // Not blocking only so that opening a planted FIFO could not hang; writes may block.
    ::fcntl(descriptor.Get(), F_SETFL, ::fcntl(descriptor.Get(), F_GETFL) & ~O_NONBLOCK);
    return descriptor.Release();
}

bool IsFolderUnsafeForThisUser(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return errno != ENOENT;
    }
    return !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
           (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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
        struct stat info {};
        if (::lstat(reached.c_str(), &info) != 0) {
            if (errno != ENOENT ||
                (::mkdir(reached.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) ||
                ::lstat(reached.c_str(), &info) != 0) {
                return false;
            }
            if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) {
                // The mode asked for is cut by the umask; a private folder is private
                // whatever it is.
                ::chmod(reached.c_str(), kPrivateFolderMode);
            }
        }
        if (S_ISLNK(info.st_mode)) {
            // Only links that this user or the system made are followed: another user's
            // link would lead the new folders, and what is written there, wherever it likes.
            if ((info.st_uid != ::geteuid() && info.st_uid != 0) ||
                ::stat(reached.c_str(), &info) != 0) {
                return false;
            }
        }
        if (!S_ISDIR(info.st_mode)) {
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
