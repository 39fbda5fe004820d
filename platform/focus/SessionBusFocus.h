#pragma once

#include "platform/focus/FocusBackend.h"

#include <QDBusContext>
#include <QObject>
#include <QString>

namespace tesselix {

// Desktops whose compositor tells no other program which window is active (KWin, GNOME
// Shell) run a small script of ours inside them that calls us back on the session bus:
// object kFocusObjectPath, interface kFocusInterface, method WindowActivated(s appId,
// s title, s windowKey), where windowKey names the window for as long as it lives (a
// title change of the focused window comes with the same key), or the older
// WindowActivated(s appId, s title), where each call counts as another window. The name
// kProgramBusName is requested when no one holds it yet.
inline constexpr const char* kProgramBusName = "example.tesselix.Tesselix";
inline constexpr const char* kFocusObjectPath = "/example/tesselix/Tesselix/Focus";
inline constexpr const char* kFocusInterface = "example.tesselix.Tesselix.Focus";

// The object on the bus. Calls from another user's connection are refused (a session bus
// may be reachable by others, as on a shared machine with a misconfigured bus).
class CFocusCallback final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.tesselix.Tesselix.Focus")

public:
    explicit CFocusCallback(CFocusBackend::Listener listener) : listener_(std::move(listener)) {}
    // Registers the object (and requests the name if free); false when the bus is not there
    // or the path is taken.
    bool Register(QString& problem);
    ~CFocusCallback() override;

public slots:
    Q_SCRIPTABLE void WindowActivated(const QString& appId, const QString& title);
    Q_SCRIPTABLE void WindowActivated(const QString& appId, const QString& title,
                                      const QString& windowKey);

private:
    void Report(const QString& appId, const QString& title, const QString& windowKey);

    CFocusBackend::Listener listener_;
    unsigned long long lastId_ = 0;
    QString lastKey_;
    bool registered_ = false;
    bool ownsName_ = false;
};

// KDE Plasma: the script (kKWinScriptFile beside the program) is loaded into KWin through
// its scripting interface at the start and unloaded at the end.
inline constexpr const char* kKWinScriptFile = "kwin/tesselix-focus.js";
inline constexpr const char* kKWinScriptName = "tesselix-focus";
std::unique_ptr<CFocusBackend> MakeKWinFocusBackend(CFocusBackend::Listener listener,
                                                    const QString& programFolder, QString& problem);

// GNOME: the extension (kGnomeExtensionUuid, shipped in the package) calls back once the
// person has enabled it; until then there is no backend and `problem` says how to enable it.
inline constexpr const char* kGnomeExtensionUuid = "tesselix-focus@example.tesselix";
std::unique_ptr<CFocusBackend> MakeGnomeFocusBackend(CFocusBackend::Listener listener,
                                                     QString& problem);

} // namespace tesselix
