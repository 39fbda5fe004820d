/*
 * Puts a script service on the user's D-Bus session bus. Calls from the bus arrive at the slots of
 * CScriptingObject, which check the caller's user id, convert D-Bus values to script values and
 * pass the work to the service; a failed result goes back as a D-Bus error. In the other
 * direction, Refresh compares the object's properties with the values last seen and announces the
 * differences as signals. Export has to succeed in registering the object before Refresh sends
 * anything. The free functions find the bus, claim the program's name on it and supply the parser
 * and formatter for whole configuration files.
 */
#include "platform/SessionBus.h"

#include "core/base/Version.h"
#include "platform/toml/KeyboardConfigFile.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QFileInfo>
#include <QMetaProperty>
#include <unistd.h>

namespace tesselix {

namespace {

// The D-Bus value as a script value; nothing for a type the command line has no word for.
std::optional<ScriptValue> ScriptValueOf(const QVariant& value) {
    // Integers of each listed width, a D-Bus byte included, end up as one 64-bit type, so the
    // service has a single number case to check. Doubles, lists and maps fall to the default and
    // give nothing, which SetLighting turns into an error.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return static_cast<std::int64_t>(value.toLongLong());
    case QMetaType::ULongLong: {
        // For example, 18446744073709551615 becomes 9223372036854775807, where a plain cast would
        // give -1.
        const qulonglong number = value.toULongLong();
        // Out of every range anyway; kept out of range rather than wrapped.
        return static_cast<std::int64_t>(std::min<qulonglong>(number, INT64_MAX));
    }
    case QMetaType::QString:
        return value.toString().toStdString();
    default:
        return std::nullopt;
    }
}

// The C++ type picked here decides the D-Bus type a client sees inside the variant: a 32-bit
// integer, a boolean or a string.
QVariant VariantOf(const ScriptValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return QVariant::fromValue(static_cast<int>(*number));
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    // Number and flag are ruled out by now, so the value has to hold the string; std::get would
    // throw for anything else.
    return QString::fromStdString(std::get<std::string>(value));
}

} // namespace

bool OwnSessionBusName(QDBusConnection connection) {
    QDBusConnectionInterface* bus = connection.interface();
    if (!connection.isConnected() || bus == nullptr) {
        return false;
    }
    const QString name = QString::fromLatin1(kSessionBusName);
    // Asking for the owner first makes a repeated call succeed without another request when this
    // connection already holds the name.
    const QDBusReply<QString> owner = bus->serviceOwner(name);
    if (owner.isValid() && owner.value() == connection.baseService()) {
        return true;
    }
    return connection.registerService(name);
}

bool SessionBusAddressKnown() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Either sign is enough: the variable being set, or a socket at the usual place, e.g.
    // "/run/user/1000/bus" when XDG_RUNTIME_DIR is "/run/user/1000".
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

