/*
 * Lets another process of the user drive the running program by blocking calls over the session
 * bus. FindRunningInstance looks for the owner of the program's name and hands back a
 * CBusInstance. Its calls turn script values into QVariants, go through Send, and come back as an
 * Answer that tells success, a named refusal or an unreachable program. Properties take a separate
 * path through Property, where a failure is simply no value. The object holds no state but the
 * connection.
 */
#include "platform/SessionBusClient.h"

#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>

namespace tesselix {

namespace {

// Long enough for a write and its read-back; a program that hangs longer is unreachable.
constexpr int kCallTimeoutMs = 20000;

// An integer is narrowed to int because a 64-bit one would travel as D-Bus type x and not match a
// slot that takes int, such as SwitchProfile. The last line expects a string; std::get throws if
// the variant holds something else.
QVariant VariantOf(const ScriptValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return static_cast<int>(*number);
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    return QString::fromStdString(std::get<std::string>(value));
}

// The way back from D-Bus. Bool and string are told by their exact type; whatever is left is read
// as a number, so an int 3 becomes the 64-bit 3, and a value that does not convert becomes 0.
ScriptValue ScriptValueOf(const QVariant& value) {
    if (value.metaType().id() == QMetaType::Bool) {
        return value.toBool();
    }
    if (value.metaType().id() == QMetaType::QString) {
        return value.toString().toStdString();
    }
    return static_cast<std::int64_t>(value.toLongLong());
}

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class CBusInstance final : public CRunningInstance {
public:
    explicit CBusInstance(QDBusConnection connection) : connection_(std::move(connection)) {}

    Answer Call(std::string_view method, const std::vector<ScriptValue>& arguments) override {
        QList<QVariant> values;
        for (const ScriptValue& value : arguments) {
            values.push_back(VariantOf(value));
        }
        return Send(Q(method), values);
    }

    // The names and values travel as one argument, a single map, not as one argument for each
    // pair.
    Answer CallWithValues(std::string_view method, const NamedScriptValues& values) override {
        QVariantMap map;
        for (const auto& [name, value] : values) {
            map.insert(QString::fromStdString(name), VariantOf(value));
        }
        return Send(Q(method), {map});
    }

    std::optional<std::int64_t> NumberProperty(std::string_view name) override {
        const std::optional<QVariant> value = Property(name);
        // Stays false when the property could not be read, so a missing property and one that is
        // no number both give nullopt, while a real 0 comes through as 0.
        bool ok = false;
        const qlonglong number = value ? value->toLongLong(&ok) : 0;
        return ok ? std::optional<std::int64_t>(number) : std::nullopt;
    }

    std::optional<std::vector<NamedScriptValues>> Lighting() override {
        const std::optional<QVariant> property = Property("Lighting");
        // No answer gives nullopt; an answer with an empty list gives an empty vector.
        if (!property) {
            return std::nullopt;
        }
        std::vector<NamedScriptValues> profiles;
        // Qt hands over a nested container inside a variant still marshalled, as a QDBusArgument,
        // and qdbus_cast unpacks it into the list of maps.
        for (const QVariantMap& map :
             qdbus_cast<QList<QVariantMap>>(property->value<QDBusArgument>())) {
            NamedScriptValues values;
            for (auto it = map.begin(); it != map.end(); ++it) {
                values.emplace_back(it.key().toStdString(), ScriptValueOf(it.value()));
            }
            profiles.push_back(std::move(values));
        }
        return profiles;
    }

    ConfigurationReply ApplyConfiguration(std::string_view text, bool dryRun) override {
        ConfigurationReply reply;
        QList<QVariant> values;
        reply.answer = Send(QStringLiteral("ApplyConfiguration"), {Q(text), dryRun}, &values);
        // Qt puts a slot's return value first in the reply and its reference parameters after it:
        // the lines are value 0, macroNamesLeftOut is value 1. After a failed call the list is
        // still empty, and value() then yields an invalid QVariant, so the reply has no changes
        // and false.
        for (const QString& line : values.value(0).toStringList()) {
            reply.changes.push_back(line.toStdString());
        }
        reply.macroNamesLeftOut = values.value(1).toBool();
        return reply;
    }

    ExportReply ExportConfiguration() override {
        ExportReply reply;
        QList<QVariant> values;
        reply.answer = Send(QStringLiteral("ExportConfiguration"), {}, &values);
        reply.text = values.value(0).toString().toStdString();
        return reply;
    }

private:
    // The reply's values go to `values` when it is wanted.
    Answer Send(const QString& method, const QList<QVariant>& arguments,
                QList<QVariant>* values = nullptr) {
        // Blocks until the reply, an error or the timeout. An Answer left as constructed means
        // success, and `values` is written in that case alone.
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QString::fromLatin1(kScriptingInterface), method);
        call.setArguments(arguments);
        const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            if (values != nullptr) {
                *values = reply.arguments();
            }
            return {};
        }
        const QString prefix = QString::fromLatin1(kScriptingInterface) + QStringLiteral(".Error.");
        Answer answer;
        answer.reason = reply.errorMessage().toStdString();
        // A refusal by the program carries the prefix, and the rest of the name selects the
        // CallError. Other errors, such as a timeout or a name without an owner, count as
        // unreachable; the message is kept as the reason in both cases.
        if (reply.errorName().startsWith(prefix)) {
            answer.error = CallErrorNamed(reply.errorName().mid(prefix.size()).toStdString());
        } else {
            answer.unreachable = true;
        }
        return answer;
    }

    std::optional<QVariant> Property(std::string_view name) {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(kScriptingInterface) << Q(name);
        const QDBusMessage reply = connection_.call(get, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        // Properties.Get wraps its result in a D-Bus variant, which is taken off here so that
        // callers see the plain value.
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QDBusConnection connection_;
};

} // namespace

std::unique_ptr<CRunningInstance> FindRunningInstance() {
    // Asked before anything else, so that without a known bus address no application object is
    // made.
    if (!SessionBusAddressKnown()) {
        return nullptr;
    }
    if (QCoreApplication::instance() == nullptr) {
        // QCoreApplication keeps references to argc and argv for as long as it lives, so they must
        // be static and not locals of this call.
        static int argc = 1;
        static char name[] = "tesselixctl";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: Qt's own objects go before static ones would.
        static QCoreApplication* application = new QCoreApplication(argc, argv);
        static_cast<void>(application);
    }
    const std::optional<QDBusConnection> bus = UserSessionBus();
    // If the bus fails to answer the question, value() is false and the program counts as not
    // running.
    if (!bus || bus->interface() == nullptr ||
        !bus->interface()->isServiceRegistered(QString::fromLatin1(kSessionBusName)).value()) {
        return nullptr;
    }
    return std::make_unique<CBusInstance>(*bus);
}

} // namespace tesselix
