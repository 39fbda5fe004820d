/*
 * Follows the focused window on compositors that offer the wlr foreign toplevel protocol and
 * passes each change to a listener. The factory connects, Start binds the manager and makes two
 * round trips, and from then on a socket notifier drives Dispatch, which runs the static event
 * handlers. These gather a window's title, app id and state in the pending fields of its Toplevel,
 * and the done event commits them and decides whether to report. The listener can therefore be
 * called during Start, before the factory has returned.
 */
#include "platform/focus/FocusBackend.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cstring>
#include <list>
#include <wayland-client.h>

namespace tesselix {

namespace {

// The highest version whose events the listeners below handle.
constexpr std::uint32_t kManagerVersion = 3;

class CWlrootsFocusBackend final : public CFocusBackend {
public:
    // Takes over the display: the destructor disconnects it, even when Start fails.
    CWlrootsFocusBackend(wl_display* display, Listener listener)
        : display_(display), listener_(std::move(listener)) {}

    // The notifier goes first because it watches the descriptor that the disconnect closes, and
    // the proxies go before the display they belong to. The null checks cover a Start that stopped
    // halfway and a manager already destroyed by OnFinished.
    ~CWlrootsFocusBackend() override {
        notifier_.reset();
        for (Toplevel& toplevel : toplevels_) {
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        }
        if (manager_ != nullptr) {
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
        if (registry_ != nullptr) {
            wl_registry_destroy(registry_);
        }
        wl_display_disconnect(display_);
    }

    // To be called once, on an object that will not move: the proxies keep raw pointers to it.
    // After false the object is only good for destruction.
    bool Start(QString& problem) {
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &kRegistryListener, this);
        // The first round trip brings the globals, the second the toplevels of the manager.
        if (wl_display_roundtrip(display_) < 0 || manager_ == nullptr) {
            problem = QStringLiteral("the compositor does not offer the foreign toplevel "
                                     "protocol (zwlr_foreign_toplevel_manager_v1)");
            return false;
        }
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        if (wl_display_roundtrip(display_) < 0) {
            problem = QStringLiteral("the connection to the compositor was lost");
            return false;
        }
        // Created only now because the round trips above read the socket themselves.
        notifier_ =
            std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Dispatch(); });
        return true;
    }

    QString Name() const override { return QStringLiteral("wlroots"); }
    bool Connected() const override { return connected_; }
    // Takes the pending values, since reported stays empty for a window that has never been
    // activated.
    std::vector<FocusedWindow> RunningApplications() const override {
        std::vector<FocusedWindow> windows;
        for (const Toplevel& toplevel : toplevels_) {
            windows.push_back(toplevel.pending);
        }
        return OneWindowPerApplication(std::move(windows));
    }

private:
    // One window of the compositor. Events write the pending fields one by one, and they count as
    // a consistent whole only at the done event.
    struct Toplevel {
        // The handle's events carry only the Toplevel as their data, so this is their way back to
        // the backend.
        CWlrootsFocusBackend* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        // Our own counter, from 1 upwards and not reused, so two windows with the same title and
        // app id stay distinct.
        unsigned long long id = 0;
        FocusedWindow pending;
        bool pendingActivated = false;
        bool activated = false;
        // What the listener last got for this window; compared with pending to keep unchanged
        // properties from being reported again.
        FocusedWindow reported;
    };

    void Dispatch() {
        // Preparing a read succeeds only while no events are queued. Otherwise the read is
        // skipped, the queued events are dispatched below, and the still readable socket wakes the
        // notifier again.
        if (wl_display_prepare_read(display_) == 0 && wl_display_read_events(display_) < 0) {
            connected_ = false;
        }
        if (wl_display_dispatch_pending(display_) < 0 || wl_display_flush(display_) < 0) {
            connected_ = false;
        }
        // OnFinished may also have cleared the flag during the dispatch. A closed socket stays
        // readable, so an enabled notifier would keep waking the event loop.
        if (!connected_) {
            notifier_->setEnabled(false);
        }
    }

    // The done event completes a toplevel's properties: a window that became activated, or
    // the activated one with another title or app id, is reported.
    void Done(Toplevel& toplevel) {
        // When focus moves from A to B, A's done event only clears its flag and B's is reported. A
        // window that regains focus is reported even with its old title, since wasActivated is
        // false then.
        const bool wasActivated = toplevel.activated;
        toplevel.activated = toplevel.pendingActivated;
        if (toplevel.activated && (!wasActivated || toplevel.pending != toplevel.reported)) {
            toplevel.reported = toplevel.pending;
            listener_(toplevel.reported);
        }
    }

