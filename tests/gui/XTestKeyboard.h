#pragma once

// The keyboard (and the pointer) of the X server's test extension, for tests of code that reads the
// native scan codes of real key events. Its own connection to the display; X's headers stay in the
// source file (their macros clash with other headers).

struct _XDisplay;

namespace tesselix::test {

class CXTestKeyboard {
public:
    CXTestKeyboard();
    ~CXTestKeyboard();
    CXTestKeyboard(const CXTestKeyboard&) = delete;
    CXTestKeyboard& operator=(const CXTestKeyboard&) = delete;

    // False without an X display or without the test extension.
    bool Available() const;
    // Keys are named by their Linux input event code; the X server numbers them 8 higher.
    void Press(unsigned evdevCode);
    void Release(unsigned evdevCode);
    // The pointer moves to a point of the screen and clicks its left button there.
    void Click(int x, int y);
    // Whether another client could take the keyboard now, that is nobody holds it.
    bool KeyboardIsFree();
    // The server's auto-repeat: first repeat after `delayMs`, then every `intervalMs`.
    void SetRepeat(unsigned delayMs, unsigned intervalMs);

private:
    void Send(unsigned evdevCode, bool press);

    _XDisplay* display_;
};

} // namespace tesselix::test
