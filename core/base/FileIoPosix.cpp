#include "core/base/FileIo.h"
#include "core/base/FileIoSystem.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The file primitives of POSIX systems: exclusive creation, permissions, owners, locks and
// flushing to the disk have no portable form in the standard library.

namespace tesselix {

namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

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

// Makes a rename inside the folder durable; a failure only weakens that promise.
void SyncFolder(const std::filesystem::path& folder) {
    const CDescriptor descriptor(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.Get() >= 0) {
        ::fsync(descriptor.Get());
    }
}

file_system::EntryFacts FactsOf(int result, const struct stat& info) {
    file_system::EntryFacts facts;
    if (result != 0) {
        facts.missing = errno == ENOENT;
        return facts;
    }
    facts.present = true;
    facts.link = S_ISLNK(info.st_mode);
    facts.folder = S_ISDIR(info.st_mode);
    facts.owner = info.st_uid == ::geteuid() ? file_system::Owner::ThisUser
                  : info.st_uid == 0         ? file_system::Owner::System
                                             : file_system::Owner::Other;
    facts.othersMayWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return facts;
}

} // namespace

namespace file_system {

EntryFacts LookAtEntry(const std::filesystem::path& path) {
    struct stat info {};
    const int result = ::lstat(path.c_str(), &info);
    return FactsOf(result, info);
}

EntryFacts LookThroughLinks(const std::filesystem::path& path) {
    struct stat info {};
    const int result = ::stat(path.c_str(), &info);
    return FactsOf(result, info);
}

bool MakePrivateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid()) {
        // The mode asked for is cut by the umask; a private folder is private whatever it is.
        ::chmod(folder.c_str(), kPrivateFolderMode);
    }
    return true;
}

void RemoveIfStaleTemporary(const std::filesystem::path& candidate, int minimumAgeSeconds) {
    const CDescriptor descriptor(
        ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (descriptor.Get() < 0 || ::fstat(descriptor.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid() || info.st_mtime > ::time(nullptr) - minimumAgeSeconds ||
        ::flock(descriptor.Get(), LOCK_EX | LOCK_NB) != 0) {
        return;
    }
    ::unlink(candidate.c_str());
}

} // namespace file_system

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

} // namespace tesselix
