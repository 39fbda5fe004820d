/*
 * Follows the focused window through the _NET_ACTIVE_WINDOW property that the window manager keeps
 * on the root window. The factory connects and finds the root, Start subscribes to the root's
 * property changes and reports the window active at that moment, and a socket notifier then runs
 * HandleEvents. The followed window is remembered in active_: another value on the root moves the
 * subscription and reports, while a title change on the followed window only reports. Window
 * details are not cached but asked from the server with blocking requests each time.
 */
#include "platform/focus/FocusBackend.h"

#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <xcb/xcb.h>

namespace tesselix {

namespace {

// Larger property values are cut: no title or class name needs more.
constexpr std::uint32_t kMaxPropertyLongs = 1024;

// xcb hands out replies and events allocated with malloc, so they must go back through free and
// not delete.
template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

class CX11FocusBackend final : public CFocusBackend {
public:
    // Takes over the connection, which the destructor closes even when Start fails.
    CX11FocusBackend(xcb_connection_t* connection, xcb_window_t root, Listener listener)
        : connection_(connection), root_(root), listener_(std::move(listener)) {}

    ~CX11FocusBackend() override {
        // The notifier must stop watching the descriptor before the disconnect closes it.
        notifier_.reset();
        xcb_disconnect(connection_);
    }

