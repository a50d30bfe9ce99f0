#include "browser/ControlServer.h"
#include "browser/ControlSocket.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kestro;

namespace {

// A raw client: connects, sends bytes as given, reads what comes back.
class Peer {
public:
    explicit Peer(const QString& path) {
        auto fd = ControlSocket::connect(path, 20);
        EXPECT_TRUE(fd.ok()) << fd.error().toStdString();
        m_fd = fd.ok() ? *fd : -1;
    }
    ~Peer() { close(); }
    void send(const QByteArray& bytes) { ASSERT_TRUE(ControlSocket::writeAll(m_fd, bytes)); }
    void shutWrite() { ::shutdown(m_fd, SHUT_WR); }
    int fd() const { return m_fd; }
    std::optional<QByteArray> line() { return ControlSocket::readLine(m_fd, m_buffer); }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Reads with a short time-out: true when nothing arrived.
    bool silentFor(int seconds) {
        timeval limit{seconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        return ::recv(m_fd, &byte, 1, 0) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
};

// Runs blocking socket work off the main thread while the event loop spins,
// as the server's handler needs the main thread.
template <typename F>
void whileSpinning(F work) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    test::waitFor([&] { return done.load(); }, 60000);
    worker.join();
}

Expected<QByteArray> callWhileSpinning(const QString& path, const QByteArray& request) {
    std::optional<Expected<QByteArray>> result;
    whileSpinning([&] { result.emplace(ControlSocket::call(path, request, 20)); });
    return *result;
}

// A handler that answers each request on the main thread with `answer`.
ControlServer::Handler onMain(std::function<void(QByteArray, ControlServer::Reply)> answer) {
    return [answer](QByteArray request) -> ControlServer::Work {
        return [answer, request](ControlServer::Reply reply) { answer(request, std::move(reply)); };
    };
}

// A server that echoes each request as "echo:" + the request, and counts
// the requests it got.
struct EchoServer {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("s.sock"));
    std::atomic<int> handled = 0;
    // Requests decoded on the main thread, which a long line would hold.
    std::atomic<int> decodedOnMain = 0;
    ControlServer server{path, [this](QByteArray request) -> ControlServer::Work {
                             if (QThread::currentThread() == QCoreApplication::instance()->thread())
                                 ++decodedOnMain;
                             return [this, request](ControlServer::Reply reply) {
                                 ++handled;
                                 reply("echo:" + request);
                             };
                         }};
};

} // namespace

TEST(ControlSocket, LinesOnOneConnection) {
    EchoServer echo;
    ASSERT_TRUE(echo.server.start().ok());

    whileSpinning([&] {
        Peer peer(echo.path);
        // Two lines at once: two replies, in order.
        peer.send("one\ntwo\n");
        EXPECT_EQ(peer.line().value_or("-"), "echo:one");
        EXPECT_EQ(peer.line().value_or("-"), "echo:two");
        // An empty line gets nothing and the connection goes on; a lone
        // carriage return is a line of its own.
        peer.send("\n");
        EXPECT_TRUE(peer.silentFor(1));
        peer.send("\r\n");
        EXPECT_EQ(peer.line().value_or("-"), "echo:\r");
        // Bytes after the last line feed are dropped when the peer closes.
        peer.send("unfinished");
        peer.close();
    });
    ASSERT_TRUE(test::waitFor([&] { return echo.server.clientCount() == 0; }, 20000));
    EXPECT_EQ(echo.handled.load(), 3);
    EXPECT_EQ(echo.decodedOnMain.load(), 0);
}

TEST(ControlSocket, APeerThatShutsItsSendingSideStillGetsItsReply) {
    EchoServer echo;
    ASSERT_TRUE(echo.server.start().ok());
    whileSpinning([&] {
        Peer peer(echo.path);
        peer.send("request\n");
        peer.shutWrite();
        EXPECT_EQ(peer.line().value_or("-"), "echo:request");
    });
}

