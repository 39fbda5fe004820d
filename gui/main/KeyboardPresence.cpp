/*
 * Carries keyboard events from the threads they arise on to the thread of this object, where they
 * are emitted as signals. The handlers go through Deliver, which either waits for the receivers or
 * queues the signal and returns. Counts take another way, straight to the presence handling under
 * presenceMutex_, and default key maps go to the layout. End closes both the signals and the
 * counts.
 */
#include "gui/main/KeyboardPresence.h"

#include <QThread>
#include <algorithm>

namespace tesselix {

CKeyboardPresence::CKeyboardPresence(CKeyboardLayout& layout) : layout_(layout) {}

void CKeyboardPresence::HandCountsTo(CPresenceHandling& presence) {
    const std::lock_guard lock(presenceMutex_);
    presence_ = &presence;
}

void CKeyboardPresence::End() {
    // The flag goes up first, so new deliveries stop at once. Taking the mutex then waits for a
    // count still being handled, after which presence_ is no longer used.
    ended_ = true;
    const std::lock_guard lock(presenceMutex_);
    presence_ = nullptr;
}

void CKeyboardPresence::Deliver(const std::function<void()>& emitSignal, bool wait) {
    if (ended_) {
        return;
    }
    // On the object's own thread a blocking queued call would wait for itself forever, so the
    // signal is emitted directly.
    if (wait && QThread::currentThread() == thread()) {
        emitSignal();
        return;
    }
    if (wait) {
        QMetaObject::invokeMethod(
            this,
            [this, &emitSignal] {
                // End may have run since the call was queued, so the flag is checked again. The
                // reference to emitSignal holds because the caller is blocked until this is done.
                if (!ended_) {
                    emitSignal();
                }
            },
            Qt::BlockingQueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, emitSignal] {
            // The caller has gone on by now, which is why this one keeps its own copy of
            // emitSignal.
            if (!ended_) {
                emitSignal();
            }
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- presence handling

bool CKeyboardPresence::IsMainWindowInitialised() {
    return windowInitialised_.load();
}

void CKeyboardPresence::OnDefaultKeyMapRead(std::span<const std::uint8_t, kKeyMapSize> keyMap) {
    KeyMapBytes bytes{};
    std::copy(keyMap.begin(), keyMap.end(), bytes.begin());
    layout_.SetDefaultKeyMap(bytes);
}

void CKeyboardPresence::OnDefaultKeyMapUnreadable() {
    layout_.Forget();
}

void CKeyboardPresence::OnKeyboardAttached() {
    Deliver([this] { emit keyboardAttached(); }, true);
}

void CKeyboardPresence::OnLastKeyboardGone() {
    Deliver([this] { emit lastKeyboardGone(); }, true);
}

void CKeyboardPresence::HideMainWindow() {
    Deliver([this] { emit hideRequested(); }, true);
}

void CKeyboardPresence::ShowPresenceIcon(int iconId) {
    Deliver([this, iconId] { emit presenceIconChanged(iconId); }, true);
}

void CKeyboardPresence::PostOpen() {
    Deliver([this] { emit openRequested(); }, false);
}

// ---------------------------------------------------------------- device library

void CKeyboardPresence::OnKeyboardCount(int count) {
    // Under the lock, so that the presence handling is not destroyed during the call.
    const std::lock_guard lock(presenceMutex_);
    // A count that comes before HandCountsTo or after End is dropped.
    if (presence_ != nullptr) {
        presence_->StartPresenceHandling(count);
    }
}

void CKeyboardPresence::OnMacroBankSwitched(bool bankB) {
    Deliver([this, bankB] { emit macroBankSwitched(bankB); }, true);
}

void CKeyboardPresence::OnKeyboardLightingChanged() {
    Deliver([this] { emit keyboardLightingChanged(); }, false);
}

void CKeyboardPresence::OnSpecialState(bool active) {
    Deliver([this, active] { emit specialStateChanged(active); }, false);
}

} // namespace tesselix
