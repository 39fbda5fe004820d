#pragma once

#include "core/remote/ScriptCalls.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace tesselix {

// The running program on the user's session bus (never the system bus): its well-known
// name, and the object through which scripts, desktop shortcuts and tesselixctl call it.
inline constexpr char kSessionBusName[] = "example.tesselix.Tesselix";
inline constexpr char kScriptingObjectPath[] = "/example/tesselix/Tesselix";
inline constexpr char kScriptingInterface[] = "example.tesselix.Tesselix1";

// Makes the connection own the program's well-known name. Every object that the program
// exports on the bus calls it; a second call on the same connection only confirms. False
// when another process owns the name (a second instance cannot start anyway) or the bus is
// not there.
bool OwnSessionBusName(QDBusConnection connection);

// The user's session bus when its address is known (DBUS_SESSION_BUS_ADDRESS, or the
// bus socket in XDG_RUNTIME_DIR); nothing otherwise, so that no bus is launched for us.
std::optional<QDBusConnection> UserSessionBus();
// Whether the session bus's address is known, as UserSessionBus looks for it.
bool SessionBusAddressKnown();

// The whole-keyboard file of ApplyConfiguration and ExportConfiguration: tesselixctl's
// TOML, an export naming this program.
ConfigurationFormat WholeKeyboardFileFormat();

// Interface example.tesselix.Tesselix1 (resources/dbus/example.tesselix.Tesselix1.xml): a
// thin adaptor over CScriptService that converts D-Bus types and turns a refusal into a
// named error, "example.tesselix.Tesselix1.Error.<name>", with the one-line reason. Calls
// from another user are refused (the session bus lets only its user connect; this is
// checked again here). Nothing runs while nobody calls: the window calls Refresh when its
// state may have changed, which emits the signals and PropertiesChanged for what did.
class CScriptingObject final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "example.tesselix.Tesselix1")
    Q_PROPERTY(bool KeyboardAttached READ KeyboardAttached)
    Q_PROPERTY(int ActiveProfile READ ActiveProfile)
    Q_PROPERTY(uint MacroMemoryUsed READ MacroMemoryUsed)
    Q_PROPERTY(uint MacroMemoryCapacity READ MacroMemoryCapacity)
    Q_PROPERTY(QList<QVariantMap> Lighting READ Lighting)
    Q_PROPERTY(bool AutomaticSwitching READ AutomaticSwitching)

public:
    CScriptingObject(CScriptService& service, CScriptTarget& target, QObject* parent = nullptr);

    // Exports the object at kScriptingObjectPath and owns the name. False when either fails.
    bool Export(QDBusConnection connection);

    // The window's state may have changed: emits what did. `configurationChanged`: keys or
    // macros were written, by this program or (`byOtherProgram`) another one.
    void Refresh(bool configurationChanged = false, bool byOtherProgram = false);

    bool KeyboardAttached() const;
    int ActiveProfile() const;
    uint MacroMemoryUsed() const;
    uint MacroMemoryCapacity() const;
    QList<QVariantMap> Lighting() const;
    // Whether profiles follow the focused application now: rules, a desktop that tells the
    // focus, and no pause. False until the program hands over how to tell.
    bool AutomaticSwitching() const { return automaticSwitching_ && automaticSwitching_(); }
    void SetAutomaticSwitching(std::function<bool()> active) {
        automaticSwitching_ = std::move(active);
    }

public slots:
    Q_SCRIPTABLE void SwitchProfile(int profile);
    Q_SCRIPTABLE void NextProfile();
    Q_SCRIPTABLE void SetLighting(const QVariantMap& values);
    Q_SCRIPTABLE void AssignKey(const QString& key, const QString& action);
    Q_SCRIPTABLE void ShowWindow();
    Q_SCRIPTABLE void Undo();
    Q_SCRIPTABLE void Redo();
    // The lines of what would change or changed; `macroNamesLeftOut` when they do not fit.
    Q_SCRIPTABLE QStringList ApplyConfiguration(const QString& text, bool dryRun,
                                                bool& macroNamesLeftOut);
    Q_SCRIPTABLE QString ExportConfiguration();

signals:
    Q_SCRIPTABLE void KeyboardArrived();
    Q_SCRIPTABLE void KeyboardLeft();
    Q_SCRIPTABLE void ActiveProfileChanged(int profile);
    Q_SCRIPTABLE void LightingChanged(int profile);
    Q_SCRIPTABLE void ConfigurationChanged(bool byOtherProgram);

private:
    // False (and an error reply sent) when the caller is another user.
    bool CallerAllowed();
    // Sends the refusal as the call's error reply.
    void Reply(const CallResult& result);

    CScriptService& service_;
    CScriptTarget& target_;
    QDBusConnection connection_;
    bool exported_ = false;
    // What was last told, to tell only changes.
    QVariantMap lastProperties_;
    std::function<bool()> automaticSwitching_;
};

} // namespace tesselix
