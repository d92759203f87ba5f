#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>

namespace testenv {

// One scripted answer of the test HTTP server.
struct HttpReply {
    enum class Kind {
        Answer,       // status line, headers, the whole body, then the connection is closed
        CloseMidBody, // announces the whole body, sends half of it and closes
        Silent,       // reads the request and never answers
        Endless,      // sends the body over and over, without a length, until the client leaves
    };
    Kind kind = Kind::Answer;
    int status = 200;
    QByteArray reason = "OK";
    QByteArray body;
    QList<QByteArray> headers;
    // Without Content-Length the end of the connection ends the body.
    bool announceLength = true;
    // Header delay before anything is sent, and the body in blocks of this size this far apart.
    int headerDelayMs = 0;
    int blockSize = 0;
    int blockDelayMs = 0;

    static HttpReply ok(const QByteArray &body);
    static HttpReply withStatus(int status, const QByteArray &reason);
    static HttpReply closedMidBody(const QByteArray &body);
    static HttpReply silent();
    static HttpReply endless(const QByteArray &block, int delayMs = 0);
};

class HttpServerWorker;

// An HTTP server on 127.0.0.1 for tests, running in its own thread so that a blocking client
// on the test's thread can talk to it. Records the exact bytes of every request header;
// unscripted paths get 404.
class HttpFixture {
public:
    // Listens on the given port, or on a free one for 0; port() is 0 when it cannot listen.
    explicit HttpFixture(quint16 port = 0);
    ~HttpFixture();
    HttpFixture(const HttpFixture &) = delete;
    HttpFixture &operator=(const HttpFixture &) = delete;

    quint16 port() const { return port_; }
    QString baseUrl() const;
    QString url(const QString &path) const;
    void setReply(const QByteArray &path, const HttpReply &reply);
    // Every request received so far: its request line and header, up to and including the empty
    // line, byte for byte.
    QList<QByteArray> requests() const;
    int requestCount() const { return int(requests().size()); }

private:
    QThread thread_;
    HttpServerWorker *worker_ = nullptr;
    quint16 port_ = 0;
};

} // namespace testenv

Q_DECLARE_METATYPE(testenv::HttpReply)
