#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesselix {

// Whole-file reads and writes shared by every file format of the program.

enum class FileReadStatus {
    Read,
    Missing,    // nothing at the path (or a link to nothing)
    Unreadable, // something is there but cannot be read: no permission, a folder, an I/O error
    TooLarge,   // longer than the reader allows; nothing was read
};

struct FileRead {
    FileReadStatus status = FileReadStatus::Missing;
    std::string bytes; // only for Read
};

// Reads the whole file when it has at most `maxBytes`. Callers that rewrite a file must
// tell Missing (start afresh) from Unreadable (leave it alone).
FileRead ReadFileIfPresent(const std::filesystem::path& path,
                           std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

// A regular file held open for reading pieces of it where the caller chooses, so that a
// reader of a large file takes only the parts it needs, without a copy of the whole file.
// Opened as ReadFileIfPresent opens (nothing but a regular file, no wait on a FIFO).
class CFilePieces {
public:
    CFilePieces(const std::filesystem::path& path, std::uintmax_t maxBytes);
    ~CFilePieces();
    CFilePieces(const CFilePieces&) = delete;
    CFilePieces& operator=(const CFilePieces&) = delete;

    // Read once the file is open; TooLarge when it has more than `maxBytes`.
    FileReadStatus Status() const { return status_; }
    std::uintmax_t Size() const { return size_; }
    // Fills `out` from `offset`; false on a read error or when the file ends before.
    bool ReadAt(std::uintmax_t offset, std::span<std::uint8_t> out) const;

private:
    int descriptor_ = -1;
    FileReadStatus status_ = FileReadStatus::Missing;
    std::uintmax_t size_ = 0;
};

// The bytes of a file, or nothing when it is missing, cannot be read or is longer than
// `maxBytes`.
std::optional<std::string>
ReadWholeFile(const std::filesystem::path& path,
              std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());

// Replaces the file with `bytes` so that it is never left half written: the bytes go to a
// new temporary file of an unpredictable name in the same folder (created exclusively, no
// link followed), are flushed to the disk and renamed over the target. A replaced file
// keeps its permissions; a new file is private to the user (0600). When the target is a
// symbolic link of the user's own in a folder that neither its group nor others may write,
// the file it points to is replaced and the link stays, so that links into a folder of the
// user's own keep working; any other link (another user's, or one in a shared folder such
// as /tmp, where someone else could have planted it) fails the write and nothing is
// written anywhere. The folders on the way are held to the same rule, except that the
// system's links (root's, in folders no one else may write) are followed too. A successful
// write removes the temporary files of this name that cut writes left behind. On failure
// the previous file is untouched, no temporary file is left and false is returned.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// True when a symbolic link is at `path` that WriteFileAtomically refuses to follow.
bool IsLinkNotToFollow(const std::filesystem::path& path);
// Why a write to `path` is refused before it is tried, for a message that names the path:
// the link rule above; empty when nothing is known against it.
std::string WriteProblemOf(const std::filesystem::path& path);

// The atomic write through the given temporary path; what WriteFileAtomically does once it
// has chosen the name. False when anything already exists at `temporary`.
bool WriteFileThroughTemporary(const std::filesystem::path& path,
                               const std::filesystem::path& temporary, std::string_view bytes);

// Opens `path` for writing from its start (truncated) for a log that grows while the
// program runs: a new file is created private to the user (0600) and an existing one of
// the user's is made so; a symbolic link, a file of another user or anything but a regular
// file is refused. The open descriptor, which
// the caller closes, or -1. The folders on the way are held to WriteFileAtomically's rule.
int OpenPrivateFileForWriting(const std::filesystem::path& path);
// Writes all of `bytes` to the descriptor; false on a write error.
bool WriteToDescriptor(int descriptor, std::string_view bytes);

// True when something is at `folder` that must not be trusted as a folder of this user:
// not a folder (a symbolic link included), owned by another user, or writable by its group
// or by others. False when nothing is there (it will be created private).
bool IsFolderUnsafeForThisUser(const std::filesystem::path& folder);

// Creates the folder and its missing parents, each private to the user (0700). Existing
// folders are left as they are. A link on the way is followed only when this user or the
// system owns it. False when the path is not a folder afterwards, or leads through another
// user's link.
bool CreatePrivateFolder(const std::filesystem::path& folder);

// CreatePrivateFolder for a folder of fixed name in a shared place (below /tmp), where
// another user may have made it first: the folder itself must then be a real folder (not a
// link) of this user that neither its group nor others may write. Empty when it is usable;
// otherwise why not, in words that name the folder.
std::string CreateFolderOfThisUserAlone(const std::filesystem::path& folder);

} // namespace tesselix
