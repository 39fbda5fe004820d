#include "platform/NamedEvents.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tesselix {
namespace {

TEST(NamedEventNameTest, NumbersHaveAtLeastTwoDigits) {
    struct Case {
        int number;
        const char* name;
    };
    for (const Case& c :
         {Case{1, "Tesselix_Event_Main_01"}, Case{9, "Tesselix_Event_Main_09"},
          Case{10, "Tesselix_Event_Main_10"}, Case{210, "Tesselix_Event_Main_210"}}) {
        EXPECT_EQ(NamedEventName(kNamedEventPrefix, c.number), c.name);
        EXPECT_EQ(NamedEventObjectName(kNamedEventPrefix, c.number),
                  std::string("/") + c.name + "-" + std::to_string(::geteuid()));
    }
}

class NamedEventsTest : public ::testing::Test {
protected:
    // Another process opens an event by its name.
    bool Exists(int number) const {
        sem_t* semaphore = ::sem_open(NamedEventObjectName(prefix_, number).c_str(), 0);
        if (semaphore == SEM_FAILED) {
            return false;
        }
        ::sem_close(semaphore);
        return true;
    }
    int CountExisting() const {
        int existing = 0;
        for (int number = 1; number <= kNamedEventCount + 1; ++number) {
            existing += Exists(number) ? 1 : 0;
        }
        return existing;
    }

    // Names of this test run only, so that a running program's events are not touched.
    const std::string prefix_ = "TesselixTest_" + std::to_string(::getpid()) + "_";
};

TEST_F(NamedEventsTest, AllAreCreatedAtStartAndGoneAfterShutdown) {
    CNamedEvents events(prefix_);
    EXPECT_EQ(events.OpenCount(), kNamedEventCount);
    EXPECT_EQ(events.CreatedCount(), kNamedEventCount);
    EXPECT_TRUE(Exists(1));
    EXPECT_TRUE(Exists(210));
    EXPECT_FALSE(Exists(211));

    events.Close();
    EXPECT_EQ(events.OpenCount(), 0);
    EXPECT_EQ(CountExisting(), 0);
    events.Close();
}

// A name of this user that exists at start was left by a crashed instance (only one runs
// per user): it is taken over, made afresh and removed at shutdown.
TEST_F(NamedEventsTest, NamesLeftByACrashAreTakenOver) {
    const std::string stale = NamedEventObjectName(prefix_, 7);
    sem_t* left = ::sem_open(stale.c_str(), O_CREAT | O_EXCL, 0600, 5U);
    ASSERT_NE(left, SEM_FAILED);
    ::sem_close(left);

    CNamedEvents events(prefix_);
    EXPECT_EQ(events.OpenCount(), kNamedEventCount);
    EXPECT_EQ(events.CreatedCount(), kNamedEventCount);
    sem_t* fresh = ::sem_open(stale.c_str(), 0);
    ASSERT_NE(fresh, SEM_FAILED);
    int value = -1;
    ::sem_getvalue(fresh, &value);
    EXPECT_EQ(value, 0) << "made afresh";
    ::sem_close(fresh);
    events.Close();
    EXPECT_EQ(CountExisting(), 0);
}

TEST_F(NamedEventsTest, NamesThatCannotBeMadeOrAreAnotherUsersAreSkipped) {
    CNamedEvents invalid("no/slashes/allowed_");
    EXPECT_EQ(invalid.OpenCount(), 0);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a name that another user owns";
    }
    // Planted by another user in the shared folder: neither used nor removed.
    const std::string planted = NamedEventObjectName(prefix_, 3);
    sem_t* blocker = ::sem_open(planted.c_str(), O_CREAT | O_EXCL, 0666, 0U);
    ASSERT_NE(blocker, SEM_FAILED);
    const std::string file = "/dev/shm/sem." + planted.substr(1);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    {
        CNamedEvents events(prefix_);
        EXPECT_EQ(events.OpenCount(), kNamedEventCount - 1);
    }
    EXPECT_TRUE(Exists(3));
    ::sem_close(blocker);
    ::sem_unlink(planted.c_str());
}

} // namespace
} // namespace tesselix
