/*
 * Runs a small HTTP server on the loopback interface, in a thread of its own, that gives tests
 * prepared answers, faulty ones included. The fixture creates the worker, moves it to the thread
 * and waits until it listens. For each connection the worker collects one request up to the blank
 * line, records it, looks up the reply by path and sends it at once, in timed blocks or without
 * end. Sockets and timers stay on the server thread; the replies and the recorded requests are
 * shared with the test's thread under a mutex.
 */
#include "httpfixture.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testenv {

HttpReply HttpReply::ok(const QByteArray &body)
{
    HttpReply reply;
    reply.body = body;
    return reply;
}

HttpReply HttpReply::withStatus(int status, const QByteArray &reason)
{
    HttpReply reply;
    reply.status = status;
    reply.reason = reason;
    reply.body = "<html>" + reason + "</html>";
    return reply;
}

// Keeps the whole body here; the worker announces its full size and sends half. A body of 10 bytes
// gives Content-Length 10 and 5 bytes before the close.
HttpReply HttpReply::closedMidBody(const QByteArray &body)
{
    HttpReply reply;
    reply.kind = Kind::CloseMidBody;
    reply.body = body;
    return reply;
}

// The request is still read and recorded, but nothing is written and the server leaves the
// connection open, so only the client's own timeout ends the wait.
HttpReply HttpReply::silent()
{
    HttpReply reply;
    reply.kind = Kind::Silent;
    return reply;
}

// No length is announced, so the client cannot tell from the head that the body has no end.
HttpReply HttpReply::endless(const QByteArray &block, int delayMs)
{
    HttpReply reply;
    reply.kind = Kind::Endless;
    reply.body = block;
    reply.announceLength = false;
    reply.blockDelayMs = delayMs;
    return reply;
}

// Lives on the server thread, where listen must run; setReply and requests may be called from
// another thread.
class HttpServerWorker : public QObject {
public:
    quint16 listen(quint16 port)
    {
        // Created here and not in a constructor, so that the server and its sockets belong to the
        // thread that runs them.
        server_ = new QTcpServer(this);
        connect(server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_->nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system pick a free port, which is why the real one is returned; a result
        // of 0 means that listening failed.
        if (!server_->listen(QHostAddress::LocalHost, port))
            return 0;
        return server_->serverPort();
    }

    void setReply(const QByteArray &path, const HttpReply &reply)
    {
        QMutexLocker lock(&mutex_);
        replies_.insert(path, reply);
    }

    QList<QByteArray> requests() const
    {
        QMutexLocker lock(&mutex_);
        return requests_;
    }

private:
    void serve(QTcpSocket *socket)
    {
        // A request can arrive in several pieces, so the bytes are kept between readyRead signals.
        auto *buffer = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            if (buffer->endsWith("\r\n\r\n"))
                return; // one request per connection
            buffer->append(socket->readAll());
            // A TLS handshake starts with byte 16 hex, while an HTTP request starts with a letter,
            // so the first byte is enough to tell. Such a connection is not recorded as a request.
            if (!buffer->isEmpty() && uchar(buffer->at(0)) < 0x20) {
                // Not HTTP (a TLS handshake, say): a plain-text answer the client must reject.
                socket->write("HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Keeps the blank line, because the check at the top of this handler recognises a
            // finished request by it; anything after it is dropped.
            buffer->truncate(end + 4);
            // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the key that setReply
            // must have been given.
            const QByteArray path = buffer->split(' ').value(1);
            HttpReply reply = HttpReply::withStatus(404, "Not Found");
            {
                // Recording and lookup share one lock, which is released before anything is sent.
                QMutexLocker lock(&mutex_);
                requests_.append(*buffer);
                reply = replies_.value(path, reply);
            }
            answer(socket, reply);
        });
    }

    static QByteArray head(const HttpReply &reply)
    {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason +
                          "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        if (reply.announceLength || reply.kind == HttpReply::Kind::CloseMidBody)
            text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const QByteArray &header : reply.headers)
            text += header + "\r\n";
        return text + "\r\n";
    }