    // The Toplevel is gone after this, so a handler that calls it must not touch its data again.
    // The handle is only compared by address once destroyed.
    void Closed(zwlr_foreign_toplevel_handle_v1* handle) {
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        toplevels_.remove_if([handle](const Toplevel& t) { return t.handle == handle; });
    }

    // The data pointer is the one given with the listener: a Toplevel for handle events, the
    // backend for registry and manager events.
    static Toplevel& Of(void* data) { return *static_cast<Toplevel*>(data); }
    static CWlrootsFocusBackend& Self(void* data) {
        return *static_cast<CWlrootsFocusBackend*>(data);
    }

    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version) {
        CWlrootsFocusBackend& self = Self(data);
        // Only the first matching global is bound. The lower version wins: an offer of 2 binds 2,
        // an offer of 5 binds 3, so no event arrives that the listener table has no entry for.
        if (self.manager_ == nullptr &&
            std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
            self.manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                                 std::min(version, kManagerVersion)));
        }
    }
    // Empty but needed, as libwayland aborts on an event whose listener entry is null.
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                           zwlr_foreign_toplevel_handle_v1* handle) {
        CWlrootsFocusBackend& self = Self(data);
        // Built in place in the list, because the address of this element becomes the handle's
        // listener data.
        Toplevel& toplevel = self.toplevels_.emplace_back();
        toplevel.owner = &self;
        toplevel.handle = handle;
        toplevel.id = ++self.lastId_;
        toplevel.pending.windowId = toplevel.id;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &toplevel);
    }
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        CWlrootsFocusBackend& self = Self(data);
        zwlr_foreign_toplevel_manager_v1_destroy(self.manager_);
        // Keeps the destructor from destroying the manager a second time.
        self.manager_ = nullptr;
        self.connected_ = false;
    }

    static void OnTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        Of(data).pending.title = title;
    }
    static void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        Of(data).pending.appId = appId;
    }
    static void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    // Each event carries the full set of states, so a missing activated value means the window
    // lost the focus, and an empty array clears the flag too.
    static void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        // 32-bit values in the host's order, as every Wayland array of this protocol.
        bool activated = false;
        const auto* bytes = static_cast<const char*>(states->data);
        for (std::size_t at = 0; at + sizeof(std::uint32_t) <= states->size;
             at += sizeof(std::uint32_t)) {
            std::uint32_t state = 0;
            std::memcpy(&state, bytes + at, sizeof state);
            activated = activated || state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        }
        Of(data).pendingActivated = activated;
    }
    static void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
        Of(data).owner->Done(Of(data));
    }
    static void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        Of(data).owner->Closed(handle);
    }
    static void OnParent(void*, zwlr_foreign_toplevel_handle_v1*,
                         zwlr_foreign_toplevel_handle_v1*) {}

    // libwayland keeps the address of a listener table instead of copying it, so the tables are
    // static and outlive each proxy.
    static constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{OnToplevel,
                                                                                OnFinished};
    // The order is that of the protocol's events; OnOutput stands twice, for entering and leaving
    // an output.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
        OnTitle, OnAppId, OnOutput, OnOutput, OnState, OnDone, OnClosed, OnParent};

    wl_display* display_;
    Listener listener_;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::list<Toplevel> toplevels_; // a list: listeners keep pointers to its elements
    std::unique_ptr<QSocketNotifier> notifier_;
    unsigned long long lastId_ = 0;
    bool connected_ = true;
};

} // namespace

// On failure the result is null and `problem` holds the reason. Once the backend exists it owns
// the display, so a failed Start needs no disconnect here.
std::unique_ptr<CFocusBackend> MakeWlrootsFocusBackend(CFocusBackend::Listener listener,
                                                       QString& problem) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        problem = QStringLiteral("no Wayland compositor can be reached");
        return nullptr;
    }
    auto backend = std::make_unique<CWlrootsFocusBackend>(display, std::move(listener));
    if (!backend->Start(problem)) {
        return nullptr;
    }
    return backend;
}

} // namespace tesselix
