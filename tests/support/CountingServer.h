#pragma once

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

namespace kestro::test {

// Answers every request on a free local port with one response, and counts
// the requests.
class CountingServer {
public:
    explicit CountingServer(QByteArray body = "nothing here", QByteArray status = "404 Not Found",
                            QByteArray type = "text/plain") {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, status, type, body] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status, type, body] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++requests;
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
    }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(path));
    }

    int requests = 0;

private:
    QTcpServer m_server;
};

} // namespace kestro::test
