/*
 * Holds a set of POSIX named semaphores for the life of one object. The constructor builds each
 * name from prefix, number and user id and keeps the handles it could make; Close() releases them
 * and takes their names out of the system. A skipped name leaves no entry, so the set may hold
 * fewer than were asked for.
 */
#include "platform/NamedEvents.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesselix {
namespace {

constexpr mode_t kOwnerOnly = 0600;

// Whether the existing semaphore of that name belongs to this user. Linux keeps named
// semaphores as files "sem.<name>" in /dev/shm; a name whose file is not this user's own
// regular file is someone else's.
bool ExistingNameIsOurs(const std::string& objectName) {
    // substr(1) drops the leading '/', so "/X-1000" is looked up as "/dev/shm/sem.X-1000"; lstat
    // keeps a symbolic link from passing as a regular file.
    const std::string file = "/dev/shm/sem." + objectName.substr(1);
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

sem_t* CreateExclusive(const std::string& objectName) {
    return ::sem_open(objectName.c_str(), O_CREAT | O_EXCL, kOwnerOnly, 0U);
}

} // namespace

std::string NamedEventName(std::string_view prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return std::string(prefix) + "Main_" + digits;
}

std::string NamedEventObjectName(std::string_view prefix, int number) {
    return "/" + NamedEventName(prefix, number) + "-" + std::to_string(::geteuid());
}

CNamedEvents::CNamedEvents(std::string prefix, int count) {
    events_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int number = 1; number <= count; ++number) {
        std::string objectName = NamedEventObjectName(prefix, number);
        sem_t* semaphore = CreateExclusive(objectName);
        // O_EXCL makes an existing name fail with EEXIST instead of opening it with whatever value
        // it was left at. The second attempt is the last one.
        if (semaphore == SEM_FAILED && errno == EEXIST && ExistingNameIsOurs(objectName)) {
            ::sem_unlink(objectName.c_str());
            semaphore = CreateExclusive(objectName);
        }
        if (semaphore != SEM_FAILED) {
            events_.push_back({std::move(objectName), semaphore, true});
        }
    }
}

CNamedEvents::~CNamedEvents() {
    Close();
}

void CNamedEvents::Close() {
    for (const Event& event : events_) {
        ::sem_close(event.semaphore);
        if (event.created) {
            ::sem_unlink(event.objectName.c_str());
        }
    }
    // Emptying the list lets a second Close(), such as the destructor's after an explicit one,
    // find nothing to release.
    events_.clear();
}

int CNamedEvents::OpenCount() const {
    return static_cast<int>(events_.size());
}

int CNamedEvents::CreatedCount() const {
    int created = 0;
    for (const Event& event : events_) {
        created += event.created ? 1 : 0;
    }
    return created;
}

} // namespace tesselix
