/*
 * Plays first and second program starts against each other over real local sockets in a temporary
 * folder or the user's runtime folder. The first instance listens on the test's thread and can
 * answer only while that thread runs its event loop, so a second start that expects an answer runs
 * on a worker thread through WhileServing. Where no answer can come, the call is made directly.
 * The remaining tests put a stale socket, a silent server, a link or another user's socket at the
 * name and check both the result and that what must stay is still there.
 */
#include "platform/InstanceChannel.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tesselix {
namespace {

using namespace std::chrono_literals;

// Runs the event loop of this thread (where the first instance listens) until `work`,
// started on another thread as a second start would run, has finished.
template <typename Work> auto WhileServing(Work work) {
    // The async policy is needed: a deferred task would never report ready, and the loop below
    // would not end.
    auto result = std::async(std::launch::async, std::move(work));
    // A zero wait only polls. Blocking here would stop the event loop that has to answer the
    // worker, and both threads would wait for each other.
    while (result.wait_for(0ms) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

// Leaves a socket file behind as a crashed instance does: bound, then closed unlinked.
void LeaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toLocal8Bit();
    // Strictly less, so that at least one zero byte of the cleared address remains after the path.
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_LT(static_cast<std::size_t>(bytes.size()), sizeof address.sun_path);
    std::copy(bytes.begin(), bytes.end(), address.sun_path);
    // bind creates the file, and closing the descriptor does not remove it. As listen is never
    // called, a later connection to the path is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));
}

class InstanceChannelTest : public ::testing::Test {
protected:
    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    QString name_ = QString::fromStdString((dir_ / "instance").string());
};

TEST_F(InstanceChannelTest, ASecondStartIsAnsweredOnlyAfterTheFirstHandledItsRequest) {
    CInstanceChannel first(name_);
    ASSERT_EQ(first.ClaimOrHandOver(InstanceRequest::Open), CInstanceChannel::InstanceClaim::First);

    // Written on the worker thread and read in the handler on this one, hence atomic.
    std::atomic<bool> secondReturned{false};
    std::vector<InstanceRequest> handled;
    first.SetHandler([&](InstanceRequest request) {
        handled.push_back(request);
        // A modal box: the event loop runs on while the handler has not returned.
        QEventLoop modal;
        // The 200 ms give a second start that is answered too early the time to return and set the
        // flag, which the check after the modal loop would then see.
        QTimer::singleShot(200ms, &modal, &QEventLoop::quit);
        modal.exec();
        EXPECT_FALSE(secondReturned) << "answered before the handler returned";
    });

    for (const InstanceRequest request : {InstanceRequest::Open, InstanceRequest::Kill}) {
        // Still true from the round before; without the reset the handler would report an early
        // answer in the second round.
        secondReturned = false;
        const auto claim = WhileServing([&] {
            CInstanceChannel second(name_);
            // The 5 s must outlast the 200 ms that the handler takes, or the claim would end
            // without an answer.
            const auto result = second.ClaimOrHandOver(request, 5s);
            secondReturned = true;
            EXPECT_FALSE(second.IsListening());
            return result;
        });
        EXPECT_EQ(claim, CInstanceChannel::InstanceClaim::HandedOver);
        ASSERT_FALSE(handled.empty());
        EXPECT_EQ(handled.back(), request);
    }
    EXPECT_EQ(handled.size(), 2u);
    EXPECT_TRUE(first.IsListening());

    first.Close();
    // Called without WhileServing: after Close there is nobody left who needs this thread's event
    // loop.
    EXPECT_EQ(HandOverToRunningInstance(name_, InstanceRequest::Kill, 1s),
              HandOverResult::NoInstance);
}

TEST_F(InstanceChannelTest, AnUnknownTagIsNeitherHandledNorAnswered) {
    CInstanceChannel first(name_);
    ASSERT_TRUE(first.Listen());
    int handled = 0;
    first.SetHandler([&](InstanceRequest) { ++handled; });

    const QByteArray answer = WhileServing([&] {
        QLocalSocket socket;
        socket.connectToServer(name_);
        EXPECT_TRUE(socket.waitForConnected(1000));
        socket.write("OPEX");
        socket.waitForBytesWritten(1000);
        // The wait's own result is not checked; the verdict is that nothing was received by its
        // end, at most 2 s later.
        socket.waitForDisconnected(2000);
        return socket.readAll();
    });
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(handled, 0);
}

TEST_F(InstanceChannelTest, AStaleNameOfACrashedInstanceIsTakenOver) {
    LeaveStaleSocket(name_);
    EXPECT_EQ(HandOverToRunningInstance(name_, InstanceRequest::Open, 1s),
              HandOverResult::NoInstance);

    CInstanceChannel first(name_);
    ASSERT_EQ(first.ClaimOrHandOver(InstanceRequest::Open), CInstanceChannel::InstanceClaim::First);
    // No handler is set on this instance, yet the request counts as answered: the answer does not
    // depend on one.
    EXPECT_EQ(
        WhileServing([&] { return HandOverToRunningInstance(name_, InstanceRequest::Open, 5s); }),
        HandOverResult::Answered);
}

TEST_F(InstanceChannelTest, AnInstanceThatDoesNotAnswerKeepsItsName) {
    // Listening but never reading: a hung first instance.
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(name_));

    CInstanceChannel second(name_);
    // The system completes the connection for a listening socket, so the second start does
    // connect; then 300 ms pass without a reply. That is what tells a hung instance from a stale
    // file, which refuses the connection.
    EXPECT_EQ(second.ClaimOrHandOver(InstanceRequest::Open, 300ms),
              CInstanceChannel::InstanceClaim::NoAnswer);
    // Listening directly must fail too, since taking the name over would cut off a server that
    // still holds it.
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(hung.isListening());
    EXPECT_TRUE(QFileInfo::exists(name_));
}

TEST_F(InstanceChannelTest, TheNameIsPerUserAndOnlyTheUserCanConnect) {
    // The process number keeps this name apart from that of a running program, as the folder here
    // is the user's real one.
    const QString name = InstanceServerName(QStringLiteral("RT42M17C-test-%1").arg(::getpid()));
    EXPECT_TRUE(name.endsWith(QStringLiteral("-%1").arg(::getuid())));
    const QFileInfo folder(QFileInfo(name).path());
    EXPECT_EQ(folder.ownerId(), ::getuid());
    EXPECT_FALSE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));

    CInstanceChannel first(name);
    ASSERT_TRUE(first.Listen());
    const QFileInfo socket(name);
    EXPECT_EQ(socket.ownerId(), ::getuid());
    // On Linux, connecting to a socket file needs write permission on it, so these two bits decide
    // who else could connect.
    EXPECT_FALSE(socket.permissions() & (QFile::WriteGroup | QFile::WriteOther));
    first.Close();
    EXPECT_FALSE(QFileInfo::exists(name));
}

