#include "browser/ControlServer.h"

#include "browser/ControlSocket.h"

#include <QFile>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestro {

namespace {

// A one-way wake-up: once raised it stays readable.
class Signal {
public:
    Signal() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Signal() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    void raise() {
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits until one of the descriptors reports one of its events; the index
// of the first that did, or -1 when polling failed.
int waitForAny(std::initializer_list<pollfd> watched) {
    std::vector<pollfd> fds(watched);
    for (;;) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return -1;
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i].revents)
                return static_cast<int>(i);
    }
}

// One request's answer, handed from the main thread to the waiting
// connection thread.
struct Pending {
    std::mutex lock;
    std::optional<QByteArray> value;
    Signal ready;

    void set(QByteArray reply) {
        std::lock_guard guard(lock);
        if (value)
            return;
        value = std::move(reply);
        ready.raise();
    }
    std::optional<QByteArray> take() {
        std::lock_guard guard(lock);
        return value;
    }
};

} // namespace

struct ControlServer::State : std::enable_shared_from_this<State> {
    QString path;
    Handler handler;
    // Lives on the thread that made the server; requests are posted to it.
    QObject* context = nullptr;

    std::mutex lock;
    std::condition_variable threadsDone;
    bool running = false;
    int listener = -1;
    std::set<int> clients;
    int activeThreads = 0;
    std::thread acceptor;
    std::unique_ptr<Signal> stopping;
    // Raised when a connection ends, so that a full acceptor looks again.
    int slotFreed = -1;
    std::atomic<std::chrono::milliseconds> idleLimit{std::chrono::seconds(15)};
    std::atomic<std::chrono::milliseconds> firstRequestLimit{std::chrono::seconds(1)};
    dev_t device = 0;
    ino_t inode = 0;

    void acceptLoop();
    void serve(int connection);
    void finishConnection(int connection);
};

void ControlServer::State::acceptLoop() {
    for (;;) {
        bool full = false;
        {
            std::lock_guard guard(lock);
            full = activeThreads >= kMostClients;
        }
        // While full, connections wait in the listener's queue.
        const int ready = waitForAny({{stopping->fd(), POLLIN, 0},
                                      {slotFreed, POLLIN, 0},
                                      {full ? -1 : listener, POLLIN, 0}});
        if (ready == 1) {
            uint64_t count = 0;
            [[maybe_unused]] const auto drained = ::read(slotFreed, &count, sizeof count);
            continue;
        }
        if (ready != 2)
            return;
        for (;;) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                // Out of descriptors or memory: the connection stays queued
                // and the listener readable, so wait a little (or for the
                // stop) instead of spinning.
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    pollfd stop{stopping->fd(), POLLIN, 0};
                    ::poll(&stop, 1, 100);
                }
                break;
            }
            // Another user's process never gets a byte in or out.
            if (!ControlSocket::isOwnUser(connection)) {
                ::close(connection);
                continue;
            }
            std::lock_guard guard(lock);
            if (!running) {
                ::close(connection);
                continue;
            }
            clients.insert(connection);
            ++activeThreads;
            // stop() waits for the thread; its own reference keeps the state
            // valid until its last statement.
            std::thread([self = shared_from_this(), connection] { self->serve(connection); }).detach();
            if (activeThreads >= kMostClients)
                break;
        }
    }
}