TEST(ControlSocket, ServesAFewConnectionsAtOnceAndClosesIdleOnes) {
    EchoServer echo;
    echo.server.setIdleLimit(std::chrono::milliseconds(1500));
    echo.server.setFirstRequestLimit(std::chrono::milliseconds(1500));
    ASSERT_TRUE(echo.server.start().ok());
    whileSpinning([&] {
        // More idle peers than are served at once: the rest wait unaccepted.
        std::vector<std::unique_ptr<Peer>> idle;
        for (int i = 0; i < ControlServer::kMostClients + 4; ++i)
            idle.push_back(std::make_unique<Peer>(echo.path));
        test::waitFor([&] { return echo.server.clientCount() >= ControlServer::kMostClients; }, 20000);
        EXPECT_EQ(echo.server.clientCount(), ControlServer::kMostClients);
        // A peer that trickles a byte at a time never makes its line: it
        // is closed at the idle limit however often bytes come.
        Peer trickle(echo.path);
        bool closed = false;
        for (int i = 0; i < 200 && !closed; ++i) {
            closed = !ControlSocket::writeAll(trickle.fd(), "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(closed);
        // Once the idle ones are gone a waiting peer is served.
        Peer late(echo.path);
        late.send("late\n");
        EXPECT_EQ(late.line().value_or("-"), "echo:late");
    });
    EXPECT_TRUE(test::waitFor([&] { return echo.server.clientCount() == 0; }, 20000));
}

// Decoding a request costs many times its length: a line past the request
// limit closes its connection and is never handed on; one within it is.
TEST(ControlSocket, RequestLinesPastTheLimitAreClosedUnread) {
    EchoServer echo;
    ASSERT_TRUE(echo.server.start().ok());
    whileSpinning([&] {
        Peer fits(echo.path);
        // The limit counts the line feed.
        fits.send(QByteArray(ControlSocket::kRequestLimit - 1, 'a') + '\n');
        EXPECT_EQ(fits.line().value_or("-").size(), ControlSocket::kRequestLimit + 4);
        Peer over(echo.path);
        // The server may close while the line is still going out.
        ControlSocket::writeAll(over.fd(), QByteArray(ControlSocket::kRequestLimit + 1, 'a') + '\n');
        EXPECT_FALSE(over.line());
    });
    EXPECT_EQ(echo.handled.load(), 1);
}

// A peer that asks and then does not read: its reply cannot hold the
// connection's thread past the idle limit, whether the peer never reads or
// reads a byte now and then. Each big reply fills the socket's buffer.
TEST(ControlSocket, PeersThatDoNotTakeTheirRepliesAreClosedAtTheIdleLimit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    ControlServer server(path, onMain([](QByteArray, ControlServer::Reply reply) {
        reply(QByteArray(8 << 20, 'x'));
    }));
    server.setIdleLimit(std::chrono::milliseconds(1500));
    ASSERT_TRUE(server.start().ok());
    whileSpinning([&] {
        Peer never(path);
        never.send("big\n");
        Peer trickle(path);
        trickle.send("big\n");
        ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 2; }, 20000));
        for (int i = 0; i < 300 && server.clientCount() > 0; ++i) {
            char byte;
            [[maybe_unused]] const auto got = ::recv(trickle.fd(), &byte, 1, MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(server.clientCount(), 0);
    });
    // The slots are free again.
    const Expected<QByteArray> reply = callWhileSpinning(path, "again");
    ASSERT_TRUE(reply) << reply.error().toStdString();
    EXPECT_EQ(reply->size(), 8 << 20);
}

// Peers that connect and say nothing give their slots up at the first
// request's limit, however long the idle limit between requests: a call
// behind many of them is answered. A peer that has asked once keeps its
// connection past that limit.
TEST(ControlSocket, SilentPeersGiveTheirSlotsUpSoon) {
    EchoServer echo;
    echo.server.setIdleLimit(std::chrono::hours(1));
    ASSERT_TRUE(echo.server.start().ok());
    whileSpinning([&] {
        Peer asked(echo.path);
        asked.send("one\n");
        EXPECT_EQ(asked.line().value_or("-"), "echo:one");
        std::vector<std::unique_ptr<Peer>> silent;
        for (int i = 0; i < ControlServer::kMostClients + 4; ++i)
            silent.push_back(std::make_unique<Peer>(echo.path));
        const Expected<QByteArray> reply = ControlSocket::call(echo.path, "call", 20);
        ASSERT_TRUE(reply) << reply.error().toStdString();
        EXPECT_EQ(*reply, "echo:call");
        asked.send("two\n");
        EXPECT_EQ(asked.line().value_or("-"), "echo:two");
    });
}

// The first request's limit is for a peer to begin: a long line that is on
// its way when the limit passes is read to its end.
TEST(ControlSocket, ALongFirstLineOnItsWayIsReadToItsEnd) {
    EchoServer echo;
    echo.server.setFirstRequestLimit(std::chrono::milliseconds(300));
    ASSERT_TRUE(echo.server.start().ok());
    whileSpinning([&] {
        Peer peer(echo.path);
        peer.send("half of ");
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        ASSERT_TRUE(ControlSocket::writeAll(peer.fd(), "a line\n"));
        EXPECT_EQ(peer.line().value_or("-"), "echo:half of a line");
    });
}

TEST(ControlSocket, PathLimitAndListenerFiles) {
    test::TempHome home;
    // 103 bytes fit, 104 fail with the exact message; "é" counts two bytes.
    const QString base = home.path() + u'/';
    const auto withBytes = [&](int total) {
        QString name = QStringLiteral("é");
        while (base.toUtf8().size() + name.toUtf8().size() < total)
            name += u'x';
        return base + name;
    };
    const QString fits = withBytes(103), tooLong = withBytes(104);
    ASSERT_EQ(fits.toUtf8().size(), 103);
    ASSERT_EQ(tooLong.toUtf8().size(), 104);
    auto listener = ControlSocket::makeListener(fits);
    ASSERT_TRUE(listener.ok()) << listener.error().toStdString();
    ::close(*listener);
    auto failed = ControlSocket::makeListener(tooLong);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), QStringLiteral("Socket path is too long: ") + tooLong);
    EXPECT_EQ(ControlSocket::call(tooLong, "{}", 1).error(), failed.error());

    // The control folder goes back to 0700; a stale file at the path is
    // replaced by a socket of mode 0600.
    const QString folder = Paths::controlFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(ControlSocket::prepareDirectory(folder).ok());
    struct stat info {};
    ::stat(QFile::encodeName(folder).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString path = ControlSocket::path(home.path() + QStringLiteral("/project"));
    EXPECT_TRUE(path.startsWith(folder + u'/'));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".sock")));
    EXPECT_EQ(QFileInfo(path).fileName().size(), 12 + 5);
    home.write(path.mid(home.path().size() + 1), "stale");
    ControlServer server(path, onMain([](QByteArray, ControlServer::Reply reply) { reply("ok"); }));
    ASSERT_TRUE(server.start().ok());
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(callWhileSpinning(path, "x").value(), "ok");
    server.stop();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ControlSocket, StopLeavesOtherSocketsAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    auto answer = onMain([](QByteArray, ControlServer::Reply reply) { reply("ok"); });

    // Never started: the path is left alone.
    QFile(path).open(QIODevice::WriteOnly);
    {
        ControlServer idle(path, answer);
        idle.stop();
    }
    EXPECT_TRUE(QFileInfo::exists(path));

    // An older server's stop leaves the newer one's socket.
    ControlServer older(path, answer);
    ASSERT_TRUE(older.start().ok());
    ControlServer newer(path, answer);
    ASSERT_TRUE(newer.start().ok());
    older.stop();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(callWhileSpinning(path, "x").value(), "ok");
    newer.stop();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ControlSocket, ClientFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raw.sock"));
    const QString missing = ControlSocket::call(dir.filePath(QStringLiteral("none.sock")), "x", 5).error();
    EXPECT_EQ(missing, QString::fromLocal8Bit(std::strerror(ENOENT)));

    // A raw server, driven by hand on a thread: what it sends back.
    struct Case {
        const char* name;
        std::function<void(int)> serve;
    };
    const Case cases[] = {
        {"closes without replying", [](int) {}},
        {"replies past the size limit",
         [](int fd) {
             const QByteArray chunk(1 << 20, 'x');
             for (int i = 0; i <= 128; ++i)
                 if (!ControlSocket::writeAll(fd, chunk))
                     return;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto listener = ControlSocket::makeListener(path);
        ASSERT_TRUE(listener.ok());
        std::thread server([&] {
            pollfd p{*listener, POLLIN, 0};
            ::poll(&p, 1, 20000);
            const int fd = ::accept(*listener, nullptr, nullptr);
            QByteArray buffer;
            ControlSocket::readLine(fd, buffer);
            c.serve(fd);
            ::close(fd);
        });
        const auto reply = ControlSocket::call(path, "request", 20);
        server.join();
        ::close(*listener);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), QStringLiteral("Kestro didn\u2019t answer in time"));
    }

    // A server that trickles its reply a byte at a time without ever ending
    // it: the call gives up at its one deadline, not at each byte's.
    {
        auto listener = ControlSocket::makeListener(path);
        ASSERT_TRUE(listener.ok());
        std::atomic<bool> stop = false, trickledOut = false;
        std::thread server([&] {
            pollfd p{*listener, POLLIN, 0};
            ::poll(&p, 1, 20000);
            const int fd = ::accept(*listener, nullptr, nullptr);
            int i = 0;
            for (; i < 600 && !stop; ++i) {
                if (!ControlSocket::writeAll(fd, "x"))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            trickledOut = i == 600;
            ::close(fd);
        });
        const auto reply = ControlSocket::call(path, "request", 2);
        const bool endedFirst = !trickledOut;
        stop = true;
        server.join();
        ::close(*listener);
        EXPECT_TRUE(endedFirst);
        EXPECT_EQ(reply.error(), QStringLiteral("Kestro didn\u2019t answer in time"));
    }

    // A time-out of 1.5 s waits its whole second for a server that never
    // answers.
    auto listener = ControlSocket::makeListener(path);
    ASSERT_TRUE(listener.ok());
    QElapsedTimer timer;
    timer.start();
    const auto reply = ControlSocket::call(path, "request", 1.5);
    const qint64 waited = timer.elapsed();
    ::close(*listener);
    EXPECT_FALSE(reply.ok());
    EXPECT_GE(waited, 950);
    // What a call waits for: the whole seconds of its time-out, at least one.
    const std::pair<double, qint64> seconds[] = {{0, 1},   {0.2, 1}, {1.5, 1}, {2, 2},
                                                 {2.9, 2}, {60, 60}, {-3, 1},  {std::nan(""), 1}};
    for (const auto& [timeout, whole] : seconds)
        EXPECT_EQ(ControlSocket::wholeSeconds(timeout).count(), whole) << timeout;
}

