#pragma once

// Stands in for the main window that the presence handling talks to.

#include "core/device/PresenceHandling.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesselix::test {

// Keeps what the main window was told, in order, the default key map it was given, and
// whether two presence threads ever talked to it at once.
class CPresenceRecorder final : public CPresenceListener {
public:
    std::atomic<bool> initialised{true};

    bool IsMainWindowInitialised() override { return initialised; }
    void OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) override {
        {
            const std::lock_guard lock(mutex_);
            defaultKeyMap_.assign(keyMap.begin(), keyMap.end());
        }
        Add("default map");
    }
    void OnDefaultKeyMapUnreadable() override { Add("default map unreadable"); }
    void OnKeyboardAttached() override { Add("PROF"); }
    void OnLastKeyboardGone() override { Add("gone"); }
    void HideMainWindow() override { Add("hide"); }
    void ShowPresenceIcon(int iconId) override { Add("icon " + std::to_string(iconId)); }
    void PostOpen() override { Add("OPEN"); }

    std::vector<std::string> Events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::uint8_t> DefaultKeyMap() const {
        const std::lock_guard lock(mutex_);
        return defaultKeyMap_;
    }
    bool Overlapped() const { return overlapped_; }

private:
    void Add(std::string event) {
        if (++active_ > 1) {
            overlapped_ = true;
        }
        // Widens the window in which two threads would meet.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            const std::lock_guard lock(mutex_);
            events_.push_back(std::move(event));
        }
        --active_;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::uint8_t> defaultKeyMap_;
    std::atomic<int> active_{0};
    std::atomic<bool> overlapped_{false};
};

} // namespace tesselix::test
