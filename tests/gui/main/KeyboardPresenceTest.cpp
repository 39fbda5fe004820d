// The keyboard's presence and the device library reach the window only as signals on the
// interface thread: the blocking calls return once the window has handled them, and once
// ended nothing reaches it, not even a signal queued before.

#include "gui/main/KeyboardPresence.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

// Runs `calls` on a thread of their own, delivering the interface thread's events until they
// return.
void CallFromAnotherThread(const std::function<void()>& calls) {
    auto done = std::async(std::launch::async, calls);
    while (done.wait_for(1ms) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    done.get();
}

class KeyboardPresenceTest : public ::testing::Test {
protected:
    CKeyboardLayout layout_;
    CKeyboardPresence presence_{layout_};
    CPresenceListener& listener_ = presence_;
    CDeviceEventSink& sink_ = presence_;
};

TEST_F(KeyboardPresenceTest, BlockingCallsReturnOnceTheWindowHandledThem) {
    std::atomic<int> handled = 0;
    const auto handle = [&] { ++handled; };
    QObject::connect(&presence_, &CKeyboardPresence::keyboardAttached, handle);
    QObject::connect(&presence_, &CKeyboardPresence::lastKeyboardGone, handle);
    QObject::connect(&presence_, &CKeyboardPresence::hideRequested, handle);
    QObject::connect(&presence_, &CKeyboardPresence::presenceIconChanged, handle);
    QObject::connect(&presence_, &CKeyboardPresence::macroBankSwitched, handle);
    QSignalSpy icon(&presence_, &CKeyboardPresence::presenceIconChanged);
    QSignalSpy bank(&presence_, &CKeyboardPresence::macroBankSwitched);
    std::vector<int> seen;
    CallFromAnotherThread([&] {
        listener_.OnKeyboardAttached();
        seen.push_back(handled);
        listener_.ShowPresenceIcon(kTrayIconKeyboard);
        seen.push_back(handled);
        sink_.OnMacroBankSwitched(true);
        seen.push_back(handled);
        listener_.HideMainWindow();
        seen.push_back(handled);
        listener_.OnLastKeyboardGone();
        seen.push_back(handled);
    });
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5}));
    ASSERT_EQ(icon.count(), 1);
    EXPECT_EQ(icon.first().first().toInt(), kTrayIconKeyboard);
    ASSERT_EQ(bank.count(), 1);
    EXPECT_TRUE(bank.first().first().toBool());
}

TEST_F(KeyboardPresenceTest, QueuedCallsArriveLaterAndNotAtAllOnceEnded) {
    QSignalSpy open(&presence_, &CKeyboardPresence::openRequested);
    QSignalSpy lighting(&presence_, &CKeyboardPresence::keyboardLightingChanged);
    QSignalSpy special(&presence_, &CKeyboardPresence::specialStateChanged);
    CallFromAnotherThread([&] {
        listener_.PostOpen();
        sink_.OnKeyboardLightingChanged();
        sink_.OnSpecialState(true);
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(lighting.count(), 1);
    EXPECT_EQ(special.count(), 1);

    // Queued before the end, delivered after it: an ending window opens nothing.
    listener_.PostOpen();
    sink_.OnSpecialState(false);
    presence_.End();
    QCoreApplication::processEvents();
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(special.count(), 1);
}

TEST_F(KeyboardPresenceTest, OnceEndedBlockingCallsReturnWithoutTheWindow) {
    QSignalSpy attached(&presence_, &CKeyboardPresence::keyboardAttached);
    QSignalSpy bank(&presence_, &CKeyboardPresence::macroBankSwitched);
    presence_.End();
    // No event is delivered meanwhile: a call that waited for the window would not return.
    auto done = std::async(std::launch::async, [&] {
        listener_.OnKeyboardAttached();
        listener_.OnLastKeyboardGone();
        sink_.OnMacroBankSwitched(false);
        sink_.OnKeyboardCount(1);
    });
    const bool returned = done.wait_for(2s) == std::future_status::ready;
    while (done.wait_for(1ms) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(attached.count(), 0);
    EXPECT_EQ(bank.count(), 0);
}

TEST_F(KeyboardPresenceTest, TheDefaultKeyMapReadGoesStraightIntoTheLayout) {
    KeyMapBytes read{};
    read.fill(0x2A);
    listener_.OnDefaultKeyMapRead(read);
    EXPECT_EQ(layout_.DefaultKeyMap(), read);
}

} // namespace
} // namespace tesselix