TEST(ControlSocket, UnansweredCallsEndWithTheirClientOrTheServer) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    QList<ControlServer::Reply> held;
    ControlServer server(path, onMain([&](QByteArray, ControlServer::Reply reply) { held << reply; }));
    ASSERT_TRUE(server.start().ok());

    // The client gives up: its connection thread ends too.
    whileSpinning([&] {
        Peer peer(path);
        peer.send("never answered\n");
    });
    ASSERT_TRUE(test::waitFor([&] { return held.size() == 1; }, 20000));
    ASSERT_TRUE(test::waitFor([&] { return server.clientCount() == 0; }, 20000));
    held.first()("late");  // answering afterwards is harmless

    // A stop during a call fails the client at once.
    std::optional<Expected<QByteArray>> result;
    std::atomic<bool> done = false;
    std::thread client([&] {
        result.emplace(ControlSocket::call(path, "waiting", 60));
        done = true;
    });
    ASSERT_TRUE(test::waitFor([&] { return held.size() == 2; }, 20000));
    server.stop();
    // Long before the call's own limit (60 s).
    ASSERT_TRUE(test::waitFor([&] { return done.load(); }, 20000));
    client.join();
    EXPECT_EQ(result->error(), QStringLiteral("Kestro didn\u2019t answer in time"));
    EXPECT_EQ(server.clientCount(), 0);
}

