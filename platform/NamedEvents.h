#pragma once

#include <semaphore.h>
#include <string>
#include <string_view>
#include <vector>

namespace tesselix {

inline constexpr std::string_view kNamedEventPrefix = "Tesselix_Event_";
inline constexpr int kNamedEventCount = 210;

// The name of event `number` (1 to 210 for the program's set): "%sMain_%02d" of the
// prefix and the number, e.g. "Tesselix_Event_Main_07", "Tesselix_Event_Main_210".
std::string NamedEventName(std::string_view prefix, int number);
// The POSIX object name of an event: the name with a leading '/'.
std::string NamedEventObjectName(std::string_view prefix, int number);

// The named events that other processes open by name, as POSIX named semaphores (initial
// value 0, owner-only permissions). Every name is opened at construction, creating it when
// it does not exist yet; a name that cannot be opened (taken by another user, no
// /dev/shm) is skipped silently. Close() (also run by the destructor) closes every
// semaphore and unlinks the names this set created; names that already existed when the set
// was made (a second set beside the first) are closed but left to their creator.
class CNamedEvents {
public:
    explicit CNamedEvents(std::string prefix = std::string(kNamedEventPrefix),
                          int count = kNamedEventCount);
    ~CNamedEvents();

    CNamedEvents(const CNamedEvents&) = delete;
    CNamedEvents& operator=(const CNamedEvents&) = delete;

    // Idempotent.
    void Close();

    // How many names are open, and how many of them this set created.
    int OpenCount() const;
    int CreatedCount() const;

private:
    struct Event {
        std::string objectName;
        sem_t* semaphore;
        bool created;
    };

    std::vector<Event> events_;
};

} // namespace tesselix