// The channel lives only in a runtime folder private to the user, never in a shared one.
TEST_F(InstanceChannelTest, TheChannelIsUsedOnlyInAPrivateRuntimeFolder) {
    const std::filesystem::path privateFolder = dir_ / "private";
    const std::filesystem::path shared = dir_ / "shared";
    const std::filesystem::path foreign = dir_ / "foreign";
    const std::filesystem::path link = dir_ / "link";
    for (const auto& folder : {privateFolder, shared, foreign}) {
        std::filesystem::create_directory(folder);
        // Set explicitly, because the mode of a new folder depends on the umask of the test run.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    // Comes after the loop, which would otherwise set the folder back to 0700. The leading 01 is
    // the sticky bit.
    std::filesystem::permissions(shared, static_cast<std::filesystem::perms>(01777));
    // The target passes on its own in the first case, so a refusal here can only be due to the
    // link.
    std::filesystem::create_directory_symlink(privateFolder, link);
    const bool root = ::geteuid() == 0;
    if (root) {
        // Only root can give a folder away. For anyone else it stays the user's own 0700 folder,
        // which is why its case expects `!root`.
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }
    struct Case {
        const char* what;
        std::filesystem::path folder;
        bool used;
    };
    const Case cases[] = {
        {"private 0700", privateFolder, true}, {"absent", {}, false},
        {"shared like /tmp", shared, false},   {"a link to a private folder", link, false},
        {"another user's", foreign, !root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = InstanceServerNameIn(QString::fromStdString(c.folder.string()));
        EXPECT_EQ(!name.isEmpty(), c.used) << name.toStdString();
        EXPECT_FALSE(name.startsWith(QDir::tempPath() + QLatin1Char('/') + QStringLiteral("RT")));
        CInstanceChannel channel(name);
        EXPECT_EQ(channel.ClaimOrHandOver(InstanceRequest::Open, 1s),
                  c.used ? CInstanceChannel::InstanceClaim::First
                         : CInstanceChannel::InstanceClaim::Unavailable);
        if (!c.used) {
            // An empty name gives NoChannel, not NoInstance: the caller can tell that no channel
            // can be used from nobody listening on one.
            EXPECT_EQ(HandOverToRunningInstance(name, InstanceRequest::Kill, 1s),
                      HandOverResult::NoChannel);
        }
    }
}

// A file or a link at the name is not this user's socket: it is neither used nor removed.
TEST_F(InstanceChannelTest, SomethingElseAtTheNameIsLeftAlone) {
    const std::filesystem::path target = dir_ / "target";
    // The target does not exist, so the link dangles. The last check shows that nothing was
    // created through it.
    std::filesystem::create_symlink(target, dir_ / "instance");
    CInstanceChannel channel(name_);
    EXPECT_EQ(channel.ClaimOrHandOver(InstanceRequest::Open, 1s),
              CInstanceChannel::InstanceClaim::Unavailable);
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "instance"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(InstanceChannelTest, ANameOfAnotherUserIsNeitherUsedNorRemoved) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a socket to another user";
    }
    LeaveStaleSocket(name_);
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(name_.toLocal8Bit().constData(), kNobody, kNobody), 0);

    EXPECT_EQ(HandOverToRunningInstance(name_, InstanceRequest::Open, 1s),
              HandOverResult::ForeignOwner);
    CInstanceChannel channel(name_);
    EXPECT_EQ(channel.ClaimOrHandOver(InstanceRequest::Open),
              CInstanceChannel::InstanceClaim::Unavailable);
    EXPECT_FALSE(channel.IsListening());
    // A socket removed and made again by this test would belong to root, so the owner shows that
    // the file was left as it was.
    EXPECT_EQ(QFileInfo(name_).ownerId(), kNobody);
}

} // namespace
} // namespace tesselix
