#pragma once

#include "platform/Expected.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// Serves one control socket: accepts on a thread of its own, reads each
// connection's request lines on the connection's own thread, hands every
// line to the handler on the thread that made the server (the main thread)
// and writes its reply back before reading the next line.
//
// These threads wait on sockets for as long as the server and its peers
// live, and a connection's thread waits while its tool runs on the main
// thread; tasks of the shared background pool would hold its threads for
// that long, so the server keeps threads of its own.
//
// Only peers of this user get in: any other is closed before a byte is read.
// A connection thread gives up its wait when its peer hangs up, and stop()
// wakes every thread and waits for it, so no thread outlives the server.
class ControlServer {
public:
    // Hands the reply back; callable from any thread, any number of times
    // (only the first counts), also after the server stopped.
    using Reply = std::function<void(QByteArray)>;
    // Gets one request line, without its line feed, and answers it through
    // `reply`, at once or later.
    using Handler = std::function<void(QByteArray request, Reply reply)>;

    ControlServer(QString path, Handler handler);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    const QString& path() const;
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
