#include "platform/NamedEvents.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace tesselix {
namespace {

constexpr mode_t kOwnerOnly = 0600;

} // namespace

std::string NamedEventName(std::string_view prefix, int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return std::string(prefix) + "Main_" + digits;
}

std::string NamedEventObjectName(std::string_view prefix, int number) {
    return "/" + NamedEventName(prefix, number);
}

CNamedEvents::CNamedEvents(std::string prefix, int count) {
    events_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int number = 1; number <= count; ++number) {
        std::string objectName = NamedEventObjectName(prefix, number);
        bool created = true;
        sem_t* semaphore = ::sem_open(objectName.c_str(), O_CREAT | O_EXCL, kOwnerOnly, 0U);
        if (semaphore == SEM_FAILED && errno == EEXIST) {
            created = false;
            semaphore = ::sem_open(objectName.c_str(), 0);
        }
        if (semaphore != SEM_FAILED) {
            events_.push_back({std::move(objectName), semaphore, created});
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
