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
// The POSIX object name of an event for this user: the name with a leading '/' and the
// user id after a '-', e.g. "/Tesselix_Event_Main_07-1000", so that users never share one.
std::string NamedEventObjectName(std::string_view prefix, int number);

// The named events that other processes of the user open by name, as POSIX named
// semaphores (initial value 0, owner-only permissions). Every name is created at
// construction. Only one instance of the program runs for a user, so a name of this user
// that exists already was left by an instance that crashed: it is removed and made afresh.
// A name that another user made (planted in the shared /dev/shm) or that cannot be made is
// skipped silently and left alone. Close() (also run by the destructor) closes every
// semaphore and removes its name.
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
