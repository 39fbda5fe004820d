#pragma once

#include "core/keys/KeyCatalogue.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <set>

class QEvent;
class QKeyEvent;
class QWidget;

namespace tesselix {

// Takes the desktop's own key events for a window while it is on: the window grabs the
// keyboard (so that keys the desktop keeps for itself, such as the Windows keys, reach it
// and no other window of the program sees any key), and every key event of the program is
// first shown to the handler, which says by the event's key code whether to pass it on.
class CKeyCapture final : public QObject {
    Q_OBJECT

public:
    // One key event of the desktop: the catalogue key of its native scan code, and the
    // window system's time of it in ms.
    struct KeyEvent {
        KeyCode key = kNoKey;
        bool press = false;
        bool autoRepeat = false;
        std::uint64_t timeMs = 0;
    };
    // What becomes of one key event.
    enum class Verdict { PassOn, Swallow };
    using Handler = std::function<Verdict(const KeyEvent& event)>;

    CKeyCapture(QWidget& window, Handler handler);
    ~CKeyCapture() override;

    // Starting while on or stopping while off changes nothing. The grab is taken as soon
    // as the window is on the screen.
    void Start();
    void Stop();
    bool IsOn() const { return on_; }
    // Whether the window system gave the window the keyboard.
    bool HasGrab() const { return grabbed_; }
    // How many auto-repeated key presses reached the handler since construction.
    int RepeatsSeen() const { return repeatsSeen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TryGrab();
    // Whether a press repeats a key held down. The X server repeats a held key as a
    // release and a press with the same time, which the toolkit does not always recognise
    // when the two arrive apart.
    bool IsRepeat(const QKeyEvent& event);

    QPointer<QWidget> window_;
    Handler handler_;
    bool on_ = false;
    bool grabbed_ = false;
    int repeatsSeen_ = 0;
    std::set<quint32> held_; // native scan codes pressed and not released
    struct SeenEvent {
        const QEvent* event = nullptr;
        int type = 0;
        quint32 code = 0;
        quint64 time = 0;
        bool operator==(const SeenEvent&) const = default;
    };
    SeenEvent lastSeen_;
    quint32 lastReleasedCode_ = 0;
    quint64 lastReleaseTime_ = 0;
    // The window system refuses a grab until the window is on the screen; tried again
    // until it is.
    QTimer retry_;
};

} // namespace tesselix
