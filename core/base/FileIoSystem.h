#pragma once

#include <filesystem>

// What FileIo.cpp asks of the operating system. Each system has its own implementation
// (FileIoPosix.cpp on Linux and macOS), chosen by the build; the rules on links, owners
// and temporary files above these calls are shared.

namespace tesselix::file_system {

enum class Owner { ThisUser, System, Other };

// What is at a path, as the system reports it.
struct EntryFacts {
    bool present = false; // something is there and could be looked at
    bool missing = false; // nothing at all is there (not merely unreadable)
    bool link = false;
    bool folder = false;
    Owner owner = Owner::Other;
    bool othersMayWrite = false; // its group or other users
};

// The entry itself; a link is not followed.
EntryFacts LookAtEntry(const std::filesystem::path& path);
// What the path leads to through its links.
EntryFacts LookThroughLinks(const std::filesystem::path& path);

// Creates the one folder private to the user, whatever the umask. True when it was created
// or something came there meanwhile; the caller looks at what is there.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Removes `candidate` when it is a regular file of this user that no live write holds and
// that is older than `minimumAgeSeconds`.
void RemoveIfStaleTemporary(const std::filesystem::path& candidate, int minimumAgeSeconds);

} // namespace tesselix::file_system

namespace tesselix {

// The shared rules that the system's calls use in turn (defined in FileIo.cpp).

// True when `folder` is reached without following a link that someone else could have
// planted or may change.
bool FolderLeadsThroughTrustedLinksOnly(const std::filesystem::path& folder);
// Removes the temporary files that writes of `path` cut short left beside it.
void RemoveStaleTemporaries(const std::filesystem::path& path);

} // namespace tesselix
