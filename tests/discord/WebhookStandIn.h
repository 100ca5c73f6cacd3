/*
 * Scripted answers queue up, and each complete request parsed from a connection takes the front
 * one, or a default Answer once the queue is empty. A request is recorded on arrival, before its
 * answer; the answer goes out from a timer that then stamps the same record. Listening starts in
 * the constructor, and sockets and timers run on the owning thread's event loop, so a test sees
 * requests only while it spins that loop.
 */
#pragma once

// A local HTTP server on loopback that answers a webhook's posts as Discord
// does: 204 by default, or the scripted answers in turn (429 with
// retry_after, 500, 404, a slow answer). It records every request's body.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

namespace discordtest {

struct Answer
{
    int status = 204;
    QByteArray headers;  // extra header lines, each ending in \r\n
    QByteArray body;
    int delayMs = 0;
};

struct Request
{
    QByteArray path;
    QByteArray body;
    qint64 atMs = 0;          // since the server started
    qint64 answeredAtMs = -1; // when its answer was written; -1 before
};

class WebhookStandIn : public QObject
{
public:
    WebhookStandIn()
    {
        m_clock.start();
        // Port 0 lets the system pick a free one; port() and url() report it afterwards.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/api/webhooks/123456/tok-EN_x").arg(port()); }
    void script(const Answer &answer) { m_script.push_back(answer); }
    const QList<Request> &requests() const { return m_requests; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

private:
    void serve(QTcpSocket *socket)
    {
        auto *buffer = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
            delete buffer;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One read can hold part of a request or several, so the loop takes out whole ones and
            // leaves the rest for the next readyRead.
            for (;;) {
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                qsizetype length = 0;
                for (const QByteArray &line : head.split('\n')) {
                    // The matched prefix is 15 characters long, hence mid(15); trimmed() also
                    // drops the \r that splitting at \n leaves. Without the header the length
                    // stays 0.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer->size() < end + 4 + length)
                    return;
                Request request;
                request.path = head.split(' ').value(1);
                request.body = buffer->mid(end + 4, length);
                request.atMs = m_clock.elapsed();
                buffer->remove(0, end + 4 + length);
                m_requests.append(request);
                // An index, since a reference into the list could dangle when a later append
                // reallocates it.
                const qsizetype index = m_requests.size() - 1;
                Answer answer;
                if (!m_script.empty()) {
                    answer = m_script.front();
                    m_script.pop_front();
                }
                // With the socket as context, a client that hangs up first cancels the answer, and
                // answeredAtMs stays -1.
                QTimer::singleShot(answer.delayMs, Qt::PreciseTimer, socket, [this, socket, answer, index] {
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n" + answer.headers;
                    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
                    if (!answer.body.isEmpty())
                        out += "Content-Type: application/json\r\n";
                    out += "\r\n" + answer.body;
                    socket->write(out);
                    m_requests[index].answeredAtMs = m_clock.elapsed();
                });
            }
        });
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    std::deque<Answer> m_script;
    QList<Request> m_requests;
};

} // namespace discordtest
