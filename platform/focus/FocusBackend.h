#pragma once

#include "core/apprules/AppRules.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tesselix {

// Tells which window has the focus, from one desktop's own interface. A backend reports
// through its listener on the thread that made it: at the start for the window focused
// then, if any (possibly before the maker returns), then from the event loop at every
// change of the focused window and at every title change of it. It polls nothing: it
// waits on the desktop's events.
class CFocusBackend {
public:
    using Listener = std::function<void(const FocusedWindow& window)>;

    virtual ~CFocusBackend() = default;
    // The backend's name for people: "X11", "wlroots".
    virtual QString Name() const = 0;
    // False once the desktop's connection was lost; the backend reports nothing more.
    virtual bool Connected() const = 0;
    // One window of each application that has windows now, where the desktop tells; the
    // title is the window's. Empty where it does not.
    virtual std::vector<FocusedWindow> RunningApplications() const { return {}; }
};

// The backend that serves this session, and why none does when none does.
struct FocusBackendChoice {
    std::unique_ptr<CFocusBackend> backend;
    // When there is no backend: the desktop found (XDG_CURRENT_DESKTOP, or "X11" or
    // "Wayland") and what it lacks, for the window's line.
    QString desktop;
    QString problem;
};

// Chooses at run time: on Wayland the wlroots protocol when the compositor offers it, on
// X11 the window manager's _NET_ACTIVE_WINDOW. TESSELIX_FOCUS_BACKEND=x11 or wlroots
// forces one.
FocusBackendChoice MakeFocusBackend(CFocusBackend::Listener listener);

// The backends on their own (each null when its desktop is not there or lacks the
// interface; `problem` then says why).
std::unique_ptr<CFocusBackend> MakeX11FocusBackend(CFocusBackend::Listener listener,
                                                   QString& problem);
std::unique_ptr<CFocusBackend> MakeWlrootsFocusBackend(CFocusBackend::Listener listener,
                                                       QString& problem);

} // namespace tesselix
