#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tesselix {

// What a second start asks of the running instance. On the wire each request is its
// four ASCII letters, "OPEN" or "KILL"; the running instance answers with the same four
// letters once its handler has returned.
enum class InstanceRequest { Open, Kill };

// The base name the single instance is known by.
inline constexpr const char* kInstanceBaseName = "RT42M17C";
// How long a second start waits for the running instance to handle its request.
inline constexpr std::chrono::milliseconds kInstanceAnswerTimeout{10000};

// The per-user server name: an absolute socket path in the user's private runtime folder
// (from QStandardPaths::RuntimeLocation) whose file name carries the base name and the
// user id, e.g. "/run/user/1000/RT42M17C-1000". Empty when there is no runtime folder that
// is private to this user (a real folder, not a link, owned by the user, no access for
// group or others): the channel is then not used at all, never in a shared folder.
QString InstanceServerName(const QString& baseName = QString::fromLatin1(kInstanceBaseName));
// The same for the given runtime folder.
QString InstanceServerNameIn(const QString& runtimeFolder,
                             const QString& baseName = QString::fromLatin1(kInstanceBaseName));

// Outcome of handing a request to a running instance.
enum class HandOverResult {
    Answered,     // the running instance handled the request and answered
    NoAnswer,     // it took the request but did not answer in time (or refused the tag)
    NoInstance,   // nobody listens on the name (absent, or a stale name of a crashed instance)
    ForeignOwner, // the name belongs to another user: never connected to, never removed
    NoChannel,    // there is no name (no private runtime folder): nothing can be reached
};

// Hands `request` to the instance listening on `serverName` and waits (blocking, no event
// loop needed) up to `timeout` for its answer.
HandOverResult
HandOverToRunningInstance(const QString& serverName, InstanceRequest request,
                          std::chrono::milliseconds timeout = kInstanceAnswerTimeout);

// The single-instance channel: a per-user QLocalServer, owner-only (UserAccessOption),
// on which the first instance receives the requests of later starts.
//
// Start-up of the application:
//     CInstanceChannel channel;
//     if (killArgument && HandOverToRunningInstance(channel.ServerName(), Kill) != NoInstance)
//         return 0;
//     switch (channel.ClaimOrHandOver(InstanceRequest::Open)) { // CInstanceChannel::InstanceClaim
//     case InstanceClaim::HandedOver: return 0;            // the first instance has it
//     case InstanceClaim::NoAnswer: return 1;              // say so: nothing was handed over
//     case InstanceClaim::First: channel.SetHandler(...);  // before the event loop runs
//     case InstanceClaim::Unavailable: ...                 // runs without the channel
//     }
//
// Requests are read and handled on the thread that owns the channel (the GUI thread),
// inside its event loop; the handler runs to its end (a modal box included) before the
// answer is written, so the second start waits until its request was handled.
class CInstanceChannel final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(InstanceRequest)>;

    enum class InstanceClaim {
        First,       // this process listens now (a stale name was taken over if needed)
        HandedOver,  // a running instance handled the request; this process should exit 0
        NoAnswer,    // something listens on the name and took the request but did not answer
                     // in time (a hung instance, or another process of the user): this
                     // process must neither start nor report a hand-over
        Unavailable, // neither: no name, the name belongs to another user, another start is
                     // claiming it, or the socket cannot be made
    };

    explicit CInstanceChannel(QString serverName = InstanceServerName(), QObject* parent = nullptr);
    // Stops listening and frees the name.
    ~CInstanceChannel() override;

    CInstanceChannel(const CInstanceChannel&) = delete;
    CInstanceChannel& operator=(const CInstanceChannel&) = delete;

    // Hands `request` to a running instance when one answers on the name; otherwise
    // listens on it, removing a name that nobody answers on. Waits up to `timeout` for the
    // answer of a running instance; one that takes the request but does not answer in time
    // is NoAnswer: it is alive, so a second instance must not run, but nothing was handled.
    InstanceClaim ClaimOrHandOver(InstanceRequest request,
                                  std::chrono::milliseconds timeout = kInstanceAnswerTimeout);

    // Listens without handing anything over. False when another instance answers on the
    // name, when the name belongs to another user, or when the socket cannot be made.
    bool Listen();

    // Called for each request received while listening; may be replaced at any time.
    // Without a handler requests are answered and otherwise ignored.
    void SetHandler(Handler handler);

    bool IsListening() const;
    // Stops listening and removes the name; further starts find no instance.
    void Close();
    const QString& ServerName() const { return serverName_; }

private:
    // Listen() while the claim lock is held.
    bool ListenClaimed();
    void AcceptConnections();
    void ReadRequest(QLocalSocket* socket);

    QString serverName_;
    std::unique_ptr<QLocalServer> server_;
    Handler handler_;
};

} // namespace tesselix
