/*
 * Answers HTTP requests on the loopback address from tables that a test fills in beforehand. A
 * connection's bytes gather until the header block is complete; then the path and login header are
 * recorded, and the request is left hanging, answered later or answered at once. The work runs in
 * socket and timer callbacks, so nothing is served unless the thread's event loop runs. The tables
 * are read as each request is handled, so a change affects later requests.
 */
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace kestro::test {

// A tiny HTTP server on 127.0.0.1 serving fixed pages by path.
class PageServer : public QObject {
public:
    // Keys are matched against the request target exactly as sent, so percent escapes stay encoded
    // and a query counts as part of the key.
    QHash<QString, QByteArray> pages;
    // Grows together with `authorizations`, within one callback, so the same index in both lists
    // means the same request.
    QStringList requested;
    // The Authorization header of each request, empty when it had none.
    QList<QByteArray> authorizations;

    // Requests for `path` get their headers and never the whole body.
    void stall(const QString& path) { m_stalled << path; }
    // `path` is served as a file to save, named by its last segment.
    void attach(const QString& path) { m_attached << path; }
    // Requests for `path` are answered only after `delay`.
    void delay(const QString& path, std::chrono::milliseconds delay) { m_delays[path] = delay; }
    // Requests for `path` are answered 401, asking for a login by HTTP's
    // basic scheme, with the page as the body.
    void guard(const QString& path) { m_guarded << path; }

    PageServer() {
        // Port 0 lets the system pick a free port, which url() reads back, so several servers can
        // run side by side.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_buffers[socket] += socket->readAll();
                    // One readyRead may bring only part of the headers; the blank line marks their
                    // end.
                    if (!m_buffers[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray line = m_buffers[socket].left(m_buffers[socket].indexOf("\r\n"));
                    // "GET /a HTTP/1.1" gives "/a"; a line without a second word gives an empty
                    // path.
                    const QString path = QString::fromLatin1(line.split(' ').value(1));
                    requested << path;
                    QByteArray authorization;
                    for (const QByteArray& header : m_buffers[socket].split('\n')) {
                        // The name and its colon take 14 characters. Splitting at '\n' leaves a
                        // '\r' behind, which trimmed() drops.
                        if (header.toLower().startsWith("authorization:"))
                            authorization = header.mid(14).trimmed();
                    }
                    authorizations << authorization;
                    if (m_stalled.contains(path)) {
                        // Three bytes arrive of the 100000 promised and the socket stays open, so
                        // the client keeps waiting. This comes before the delay and guard checks,
                        // so a stalled path ignores both.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<p>");
                        m_buffers.remove(socket);
                        return;
                    }
                    m_buffers.remove(socket);
                    // With the socket as its context, the timer's answer is dropped if the socket
                    // is destroyed first.
                    if (m_delays.contains(path))
                        QTimer::singleShot(m_delays.value(path), socket, [this, socket, path] { answer(socket, path); });
                    else
                        answer(socket, path);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

private:
    void answer(QTcpSocket* socket, const QString& path) {
        const bool found = pages.contains(path);
        const QByteArray body = found ? pages.value(path) : QByteArray("missing");
        // The type also carries a second header line after its own line break: "/x/r.txt" is
        // offered as "r.txt".
        const QByteArray type =
            m_attached.contains(path)
                ? "application/octet-stream\r\nContent-Disposition: attachment; filename=\""
                      + path.section(u'/', -1).toUtf8() + '"'
                : QByteArray("text/html; charset=utf-8");
        // A guarded path gets 401 whether or not it has a page; without one the body is "missing".
        const QByteArray status = m_guarded.contains(path) ? "401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"test\""
                                  : found                   ? "200 OK"
                                                            : "404 Not Found";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nConnection: close\r\n"
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QStringList m_stalled;
    QStringList m_attached;
    QStringList m_guarded;
    QHash<QString, std::chrono::milliseconds> m_delays;
};

} // namespace kestro::test
