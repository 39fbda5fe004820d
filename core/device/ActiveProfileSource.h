#pragma once

namespace tesselix {

// Tells the keyboard's active onboard profile: 0..2, or -1 while it is unknown or no
// keyboard is there. The main window answers it for its panes and dialogs from its making
// to its end, before a keyboard is linked as well.
class CActiveProfileSource {
public:
    virtual int ActiveProfile() const = 0;

protected:
    ~CActiveProfileSource() = default;
};

} // namespace tesselix
