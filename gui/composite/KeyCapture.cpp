/*
 * While capture is on, an application-wide event filter hands key presses and releases to a
 * handler, whose verdict decides whether each event goes on to its receiver. Start installs the
 * filter at once and tries to grab the keyboard for the window, retrying on a timer until that
 * works; Stop undoes both. Repeat detection depends on the held keys and last release remembered
 * from earlier events.
 */
#include "gui/composite/KeyCapture.h"

#include "platform/ScanCodes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace tesselix {
namespace {

constexpr int kGrabRetryMs = 20;

} // namespace

CKeyCapture::CKeyCapture(QWidget& window, Handler handler)
    : window_(&window), handler_(std::move(handler)) {
    retry_.setInterval(kGrabRetryMs);
    connect(&retry_, &QTimer::timeout, this, &CKeyCapture::TryGrab);
}

CKeyCapture::~CKeyCapture() {
    Stop();
}

void CKeyCapture::Start() {
    if (on_) {
        return;
    }
    on_ = true;
    // A key left over from an earlier capture would make its next first press count as a repeat.
    held_.clear();
    lastReleasedCode_ = 0;
    qApp->installEventFilter(this);
    TryGrab();
}

void CKeyCapture::Stop() {
    if (!on_) {
        return;
    }
    on_ = false;
    retry_.stop();
    qApp->removeEventFilter(this);
    if (window_ != nullptr && grabbed_) {
        window_->releaseKeyboard();
    }
    grabbed_ = false;
}

void CKeyCapture::TryGrab() {
    if (!on_ || grabbed_ || window_ == nullptr) {
        retry_.stop();
        return;
    }
    QWindow* handle = window_->windowHandle();
    // The grab needs a native window that is already exposed, so a call made too early falls
    // through to another try 20 ms later.
    if (window_->isVisible() && handle != nullptr && handle->isExposed() &&
        handle->setKeyboardGrabEnabled(true)) {
        // Also routes the program's own key events to the window.
        window_->grabKeyboard();
        grabbed_ = true;
        retry_.stop();
        return;
    }
    retry_.start();
}

bool CKeyCapture::IsRepeat(const QKeyEvent& event) {
    const quint32 code = event.nativeScanCode();
    if (event.type() == QEvent::KeyRelease) {
        held_.erase(code);
        lastReleasedCode_ = code;
        lastReleaseTime_ = event.timestamp();
        return false;
    }
    // A held key may also repeat as release and press pairs sharing one timestamp: code 30
    // released at 5000 and pressed at 5000 is a repeat, pressed at 5080 it is not.
    const bool repeat = event.isAutoRepeat() || held_.contains(code) ||
                        (code == lastReleasedCode_ && event.timestamp() == lastReleaseTime_);
    held_.insert(code);
    return repeat;
}

bool CKeyCapture::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    const auto& keyEvent = static_cast<const QKeyEvent&>(*event);
    // An event passed on travels up to the parents of its receiver and comes by again.
    const SeenEvent seen{event, event->type(), keyEvent.nativeScanCode(), keyEvent.timestamp()};
    // This must come before IsRepeat, which would find the code in held_ on the second pass and
    // report a fresh press as a repeat.
    if (seen == lastSeen_) {
        return false;
    }
    lastSeen_ = seen;
    KeyEvent captured{.key = KeyCodeFromNativeScanCode(keyEvent.nativeScanCode()),
                      .press = event->type() == QEvent::KeyPress,
                      .autoRepeat = IsRepeat(keyEvent),
                      .timeMs = keyEvent.timestamp()};
    if (captured.press && captured.autoRepeat) {
        ++repeatsSeen_;
    }
    return handler_(captured) == Verdict::Swallow;
}

} // namespace tesselix
