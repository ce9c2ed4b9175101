#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <chrono>

namespace quorvel::testing {

// A tiny HTTP/1.1 server on 127.0.0.1 that gives every request the same response (or the one set
// for its path), or none. Responses can also come slowly, endlessly, or stop after the headers,
// and the headers themselves can go on for ever.
class LocalHttpServer : public QObject {
public:
    enum class Delivery {
        whole,
        // The headers, then the body one byte at a time, one every trickleInterval.
        trickle,
        // The headers with the body's length, then nothing, the connection left open.
        headersOnly,
        // No length; the body repeated until the client goes away.
        endless,
        // The status line and the header lines, then the body repeated as further header bytes
        // until the client goes away: "X-Padding: ...\r\n" makes endless lines, a unit without
        // a line break one endless line.
        endlessHeaders,
    };

    struct Response {
        int status = 200;
        QByteArray contentType = "application/json";
        QByteArray body;
        // False: read the request and never answer.
        bool answer = true;
        // Further header lines, e.g. "Location: ...".
        QList<QByteArray> headers{};
        Delivery delivery = Delivery::whole;
    };

    struct Request {
        QByteArray method;
        QUrl url;
        QByteArray head; // request line and headers
    };

    LocalHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++closedConnections;
                    buffers_.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    [[nodiscard]] QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    [[nodiscard]] QUrl feedURL() const { return url(QStringLiteral("/vantoll/version.json")); }

    Response response;
    // Takes the place of `response` for requests of that path.
    QHash<QString, Response> responsesByPath;
    std::chrono::milliseconds trickleInterval{10};
    QList<Request> requests;
    int closedConnections = 0;
    // Everything the server handed to its sockets: status lines, headers and bodies.
    qint64 bytesSent = 0;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        const QByteArray head = buffer.left(end);
        buffer.remove(0, end + 4);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QUrl target = feedURL().resolved(QUrl(QString::fromLatin1(requestLine.value(1))));
        requests.append({requestLine.value(0), target, head});
        const Response chosen = responsesByPath.value(target.path(), response);
        if (chosen.answer) {
            answer(socket, chosen);
        }
    }

    void answer(QTcpSocket* socket, const Response& chosen)
    {
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(chosen.status) + " Status\r\n";
        reply += "Content-Type: " + chosen.contentType + "\r\n";
        if (chosen.delivery != Delivery::endless) {
            reply += "Content-Length: " + QByteArray::number(chosen.body.size()) + "\r\n";
        }
        for (const QByteArray& header : chosen.headers) {
            reply += header + "\r\n";
        }
        if (chosen.delivery == Delivery::endlessHeaders) {
            send(socket, reply);
            pour(socket, chosen.body);
            return;
        }
        reply += "Connection: close\r\n\r\n";
        send(socket, reply);
        switch (chosen.delivery) {
        case Delivery::whole:
            if (chosen.status != 204 && chosen.status != 304) {
                send(socket, chosen.body);
            }
            socket->disconnectFromHost();
            break;
        case Delivery::trickle:
            trickle(socket, chosen.body);
            break;
        case Delivery::headersOnly:
            break;
        case Delivery::endless:
            pour(socket, chosen.body);
            break;
        case Delivery::endlessHeaders:
            break;
        }
    }

    // `unit` again and again, topped up as the client takes it, so that the server holds little
    // however long it runs.
    void pour(QTcpSocket* socket, const QByteArray& unit)
    {
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, unit] {
            while (socket->bytesToWrite() < 4 * unit.size()) {
                send(socket, unit);
            }
        });
        send(socket, unit);
    }

    void trickle(QTcpSocket* socket, const QByteArray& body)
    {
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, body, next = qsizetype(0)]() mutable {
            if (next == body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            send(socket, body.mid(next++, 1));
        });
        timer->start(trickleInterval);
    }

    void send(QTcpSocket* socket, const QByteArray& bytes)
    {
        socket->write(bytes);
        bytesSent += bytes.size();
    }

    QHash<QTcpSocket*, QByteArray> buffers_;
    // Last, so that it goes first: its sockets still report their disconnection as it closes
    // them, and that handler uses the members above.
    QTcpServer server_;
};

} // namespace quorvel::testing