    void answer(QTcpSocket *socket, const HttpReply &reply)
    {
        if (reply.kind == HttpReply::Kind::Silent)
            return;
        // The client may hang up during a delay and the socket is then deleted; the guard turns
        // null instead of dangling.
        QPointer<QTcpSocket> guard(socket);
        auto start = [this, guard, reply] {
            if (!guard)
                return;
            guard->write(head(reply));
            if (reply.kind == HttpReply::Kind::Endless) {
                sendForever(guard, reply.body, reply.blockDelayMs);
                return;
            }
            QByteArray body = reply.body;
            if (reply.kind == HttpReply::Kind::CloseMidBody)
                body.truncate(body.size() / 2);
            sendBlocks(guard, body, reply.blockSize, reply.blockDelayMs);
        };
        if (reply.headerDelayMs > 0)
            QTimer::singleShot(reply.headerDelayMs, this, start);
        else
            start();
    }

    void sendBlocks(const QPointer<QTcpSocket> &socket, QByteArray rest, int blockSize, int delayMs)
    {
        if (!socket)
            return;
        // A block size of 0 or less sends everything at once. With 10 bytes and blocks of 4, the
        // writes are 4, 4 and 2, and the close follows the last; disconnectFromHost first lets
        // pending bytes go out.
        if (blockSize <= 0 || rest.size() <= blockSize) {
            socket->write(rest);
            socket->disconnectFromHost();
            return;
        }
        socket->write(rest.left(blockSize));
        socket->flush();
        rest.remove(0, blockSize);
        // A timer instead of a sleep keeps the thread free to serve other connections.
        QTimer::singleShot(delayMs, this, [this, socket, rest, blockSize, delayMs] {
            sendBlocks(socket, rest, blockSize, delayMs);
        });
    }

    // Keeps no more than a little unsent, so an endless answer costs the test no memory.
    void sendForever(const QPointer<QTcpSocket> &socket, const QByteArray &block, int delayMs)
    {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            return;
        // Adds a block only while less than 1 MiB waits, so the unsent data stays below that plus
        // one block.
        if (socket->bytesToWrite() < qint64{1024} * 1024)
            socket->write(block);
        // With no delay set, unsent bytes still impose 1 ms, so a slow reader does not make the
        // thread spin.
        QTimer::singleShot(qMax(delayMs, socket->bytesToWrite() > 0 ? 1 : 0), this,
                           [this, socket, block, delayMs] { sendForever(socket, block, delayMs); });
    }

    QTcpServer *server_ = nullptr;
    // Guards replies_ and requests_; server_ is used on the server thread only.
    mutable QMutex mutex_;
    QHash<QByteArray, HttpReply> replies_;
    QList<QByteArray> requests_;
};

HttpFixture::HttpFixture(quint16 port)
{
    // Has no parent, because Qt does not move an object with a parent to another thread.
    worker_ = new HttpServerWorker;
    worker_->moveToThread(&thread_);
    thread_.start();
    // The thread must already run, or this call would wait for ever. Blocking makes port_ valid
    // before the constructor returns.
    QMetaObject::invokeMethod(
        worker_, [this, port] { port_ = worker_->listen(port); }, Qt::BlockingQueuedConnection);
}

HttpFixture::~HttpFixture()
{
    // Sockets and timers must be destroyed on their own thread, and while its event loop still
    // runs, so this comes before quit.
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString HttpFixture::baseUrl() const
{
    // The numeric address matches the IPv4 listener; a host name could resolve to IPv6.
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString HttpFixture::url(const QString &path) const
{
    return baseUrl() + path;
}

void HttpFixture::setReply(const QByteArray &path, const HttpReply &reply)
{
    worker_->setReply(path, reply);
}

QList<QByteArray> HttpFixture::requests() const
{
    return worker_->requests();
}

} // namespace testenv