namespace {

// In a forked child: turns the child into the user nobody (it exits with 2
// where it cannot) and makes a stream socket with the address of `file`.
struct NobodySocket {
    int fd;
    sockaddr_un address;
};
NobodySocket socketAsNobody(const QByteArray& file) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
    NobodySocket made{::socket(AF_UNIX, SOCK_STREAM, 0), {}};
    made.address.sun_family = AF_UNIX;
    std::strcpy(made.address.sun_path, file.constData());
    return made;
}

} // namespace

TEST(ControlSocket, PeersOfAnotherUserAreClosedUnread) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act out another user";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    std::atomic<int> handled = 0;
    ControlServer server(path, onMain([&](QByteArray, ControlServer::Reply reply) {
        ++handled;
        reply("ok");
    }));
    ASSERT_TRUE(server.start().ok());
    ::chmod(QFile::encodeName(path).constData(), 0666);

    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // As nobody: connect, send a request, expect the end of the stream.
        auto [fd, address] = socketAsNobody(file);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        [[maybe_unused]] auto sent = ::send(fd, "{\"tool\":\"tabs\"}\n", 16, MSG_NOSIGNAL);
        // Closed with the request unread: an end of stream or a reset.
        char byte;
        const auto got = ::recv(fd, &byte, 1, 0);
        ::_exit(got == 0 || (got < 0 && errno == ECONNRESET) ? 0 : 4);
    }
    int status = -1;
    test::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 20000);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(handled.load(), 0);
    // This user still gets in.
    EXPECT_EQ(callWhileSpinning(path, "x").value(), "ok");
}

// A client asks only a server of its own user: a socket that another user
// listens on gets no request.
TEST(ControlSocket, ClientsTalkOnlyToTheirOwnUsersServer) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act out another user";
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0777);
    const QString path = dir.filePath(QStringLiteral("s.sock"));
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        // As nobody: listen, answer whatever comes; exit 0 when nothing did.
        auto [fd, address] = socketAsNobody(file);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ::_exit(3);
        ::chmod(file.constData(), 0666);
        const int connection = ::accept(fd, nullptr, nullptr);
        timeval limit{20, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char byte;
        if (::recv(connection, &byte, 1, 0) > 0) {
            [[maybe_unused]] auto sent = ::send(connection, "ok\n", 3, MSG_NOSIGNAL);
            ::_exit(5);
        }
        ::_exit(0);
    }
    ASSERT_TRUE(test::waitFor([&] { return (test::modeOf(path) & 0777) == 0666; }, 20000));
    const Expected<QByteArray> reply = ControlSocket::call(path, "{\"tool\":\"tabs\"}", 20);
    ASSERT_FALSE(reply.ok()) << reply.value().constData();
    EXPECT_EQ(reply.error(), "Another user listens on this socket");
    int status = -1;
    test::waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
