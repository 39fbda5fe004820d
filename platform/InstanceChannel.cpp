#include "platform/InstanceChannel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesselix {
namespace {

constexpr qsizetype kTagLength = 4;
constexpr int kConnectTimeoutMs = 1000;
// A claim waits this long for another start that is claiming the name at the same moment.
constexpr int kClaimLockTimeoutMs = 3000;

QByteArray TagOf(InstanceRequest request) {
    return request == InstanceRequest::Open ? QByteArrayLiteral("OPEN") : QByteArrayLiteral("KILL");
}

std::optional<InstanceRequest> RequestOf(const QByteArray& tag) {
    if (tag == "OPEN") {
        return InstanceRequest::Open;
    }
    if (tag == "KILL") {
        return InstanceRequest::Kill;
    }
    return std::nullopt;
}

// Where QLocalServer puts the socket of a name on Unix.
QString SocketPath(const QString& serverName) {
    return QDir::isAbsolutePath(serverName) ? serverName : QDir::temp().filePath(serverName);
}

// Something at the name that is not this user's own socket (checked without following a
// link): it is neither connected to nor removed.
bool OwnedByAnotherUser(const QString& serverName) {
    struct stat info {};
    if (::lstat(QFile::encodeName(SocketPath(serverName)).constData(), &info) != 0) {
        return false;
    }
    return !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid();
}

bool IsPrivateFolderOfThisUser(const QString& folder) {
    struct stat info {};
    return !folder.isEmpty() && QDir::isAbsolutePath(folder) &&
           ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Whether the process at the other end of a connection runs as this user. Linux tells the
// peer's credentials; elsewhere the owner-only socket is the whole protection.
bool PeerIsThisUser([[maybe_unused]] const QLocalSocket& socket) {
#ifdef SO_PEERCRED
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                     &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
#else
    return true;
#endif
}

} // namespace

QString InstanceServerName(const QString& baseName) {
    // Qt makes a private runtime folder below the temporary folder when the session has
    // none, and gives none when that one is not the user's.
    return InstanceServerNameIn(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                                baseName);
}

QString InstanceServerNameIn(const QString& runtimeFolder, const QString& baseName) {
    if (!IsPrivateFolderOfThisUser(runtimeFolder)) {
        return {};
    }
    return QDir(runtimeFolder).filePath(QStringLiteral("%1-%2").arg(baseName).arg(::getuid()));
}

HandOverResult HandOverToRunningInstance(const QString& serverName, InstanceRequest request,
                                         std::chrono::milliseconds timeout) {
    if (serverName.isEmpty()) {
        return HandOverResult::NoChannel;
    }
    if (OwnedByAnotherUser(serverName)) {
        return HandOverResult::ForeignOwner;
    }
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return HandOverResult::NoInstance;
    }
    if (!PeerIsThisUser(socket)) {
        return HandOverResult::ForeignOwner;
    }
    const QByteArray tag = TagOf(request);
    socket.write(tag);
    QDeadlineTimer deadline(timeout);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return HandOverResult::NoAnswer;
    }
    while (socket.bytesAvailable() < kTagLength) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return HandOverResult::NoAnswer;
        }
    }
    return socket.read(kTagLength) == tag ? HandOverResult::Answered : HandOverResult::NoAnswer;
}

CInstanceChannel::CInstanceChannel(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

CInstanceChannel::~CInstanceChannel() {
    Close();
}

CInstanceChannel::InstanceClaim
CInstanceChannel::ClaimOrHandOver(InstanceRequest request, std::chrono::milliseconds timeout) {
    if (IsListening()) {
        return InstanceClaim::First;
    }
    if (serverName_.isEmpty()) {
        return InstanceClaim::Unavailable;
    }
    // Two starts at the same moment must not both find the name unanswered and both take it;
    // a start that cannot take the lock hands over or stays off the name.
    QLockFile claimLock(SocketPath(serverName_) + QStringLiteral(".lock"));
    const bool claimed = claimLock.tryLock(kClaimLockTimeoutMs);
    switch (HandOverToRunningInstance(serverName_, request, timeout)) {
    case HandOverResult::Answered:
        return InstanceClaim::HandedOver;
    case HandOverResult::NoAnswer:
        return InstanceClaim::NoAnswer;
    case HandOverResult::ForeignOwner:
    case HandOverResult::NoChannel:
        return InstanceClaim::Unavailable;
    case HandOverResult::NoInstance:
        break;
    }
    return claimed && ListenClaimed() ? InstanceClaim::First : InstanceClaim::Unavailable;
}

bool CInstanceChannel::Listen() {
    if (IsListening()) {
        return true;
    }
    if (serverName_.isEmpty()) {
        return false;
    }
    QLockFile claimLock(SocketPath(serverName_) + QStringLiteral(".lock"));
    return claimLock.tryLock(kClaimLockTimeoutMs) && ListenClaimed();
}

bool CInstanceChannel::ListenClaimed() {
    if (OwnedByAnotherUser(serverName_)) {
        return false;
    }
    // An owner-only server is made aside and renamed onto the name, which would silently
    // replace a running instance's socket; so the name is checked first. A running instance
    // answers a connection; a crashed one left a socket that refuses it, and that name is
    // taken over.
    if (QFileInfo::exists(SocketPath(serverName_))) {
        QLocalSocket probe;
        probe.connectToServer(serverName_);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            probe.abort();
            return false;
        }
        QLocalServer::removeServer(serverName_);
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName_)) {
        return false;
    }
    server_ = std::move(server);
    connect(server_.get(), &QLocalServer::newConnection, this,
            &CInstanceChannel::AcceptConnections);
    return true;
}

void CInstanceChannel::SetHandler(Handler handler) {
    handler_ = std::move(handler);
}

bool CInstanceChannel::IsListening() const {
    return server_ && server_->isListening();
}

void CInstanceChannel::Close() {
    if (server_) {
        // Closing removes the socket file.
        server_->close();
        server_.reset();
    }
}

void CInstanceChannel::AcceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequest(socket); });
        ReadRequest(socket);
    }
}

void CInstanceChannel::ReadRequest(QLocalSocket* socket) {
    if (socket->bytesAvailable() < kTagLength) {
        return;
    }
    const QByteArray tag = socket->read(kTagLength);
    const std::optional<InstanceRequest> request = RequestOf(tag);
    if (!request) {
        socket->disconnectFromServer();
        return;
    }
    // The handler may run a nested event loop (a message box) in which the other side
    // gives up and the socket goes away.
    const QPointer<QLocalSocket> guard(socket);
    if (const Handler handler = handler_) {
        handler(*request);
    }
    if (!guard) {
        return;
    }
    guard->write(tag);
    guard->flush();
    // Written before the handler's exit request ends the event loop.
    if (guard->bytesToWrite() > 0) {
        guard->waitForBytesWritten(kConnectTimeoutMs);
    }
    guard->disconnectFromServer();
}

} // namespace tesselix