    // False when the window manager does not keep _NET_ACTIVE_WINDOW.
    bool Start(QString& problem) {
        activeWindowAtom_ = Atom("_NET_ACTIVE_WINDOW");
        clientListAtom_ = Atom("_NET_CLIENT_LIST");
        netWmNameAtom_ = Atom("_NET_WM_NAME");
        utf8StringAtom_ = Atom("UTF8_STRING");
        const xcb_atom_t supportedAtom = Atom("_NET_SUPPORTED");
        // Interning creates an unknown atom, so a valid atom says nothing about the window
        // manager; its _NET_SUPPORTED list decides.
        if (activeWindowAtom_ == XCB_ATOM_NONE || !Supports(supportedAtom, activeWindowAtom_)) {
            problem = QStringLiteral("the window manager does not announce the focused window "
                                     "(_NET_ACTIVE_WINDOW)");
            return false;
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Subscribed before the active window is read below, so that a change after that reading
        // still raises an event.
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
        // Reports at once when a window is active. With none, the value equals the initial active_
        // and the listener hears nothing yet.
        FollowActiveWindow();
        return true;
    }

    QString Name() const override { return QStringLiteral("X11"); }
    std::vector<FocusedWindow> RunningApplications() const override {
        std::vector<FocusedWindow> windows;
        // A missing list gives no bytes and so no windows. The cut at 1024 longs, 4096 bytes,
        // leaves at most 1024 windows, and each costs two or three round trips in Describe.
        const std::string clients = Property(root_, clientListAtom_, XCB_ATOM_WINDOW);
        for (std::size_t at = 0; at + sizeof(xcb_window_t) <= clients.size();
             at += sizeof(xcb_window_t)) {
            xcb_window_t window = XCB_WINDOW_NONE;
            std::memcpy(&window, clients.data() + at, sizeof window);
            windows.push_back(Describe(window));
        }
        return OneWindowPerApplication(std::move(windows));
    }
    bool Connected() const override { return xcb_connection_has_error(connection_) == 0; }

private:
    // Waits for the server's answer; XCB_ATOM_NONE means the request failed, as the 0 asks for the
    // atom to be created when it does not exist.
    xcb_atom_t Atom(const char* name) {
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The property's bytes, cut to kMaxPropertyLongs, when it has the type and 8 or 32 bits.
    std::string Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, type, 0, kMaxPropertyLongs),
            nullptr));
        // No reply comes for a window that has closed in the meantime, and a missing property or
        // one of another type comes back with a different type. Callers see an empty string for
        // all of these.
        if (!reply || reply->type != type || (reply->format != 8 && reply->format != 32)) {
            return {};
        }
        // Counted in bytes whatever the format: three 32-bit atoms give 12.
        const int length = xcb_get_property_value_length(reply.get());
        if (length <= 0) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(length));
    }

    bool Supports(xcb_atom_t supported, xcb_atom_t atom) {
        const std::string atoms = Property(root_, supported, XCB_ATOM_ATOM);
        for (std::size_t at = 0; at + sizeof(xcb_atom_t) <= atoms.size();
             at += sizeof(xcb_atom_t)) {
            xcb_atom_t value = 0;
            // The reply holds native 32-bit values, in the connection's byte order.
            std::memcpy(&value, atoms.data() + at, sizeof value);
            if (value == atom) {
                return true;
            }
        }
        return false;
    }

    // XCB_WINDOW_NONE stands for both no active window and a property that is missing or too
    // short.
    xcb_window_t ActiveWindow() {
        const std::string value = Property(root_, activeWindowAtom_, XCB_ATOM_WINDOW);
        xcb_window_t window = XCB_WINDOW_NONE;
        if (value.size() >= sizeof window) {
            std::memcpy(&window, value.data(), sizeof window);
        }
        return window;
    }

    void FollowActiveWindow() {
        const xcb_window_t window = ActiveWindow();
        // The property can be written again with the same window, which is no change of focus.
        if (window == active_) {
            return;
        }
        const std::uint32_t none = 0;
        const std::uint32_t titleChanges = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (active_ != XCB_WINDOW_NONE) {
            // An empty mask ends our events from the old window. If that window is already
            // destroyed, the error arrives as an event, which HandleEvents skips.
            xcb_change_window_attributes(connection_, active_, XCB_CW_EVENT_MASK, &none);
        }
        active_ = window;
        if (active_ != XCB_WINDOW_NONE) {
            // Comes before the report, so a title set after Report has read it still raises an
            // event.
            xcb_change_window_attributes(connection_, active_, XCB_CW_EVENT_MASK, &titleChanges);
        }
        xcb_flush(connection_);
        Report();
    }

    FocusedWindow Describe(xcb_window_t window) const {
        FocusedWindow focused;
        focused.windowId = window;
        // Without an active window the listener gets an otherwise empty entry with this id, which
        // is how it learns that nothing has the focus.
        if (window == XCB_WINDOW_NONE) {
            return focused;
        }
        // WM_CLASS: the instance name, a zero byte, the class name, a zero byte.
        const std::string wmClass = Property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        // The bytes "xterm", 0, "XTerm", 0 give otherAppId "xterm" and appId "XTerm". Without a
        // zero byte the whole value becomes otherAppId and appId stays empty.
        const std::size_t split = wmClass.find('\0');
        focused.otherAppId = wmClass.substr(0, split);
        if (split != std::string::npos) {
            const std::string rest = wmClass.substr(split + 1);
            focused.appId = rest.substr(0, rest.find('\0'));
        }
        focused.title = Property(window, netWmNameAtom_, utf8StringAtom_);
        // Older programs set only WM_NAME. It is read as STRING, so a value of another type leaves
        // the title empty.
        if (focused.title.empty()) {
            focused.title = Property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        }
        return focused;
    }

    void Report() { listener_(Describe(active_)); }

    void HandleEvents() {
        // Runs until the queue is empty, because waiting for a reply can move events from the
        // socket into xcb's queue, where the notifier does not see them.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const XcbReply<xcb_generic_event_t> owned(event);
            // The top bit marks events sent by another client: 0x9C and 0x1C both mean a property
            // change, number 28. Errors have type 0 and are skipped here as well.
            if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) {
                continue;
            }
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == root_ && change->atom == activeWindowAtom_) {
                FollowActiveWindow();
            } else if (change->window == active_ &&
                       (change->atom == netWmNameAtom_ || change->atom == XCB_ATOM_WM_NAME)) {
                Report();
            }
        }
        if (!Connected()) {
            // A broken connection does not recover, and its readable socket would wake the event
            // loop again and again.
            notifier_->setEnabled(false);
        }
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    Listener listener_;
    std::unique_ptr<QSocketNotifier> notifier_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    xcb_atom_t clientListAtom_ = XCB_ATOM_NONE;
    xcb_atom_t netWmNameAtom_ = XCB_ATOM_NONE;
    xcb_atom_t utf8StringAtom_ = XCB_ATOM_NONE;
    xcb_window_t active_ = XCB_WINDOW_NONE;
};

} // namespace

std::unique_ptr<CFocusBackend> MakeX11FocusBackend(CFocusBackend::Listener listener,
                                                   QString& problem) {
    int screenNumber = 0;
    // xcb_connect returns an object even when it fails, so that one has to be disconnected too.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        problem = QStringLiteral("no X display can be opened");
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // With two screens, number 1 takes one step and leaves rem at 1; number 2 takes two steps and
    // leaves 0, which is refused below.
    for (int n = 0; n < screenNumber && screens.rem > 0; ++n) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        xcb_disconnect(connection);
        problem = QStringLiteral("the X display has no such screen");
        return nullptr;
    }
    // From here on the backend owns the connection; the returns above had to close it themselves.
    auto backend =
        std::make_unique<CX11FocusBackend>(connection, screens.data->root, std::move(listener));
    if (!backend->Start(problem)) {
        return nullptr;
    }
    return backend;
}

} // namespace tesselix
