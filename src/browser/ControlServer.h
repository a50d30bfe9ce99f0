#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kestro {

// Serves one control socket: accepts on a thread of its own, reads each
// connection's request lines on the connection's own thread, where the
// handler decodes them, runs the work that answers each on the thread that
// made the server (the main thread) and writes its reply back before reading
// the next line.
//
// These threads wait on sockets for as long as the server and its peers
// live, and a connection's thread waits while its tool runs on the main
// thread; tasks of the shared background pool would hold its threads for
// that long, so the server keeps threads of its own.
//
// Only peers of this user get in: any other is closed before a byte is read.
// At most kMostClients connections are served at once; more wait unaccepted
// until one ends. A connection that sends nothing within the first-request
// limit (1 s unless set) of connecting, or no whole request line within the
// idle limit (15 s unless set) of connecting or of its last reply, or that
// has not taken its whole reply within the idle limit of its coming, is
// closed, as is one whose request line passes ControlSocket::kRequestLimit.
// A connection thread gives up its wait for a reply only when its
// peer hangs up altogether (a peer that only shut its sending side still
// gets the reply), and stop() wakes every thread and waits for it, so no
// thread outlives the server.
class ControlServer {
public:
    static constexpr int kMostClients = 16;

    // Hands the reply back; callable from any thread, any number of times
    // (only the first counts), also after the server stopped.
    using Reply = std::function<void(QByteArray)>;
    // Answers one decoded request through `reply`, at once or later; runs on
    // the thread that made the server.
    using Work = std::function<void(Reply reply)>;
    // Gets one request line, without its line feed, on the connection's own
    // thread, so that decoding a long line never holds the main thread, and
    // gives back the work that answers it.
    using Handler = std::function<Work(QByteArray request)>;

    ControlServer(QString path, Handler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const QString& path() const;
    // Takes effect for the lines read from now on.
    void setIdleLimit(std::chrono::milliseconds limit);
    // The same for a connection's first request (never longer than the idle
    // limit).
    void setFirstRequestLimit(std::chrono::milliseconds limit);
    // Listens at the path (replacing what was there) and starts accepting.
    Status start();
    // Stops accepting, shuts every connection down, waits for their threads
    // and removes the socket file when it is still the one this server
    // bound. Does nothing when the server is not running.
    void stop();
    bool isRunning() const;
    // Connections being served right now.
    int clientCount() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace kestro
