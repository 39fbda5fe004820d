#include "core/device/PresenceHandling.h"

#include "core/device/CommandSet.h"
#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace tesselix {
namespace {

constexpr auto kInitialisedPollInterval = std::chrono::milliseconds(50);

} // namespace

CPresenceHandling::CPresenceHandling(CDeviceCommands& commands, AppShared& shared,
                                     CPresenceListener& listener, CUserPrompt& prompt)
    : commands_(commands), shared_(shared), listener_(listener), prompt_(prompt) {}

CPresenceHandling::~CPresenceHandling() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    pendingCounts_.clear();
    changed_.notify_all();
    std::thread last = std::move(thread_);
    lock.unlock();
    if (last.joinable()) {
        last.join();
    }
}

void CPresenceHandling::StartPresenceHandling(int count) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return;
    }
    QueueMerged(count);
    if (threadRunning_) {
        return; // the running thread takes it next
    }
    // The previous thread has let go of the queue and is only returning.
    if (thread_.joinable()) {
        thread_.join();
    }
    threadRunning_ = true;
    thread_ = std::thread(&CPresenceHandling::HandleQueuedCounts, this);
}

// Counts that wait (the running thread may be held by a message box for as long as the user
// takes) are merged: only the last count matters, and a 0 before it only in that the
// keyboard left meanwhile, so that the window lets go of the old one and takes up the new
// one. The queue thus holds at most [0, n].
void CPresenceHandling::QueueMerged(int count) {
    const bool wentAway = count != 0 && std::find(pendingCounts_.begin(), pendingCounts_.end(),
                                                  0) != pendingCounts_.end();
    pendingCounts_.clear();
    if (wentAway) {
        pendingCounts_.push_back(0);
    }
    pendingCounts_.push_back(count);
}

void CPresenceHandling::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !threadRunning_; });
}

void CPresenceHandling::HandleQueuedCounts() {
    for (;;) {
        int count = 0;
        {
            std::lock_guard lock(mutex_);
            if (pendingCounts_.empty() || stopping_) {
                threadRunning_ = false;
                changed_.notify_all();
                return;
            }
            count = pendingCounts_.front();
            pendingCounts_.pop_front();
        }
        HandleCount(count);
    }
}

void CPresenceHandling::HandleCount(int count) {
    const int lastCount = shared_.lastDeviceCount.load();
    if (count == lastCount) {
        return;
    }
    if (count != 0) {
        ReadAttachedKeyboard();
        listener_.OnKeyboardAttached();
    } else if (lastCount != 0) {
        shared_.activeProfileCache.store(-1);
        listener_.OnLastKeyboardGone();
        listener_.HideMainWindow();
    }
    if (!WaitForMainWindow()) {
        return;
    }
    listener_.ShowPresenceIcon(count != 0 ? kTrayIconKeyboard : kTrayIconNoKeyboard);
    shared_.lastDeviceCount.store(count);
    if (!shared_.firstConnectionHandled.exchange(true) && count != 0) {
        listener_.PostOpen();
    }
}

void CPresenceHandling::ReadAttachedKeyboard() {
    bool defaultKeyMapRead = false;
    {
        // One conversation, so that an Apply that comes meanwhile waits for the layout it
        // encodes from; the question below waits for the interface, so it comes after.
        const DeviceConversation conversation = commands_.Converse();
        std::array<std::uint8_t, kKeyMapSize> defaultKeyMap{};
        defaultKeyMapRead = commands_.ReadDefaultKeyMap(defaultKeyMap) == kResultSuccess;
        if (defaultKeyMapRead) {
            listener_.OnDefaultKeyMapRead(defaultKeyMap);
        } else {
            listener_.OnDefaultKeyMapUnreadable();
        }
        std::array<std::uint8_t, kSettingsBlockSize> settings{};
        if (commands_.ReadSettings(settings) == kResultSuccess) {
            shared_.macroCapacity.store(settings[kSettingsMacroCapacityAt] *
                                        static_cast<int>(kMacroCapacityUnit));
        }
    }
    if (!defaultKeyMapRead) {
        prompt_.Ask(Text("MAIN_DEFAULT_MATRIX_PROMPT"), PromptButtons::Ok, PromptIcon::Warning);
    }
}

bool CPresenceHandling::WaitForMainWindow() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        const bool initialised = listener_.IsMainWindowInitialised();
        lock.lock();
        if (initialised) {
            return true;
        }
        changed_.wait_for(lock, kInitialisedPollInterval, [this] { return stopping_; });
    }
    return false;
}

} // namespace tesselix
