/*
 * Sends key and pointer events to the X server over a connection of its own, so they reach the
 * tested program as real input would. Call Available() first: the other methods use the display
 * without checking it.
 */
#include "tests/gui/XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace tesselix::test {

CXTestKeyboard::CXTestKeyboard() : display_(XOpenDisplay(nullptr)) {}

CXTestKeyboard::~CXTestKeyboard() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool CXTestKeyboard::Available() const {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    return display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
}

void CXTestKeyboard::Press(unsigned evdevCode) {
    Send(evdevCode, true);
}

void CXTestKeyboard::Release(unsigned evdevCode) {
    Send(evdevCode, false);
}

void CXTestKeyboard::Send(unsigned evdevCode, bool press) {
    // KEY_A, 30 for Linux, goes out as X keycode 38.
    XTestFakeKeyEvent(display_, evdevCode + 8, press ? True : False, CurrentTime);
    // Waits until the server has handled the event, so the next step of a test cannot overtake it.
    XSync(display_, False);
}

void CXTestKeyboard::Click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

bool CXTestKeyboard::KeyboardIsFree() {
    // A successful grab is given back at once, or the question itself would take the keyboard from
    // the program.
    const int result = XGrabKeyboard(display_, DefaultRootWindow(display_), False, GrabModeAsync,
                                     GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
        XUngrabKeyboard(display_, CurrentTime);
    }
    XSync(display_, False);
    return result == GrabSuccess;
}

void CXTestKeyboard::SetRepeat(unsigned delayMs, unsigned intervalMs) {
    XkbSetAutoRepeatRate(display_, XkbUseCoreKbd, delayMs, intervalMs);
    XAutoRepeatOn(display_);
    XSync(display_, False);
}

} // namespace tesselix::test