void ControlServer::State::serve(int connection) {
    // Every read and write waits against a deadline of its own.
    ::fcntl(connection, F_SETFL, ::fcntl(connection, F_GETFL) | O_NONBLOCK);
    ControlSocket::LineReader reader(connection, ControlSocket::kRequestLimit);
    QByteArray line;
    for (bool first = true;; first = false) {
        // A peer that connects and says nothing gives its slot up soon, so
        // that idle connections cannot keep callers waiting for the idle
        // limit; one whose first line is on its way has the idle limit for
        // it, as a long line can take longer than that to come. An empty
        // line is no request, and it does not restart the wait.
        using Status = ControlSocket::LineReader::Status;
        const auto now = std::chrono::steady_clock::now();
        const auto idleDeadline = now + idleLimit.load();
        auto deadline = first ? std::min(now + firstRequestLimit.load(), idleDeadline) : idleDeadline;
        Status status;
        for (;;) {
            status = reader.next(line, deadline);
            if (status == Status::line && line.isEmpty())
                continue;
            if (status == Status::timedOut && deadline < idleDeadline && reader.isMidLine()) {
                deadline = idleDeadline;
                continue;
            }
            break;
        }
        if (status != Status::line)
            break;
        Work work = handler(std::move(line));
        auto pending = std::make_shared<Pending>();
        QMetaObject::invokeMethod(
            context,
            [this, work = std::move(work), pending] {
                {
                    std::lock_guard guard(lock);
                    if (!running)
                        return;
                }
                work([pending](QByteArray reply) { pending->set(std::move(reply)); });
            },
            Qt::QueuedConnection);
        // The reply, or the peer hanging up altogether (a client that gave
        // up must not hold this thread for ever; one that only shut its
        // sending side still reads), or the server stopping. No events are
        // asked of the connection: a hang-up and an error are always told.
        waitForAny({{pending->ready.fd(), POLLIN, 0}, {connection, 0, 0}, {stopping->fd(), POLLIN, 0}});
        // A peer that does not read its reply (or reads it a byte at a
        // time) gives its slot up at the idle limit, as one that does not
        // send its request does.
        const auto reply = pending->take();
        const auto writeBy = std::chrono::steady_clock::now() + idleLimit.load();
        if (!reply || !ControlSocket::writeAll(connection, *reply + '\n', writeBy))
            break;
    }
    finishConnection(connection);
}

void ControlServer::State::finishConnection(int connection) {
    std::lock_guard guard(lock);
    clients.erase(connection);
    ::close(connection);
    --activeThreads;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(slotFreed, &one, sizeof one);
    threadsDone.notify_all();
}

ControlServer::ControlServer(QString path, Handler handler) : m_state(std::make_shared<State>()) {
    m_state->path = std::move(path);
    m_state->handler = std::move(handler);
    m_state->context = new QObject;
    m_state->slotFreed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

ControlServer::~ControlServer() {
    stop();
    delete m_state->context;
    if (m_state->slotFreed >= 0)
        ::close(m_state->slotFreed);
}

const QString& ControlServer::path() const { return m_state->path; }

void ControlServer::setIdleLimit(std::chrono::milliseconds limit) { m_state->idleLimit = limit; }
void ControlServer::setFirstRequestLimit(std::chrono::milliseconds limit) { m_state->firstRequestLimit = limit; }

Status ControlServer::start() {
    State& s = *m_state;
    if (isRunning())
        return {};
    const auto listener = ControlSocket::makeListener(s.path);
    if (!listener)
        return Status::failure(listener.error());
    struct stat info {};
    ::stat(QFile::encodeName(s.path).constData(), &info);
    std::lock_guard guard(s.lock);
    s.listener = *listener;
    s.device = info.st_dev;
    s.inode = info.st_ino;
    s.stopping = std::make_unique<Signal>();
    s.running = true;
    s.acceptor = std::thread([state = m_state] { state->acceptLoop(); });
    return {};
}

void ControlServer::stop() {
    State& s = *m_state;
    std::set<int> clients;
    {
        std::lock_guard guard(s.lock);
        if (!s.running)
            return;
        s.running = false;
        clients = s.clients;
    }
    s.stopping->raise();
    s.acceptor.join();
    ::close(s.listener);
    s.listener = -1;
    // Connections see the end of their stream; those waiting for a reply
    // wake on the stop signal. Each closes its own descriptor.
    for (int connection : clients)
        ::shutdown(connection, SHUT_RDWR);
    {
        std::unique_lock guard(s.lock);
        s.threadsDone.wait(guard, [&] { return s.activeThreads == 0; });
    }
    // A newer listener may have taken the path over: its file stays.
    const QByteArray file = QFile::encodeName(s.path);
    struct stat info {};
    if (::lstat(file.constData(), &info) == 0 && info.st_dev == s.device && info.st_ino == s.inode)
        ::unlink(file.constData());
}

bool ControlServer::isRunning() const {
    std::lock_guard guard(m_state->lock);
    return m_state->running;
}

int ControlServer::clientCount() const {
    std::lock_guard guard(m_state->lock);
    return static_cast<int>(m_state->clients.size());
}

} // namespace kestro
