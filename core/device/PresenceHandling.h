#pragma once

#include "core/base/AppShared.h"
#include "core/base/UserPrompt.h"
#include "core/device/DeviceCommands.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <thread>

namespace tesselix {

inline constexpr int kTrayIconNoKeyboard = 128;
inline constexpr int kTrayIconKeyboard = 141;

// How the presence handling reaches the main window. Every call comes on a presence
// thread; the window carries out the work on its interface thread.
class CPresenceListener {
public:
    virtual ~CPresenceListener() = default;
    // Whether the window's 'INIT' step has run; polled every 50 ms before the icon changes.
    virtual bool IsMainWindowInitialised() = 0;
    // The keyboard's own default key map, to replace the held one.
    virtual void OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) = 0;
    // The attached keyboard's default key map could not be read: the held one may be
    // another keyboard's. Called inside the attach's conversation, before the question.
    virtual void OnDefaultKeyMapUnreadable() {}
    // 'PROF' 0x5452: a keyboard was attached and its settings read. Returns when the window
    // has handled it (downloading the key maps and macros, loading the profile image,
    // reading the lighting).
    virtual void OnKeyboardAttached() = 0;
    // 0x4753: the last keyboard has gone. Returns when the window has closed its
    // sub-dialogs.
    virtual void OnLastKeyboardGone() = 0;
    virtual void HideMainWindow() = 0;
    // Shows this notification-area icon and remembers it as the one to restore.
    virtual void ShowPresenceIcon(int iconId) = 0;
    // 'OPEN' 0x5350, posted: show the window on the first connection. Returns at once.
    virtual void PostOpen() = 0;
};

// Handles each reported count of attached keyboards on a short-lived presence thread.
// Counts are handled one after another in the order they were reported, never two at
// once, so each compares with the count its predecessor left in `lastDeviceCount`. Counts
// that wait while one is handled are merged: the last one, after a 0 when the keyboard
// left meanwhile (so a replug is still seen), and nothing else.
class CPresenceHandling {
public:
    // `prompt` is asked from the presence thread.
    CPresenceHandling(CDeviceCommands& commands, AppShared& shared, CPresenceListener& listener,
                      CUserPrompt& prompt);
    // Drops the counts not yet handled, stops waiting for the main window and waits for
    // the running presence thread to end.
    ~CPresenceHandling();
    CPresenceHandling(const CPresenceHandling&) = delete;
    CPresenceHandling& operator=(const CPresenceHandling&) = delete;

    // Queues the count for a presence thread (merged with those still waiting) and returns
    // at once.
    void StartPresenceHandling(int count);
    // Returns once every count reported so far has been handled.
    void WaitUntilIdle();

private:
    void QueueMerged(int count); // under mutex_
    void HandleQueuedCounts();
    void HandleCount(int count);
    void ReadAttachedKeyboard();
    bool WaitForMainWindow();

    CDeviceCommands& commands_;
    AppShared& shared_;
    CPresenceListener& listener_;
    CUserPrompt& prompt_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> pendingCounts_;
    bool threadRunning_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tesselix
