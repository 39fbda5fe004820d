#include "platform/SessionBusClient.h"

#include "platform/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace tesselix {

namespace {

// Long enough for a write and its read-back; a program that hangs longer is unreachable.
constexpr int kCallTimeoutMs = 20000;

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class CBusInstance final : public CRunningInstance {
public:
    explicit CBusInstance(QDBusConnection connection) : connection_(std::move(connection)) {}

    Answer Call(std::string_view method, const std::vector<ScriptValue>& arguments) override {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QString::fromLatin1(kScriptingInterface), Q(method));
        for (const ScriptValue& value : arguments) {
            if (const auto* number = std::get_if<std::int64_t>(&value)) {
                call << static_cast<int>(*number);
            } else if (const auto* flag = std::get_if<bool>(&value)) {
                call << *flag;
            } else {
                call << QString::fromStdString(std::get<std::string>(value));
            }
        }
        const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage) {
            return {};
        }
        const QString prefix = QString::fromLatin1(kScriptingInterface) + QStringLiteral(".Error.");
        Answer answer;
        answer.reason = reply.errorMessage().toStdString();
        if (reply.errorName().startsWith(prefix)) {
            answer.error = CallErrorNamed(reply.errorName().mid(prefix.size()).toStdString());
        } else {
            answer.unreachable = true;
        }
        return answer;
    }

    std::optional<std::int64_t> NumberProperty(std::string_view name) override {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(kSessionBusName), QString::fromLatin1(kScriptingObjectPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QString::fromLatin1(kScriptingInterface) << Q(name);
        const QDBusMessage reply = connection_.call(get, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            return std::nullopt;
        }
        bool ok = false;
        const qlonglong value =
            reply.arguments().first().value<QDBusVariant>().variant().toLongLong(&ok);
        return ok ? std::optional<std::int64_t>(value) : std::nullopt;
    }

private:
    QDBusConnection connection_;
};

} // namespace

std::unique_ptr<CRunningInstance> FindRunningInstance() {
    if (!SessionBusAddressKnown()) {
        return nullptr;
    }
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "tesselixctl";
        static char* argv[] = {name, nullptr};
        // Kept to the end of the process: Qt's own objects go before static ones would.
        static QCoreApplication* application = new QCoreApplication(argc, argv);
        static_cast<void>(application);
    }
    const std::optional<QDBusConnection> bus = UserSessionBus();
    if (!bus || bus->interface() == nullptr ||
        !bus->interface()->isServiceRegistered(QString::fromLatin1(kSessionBusName)).value()) {
        return nullptr;
    }
    return std::make_unique<CBusInstance>(*bus);
}

} // namespace tesselix