std::optional<QDBusConnection> UserSessionBus() {
    if (!SessionBusAddressKnown()) {
        return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A known address does not prove that a bus answers there, so the connection itself is checked
    // too.
    return bus.isConnected() ? std::optional<QDBusConnection>(bus) : std::nullopt;
}

// QDBusConnection has no default constructor, so connection_ starts under a placeholder name until
// Export replaces it. The list-of-maps type must be registered with Qt D-Bus before the Lighting
// property can be marshalled.
CScriptingObject::CScriptingObject(CScriptService& service, CScriptTarget& target, QObject* parent)
    : QObject(parent), service_(service), target_(target), connection_(QStringLiteral("none")) {
    qDBusRegisterMetaType<QList<QVariantMap>>();
}

bool CScriptingObject::Export(QDBusConnection connection) {
    connection_ = connection;
    exported_ = connection.registerObject(QString::fromLatin1(kScriptingObjectPath), this,
                                          QDBusConnection::ExportScriptableSlots |
                                              QDBusConnection::ExportScriptableSignals |
                                              QDBusConnection::ExportAllProperties);
    if (!exported_) {
        return false;
    }
    // Records the starting values, so that the first Refresh announces only what changed since the
    // export. Beginning at propertyOffset() leaves out the properties inherited from QObject.
    for (int i = metaObject()->propertyOffset(); i < metaObject()->propertyCount(); ++i) {
        const QMetaProperty property = metaObject()->property(i);
        lastProperties_.insert(QString::fromLatin1(property.name()), property.read(this));
    }
    // The name is claimed last, so a client that waits for it finds the object already in place.
    return OwnSessionBusName(connection);
}

void CScriptingObject::Refresh(bool configurationChanged, bool byOtherProgram) {
    if (!exported_) {
        return;
    }
    QVariantMap changed;
    for (int i = metaObject()->propertyOffset(); i < metaObject()->propertyCount(); ++i) {
        const QMetaProperty property = metaObject()->property(i);
        const QString name = QString::fromLatin1(property.name());
        const QVariant now = property.read(this);
        if (lastProperties_.value(name) != now) {
            changed.insert(name, now);
            // Stored as soon as the difference is seen, so a later Refresh does not announce the
            // same change again.
            lastProperties_.insert(name, now);
        }
    }
    if (changed.contains(QStringLiteral("KeyboardAttached"))) {
        if (changed.value(QStringLiteral("KeyboardAttached")).toBool()) {
            emit KeyboardArrived();
        } else {
            emit KeyboardLeft();
        }
    }
    if (changed.contains(QStringLiteral("ActiveProfile"))) {
        emit ActiveProfileChanged(ActiveProfile());
    }
    if (changed.contains(QStringLiteral("Lighting"))) {
        emit LightingChanged(ActiveProfile());
    }
    // Depends on the argument alone: a configuration can change without any property here reading
    // differently.
    if (configurationChanged) {
        emit ConfigurationChanged(byOtherProgram);
    }
    if (!changed.isEmpty()) {
        // Qt D-Bus does not send PropertiesChanged by itself for exported properties, so the
        // message is built by hand. The last argument, the names invalidated without a value,
        // stays empty because each changed property travels with its new value.
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kScriptingObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
        signal << QString::fromLatin1(kScriptingInterface) << changed << QStringList();
        connection_.send(signal);
    }
}

ConfigurationFormat WholeKeyboardFileFormat() {
    return {.parse = ParseConfigFile, .format = [](const KeyboardConfig& config) {
                return FormatConfigFile(config, "tesselix " + std::string(kTesselixVersion));
            }};
}

bool CScriptingObject::KeyboardAttached() const {
    return target_.KeyboardAttached();
}

int CScriptingObject::ActiveProfile() const {
    return service_.ActiveProfileNumber();
}

uint CScriptingObject::MacroMemoryUsed() const {
    const auto memory = target_.MacroMemory();
    // Without memory figures from the target, both this and the capacity read as 0.
    return memory ? static_cast<uint>(memory->first) : 0;
}

uint CScriptingObject::MacroMemoryCapacity() const {
    const auto memory = target_.MacroMemory();
    return memory ? static_cast<uint>(memory->second) : 0;
}

QList<QVariantMap> CScriptingObject::Lighting() const {
    QList<QVariantMap> profiles;
    const LightingState* state = target_.Lighting();
    if (state == nullptr) {
        return profiles;
    }
    // A profile's position in the list is its zero-based index; with no lighting state the list is
    // empty rather than filled with blank maps.
    for (int profile = 0; profile < kProfileCount; ++profile) {
        QVariantMap values;
        for (const auto& [name, value] : DescribeProfileLighting(*state, profile)) {
            values.insert(QString::fromStdString(name), VariantOf(value));
        }
        profiles.push_back(values);
    }
    return profiles;
}

bool CScriptingObject::CallerAllowed() {
    // A direct call from within the process has no D-Bus message to look up and is let through.
    if (!calledFromDBus()) {
        return true;
    }
    // The bus daemon is asked for the sender's user id, so the answer does not rest on anything
    // the caller states. A failed lookup counts as a refusal. The error reply is sent here, so a
    // slot only has to return.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (uid.isValid() && uid.value() == ::getuid()) {
        return true;
    }
    sendErrorReply(QDBusError::AccessDenied,
                   QStringLiteral("Tesselix takes calls only from its own user"));
    return false;
}

