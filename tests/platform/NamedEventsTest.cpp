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
        EXPECT_EQ(NamedEventObjectName(kNamedEventPrefix, c.number), std::string("/") + c.name);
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

TEST_F(NamedEventsTest, ASecondSetSharesTheEventsAndLeavesThemToTheFirst) {
    auto first = std::make_unique<CNamedEvents>(prefix_);
    {
        CNamedEvents second(prefix_);
        EXPECT_EQ(second.OpenCount(), kNamedEventCount);
        EXPECT_EQ(second.CreatedCount(), 0);
    }
    EXPECT_EQ(CountExisting(), kNamedEventCount);
    first.reset();
    EXPECT_EQ(CountExisting(), 0);
}

TEST_F(NamedEventsTest, NamesThatCannotBeMadeAreSkippedSilently) {
    CNamedEvents invalid("no/slashes/allowed_");
    EXPECT_EQ(invalid.OpenCount(), 0);

    // Taken by someone who keeps others out: only the other names are opened.
    const std::string taken = NamedEventObjectName(prefix_, 3);
    sem_t* blocker = ::sem_open(taken.c_str(), O_CREAT | O_EXCL, 0000, 0U);
    ASSERT_NE(blocker, SEM_FAILED);
    if (::geteuid() == 0) {
        // Root passes any permission check; the name is then simply shared.
        EXPECT_EQ(CNamedEvents(prefix_).OpenCount(), kNamedEventCount);
    } else {
        EXPECT_EQ(CNamedEvents(prefix_).OpenCount(), kNamedEventCount - 1);
    }
    ::sem_close(blocker);
    ::sem_unlink(taken.c_str());
}

} // namespace
} // namespace tesselix
