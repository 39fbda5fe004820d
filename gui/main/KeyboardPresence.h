#pragma once

#include "core/device/DeviceLink.h"
#include "core/device/PresenceHandling.h"
#include "core/keys/AssignmentWriter.h"

#include <QObject>
#include <atomic>
#include <functional>
#include <mutex>

namespace tesselix {

// What the presence handling and the device library tell the window, as signals on the
// interface thread. Their calls come on presence and library threads: the blocking ones
// return once the window has handled the signal, the others are queued. After End() every
// call returns at once and no keyboard count reaches the presence handling any more, so
// that an ending window runs nothing for a keyboard. Its owner keeps it until the device
// link and the presence handling are gone.
class CKeyboardPresence final : public QObject, public CPresenceListener, public CDeviceEventSink {
    Q_OBJECT

public:
    // `layout` takes the keyboard's default key map as soon as it is read.
    explicit CKeyboardPresence(CKeyboardLayout& layout);

    // Counts reported from here on go to `presence`.
    void HandCountsTo(CPresenceHandling& presence);
    // The window's 'INIT' step has run: the presence handling may change the icon.
    void MarkWindowInitialised() { windowInitialised_ = true; }
    bool WindowInitialised() const { return windowInitialised_.load(); }
    // After this returns no call reaches the presence handling or the window.
    void End();

signals:
    // Blocking: the presence thread waits until the window has handled it.
    void keyboardAttached();
    void lastKeyboardGone();
    void hideRequested();
    void presenceIconChanged(int iconId);
    void macroBankSwitched(bool bankB);
    // Queued: nobody waits.
    void openRequested();
    void keyboardLightingChanged();
    void specialStateChanged(bool active);

private:
    // ---- CPresenceListener, on a presence thread.
    bool IsMainWindowInitialised() override;
    void OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) override;
    void OnDefaultKeyMapUnreadable() override;
    void OnKeyboardAttached() override;
    void OnLastKeyboardGone() override;
    void HideMainWindow() override;
    void ShowPresenceIcon(int iconId) override;
    void PostOpen() override;

    // ---- CDeviceEventSink, on a library thread.
    void OnKeyboardCount(int count) override;
    void OnMacroBankSwitched(bool bankB) override;
    void OnKeyboardLightingChanged() override;
    void OnSpecialState(bool active) override;

    // Runs `emitSignal` on the interface thread, waiting for it when `wait`; nothing once
    // ended.
    void Deliver(const std::function<void()>& emitSignal, bool wait);

    CKeyboardLayout& layout_;
    std::atomic<bool> windowInitialised_{false};
    std::atomic<bool> ended_{false};
    std::mutex presenceMutex_;
    CPresenceHandling* presence_ = nullptr; // guarded by the mutex above
};

} // namespace tesselix