// Success sends nothing, as Qt D-Bus then replies with the slot's own return values. Once an error
// reply is sent, Qt ignores those values, so slots may carry on and return normally after a
// failure.
void CScriptingObject::Reply(const CallResult& result) {
    if (!result.Succeeded() && calledFromDBus()) {
        sendErrorReply(
            QString::fromLatin1(kScriptingInterface) + QStringLiteral(".Error.") +
                QString::fromLatin1(CallErrorName(result.error).data(),
                                    static_cast<qsizetype>(CallErrorName(result.error).size())),
            QString::fromStdString(result.reason));
    }
}

void CScriptingObject::SwitchProfile(int profile) {
    if (CallerAllowed()) {
        Reply(service_.SwitchProfile(profile));
    }
}

void CScriptingObject::NextProfile() {
    if (CallerAllowed()) {
        Reply(service_.SwitchToNextProfile());
    }
}

void CScriptingObject::SetLighting(const QVariantMap& values) {
    if (!CallerAllowed()) {
        return;
    }
    // The whole map is converted before the service sees any of it, so one value of an unsupported
    // type refuses the call with no lighting changed.
    NamedScriptValues named;
    for (auto it = values.begin(); it != values.end(); ++it) {
        const std::optional<ScriptValue> value = ScriptValueOf(it.value());
        if (!value) {
            Reply(
                CallRefused(CallError::InvalidArgument,
                            it.key().left(static_cast<qsizetype>(kLongestCallText)).toStdString() +
                                " must be a number, a string or a boolean, not " +
                                it.value().metaType().name()));
            return;
        }
        named.emplace_back(it.key().toStdString(), *value);
    }
    Reply(service_.SetLighting(named));
}

void CScriptingObject::AssignKey(const QString& key, const QString& action) {
    if (CallerAllowed()) {
        Reply(service_.AssignKey(key.toStdString(), action.toStdString()));
    }
}

void CScriptingObject::ShowWindow() {
    if (CallerAllowed()) {
        Reply(service_.ShowWindow());
    }
}

void CScriptingObject::Undo() {
    if (CallerAllowed()) {
        Reply(service_.Undo());
    }
}

void CScriptingObject::Redo() {
    if (CallerAllowed()) {
        Reply(service_.Redo());
    }
}

QStringList CScriptingObject::ApplyConfiguration(const QString& text, bool dryRun,
                                                 bool& macroNamesLeftOut) {
    // Set before the caller check so that the output argument has a value on each path out.
    macroNamesLeftOut = false;
    if (!CallerAllowed()) {
        return {};
    }
    const ConfigurationAnswer answer = service_.ApplyConfiguration(text.toStdString(), dryRun);
    Reply(answer.result);
    // A file of lighting alone passes no step of the window that would announce it.
    if (answer.result.Succeeded() && !dryRun && !answer.changes.empty()) {
        Refresh();
    }
    QStringList lines;
    for (const std::string& line : answer.changes) {
        lines.push_back(QString::fromStdString(line));
    }
    macroNamesLeftOut = answer.macroNamesLeftOut;
    return lines;
}

QString CScriptingObject::ExportConfiguration() {
    if (!CallerAllowed()) {
        return {};
    }
    const ExportAnswer answer = service_.ExportConfiguration();
    Reply(answer.result);
    return QString::fromStdString(answer.text);
}

} // namespace tesselix
