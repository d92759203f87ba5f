/*
 * Checks an HTTP GET client against a small local server that each test creates for itself, loads
 * with a canned reply and destroys on return. Most tests go through one helper that turns a thrown
 * error into a string, so success and failure are compared the same way. The last three call the
 * streaming form directly, because they need their own sink or a cancel flag. Between them they
 * pin down the exact request bytes, error texts, time and size limits, and how often callbacks
 * fire.
 */
#include "errors.h"
#include "httpfixture.h"
#include "httpget.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

using testenv::HttpFixture;
using testenv::HttpReply;

namespace {

// Runs a GET and returns the error message it raised, or a null string when it succeeded.
QString failureOf(const QString &url, const HttpLimits &limits = {}, QByteArray *body = nullptr,
                  int *events = nullptr)
{
    try {
        const QByteArray result = httpGet(url, limits, [events] {
            if (events)
                ++*events;
        });
        // Assigned only once the request has returned, so after a failure the caller's array keeps
        // its old content; answers() depends on this.
        if (body)
            *body = result;
        return QString();
    } catch (const EError &e) {
        // An empty QString compares equal to a null one in QCOMPARE, so an error without text
        // would look like success if it were passed on as it is.
        return e.message().isEmpty() ? QStringLiteral("(empty message)") : e.message();
    }
}

QByteArray allByteValues()
{
    QByteArray bytes;
    // Three rounds give 768 bytes, and byte 255 is followed directly by byte 0 at each join.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.append(char(b));
    return bytes;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot of the same name, which then runs once per row.
class TestHttpGet : public QObject {
    Q_OBJECT
private slots:
    void requestHeaderIsExact();
    void noProxyFromEnvironment();
    void answers_data();
    void answers();
    void redirectIsNotFollowed();
    void bodyIsByteExact();
    void refusedConnectionFails();
    void onlyHttpAndHttps_data();
    void onlyHttpAndHttps();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void stalledBodyTimesOut();
    void bodyLimit_data();
    void bodyLimit();
    void workEventPerBlockReceived();
    void noWorkEventWhileNothingArrives();
    void sinkTakesTheBodyBlockByBlock();
    void sinkRefusalStopsTheRequest();
    void cancelStopsTheRequest();
};

void TestHttpGet::requestHeaderIsExact()
{
    HttpFixture server;
    server.setReply("/WLX/verzia.dat", HttpReply::ok("x"));
    QCOMPARE(failureOf(server.url("/WLX/verzia.dat")), QString());
    // A failing QCOMPARE returns from the test, so this check also protects the at(0) below from
    // an empty list.
    QCOMPARE(server.requestCount(), 1);
    const QByteArray expected =
        "GET /WLX/verzia.dat HTTP/1.1\r\n"
        "Host: 127.0.0.1:" +
        QByteArray::number(server.port()) +
        "\r\n"
        "Accept: text/html, */*\r\n"
        "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
        "\r\n";
    // The whole header is compared, so an additional, missing or reordered line fails the test, as
    // does a change of letter case.
    QCOMPARE(server.requests().at(0), expected);
}

void TestHttpGet::noProxyFromEnvironment()
{
    // A proxy named by the environment would swallow the request; the client uses none.
    HttpFixture server;
    server.setReply("/a", HttpReply::ok("direct"));
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:9");
    qputenv("HTTP_PROXY", "http://127.0.0.1:9");
    QByteArray body;
    const QString failure = failureOf(server.url("/a"), {}, &body);
    // The environment is changed back before the comparisons, since a failing one returns at once
    // and the proxy would stay set for the tests that follow.
    qunsetenv("HTTP_PROXY");
    // A null value means the variable was not set, so it is removed again instead of being left
    // behind as an empty one.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    QCOMPARE(failure, QString());
    QCOMPARE(body, QByteArray("direct"));
}

void TestHttpGet::answers_data()
{
    QTest::addColumn<HttpReply>("reply");
    // A null string in this column marks a row that must succeed; answers() tests it with
    // isNull(), so success rows need QString() and not an empty literal.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("200 with body")
        << HttpReply::ok("WLX-Korvex\n1.5\n") << QString() << QByteArray("WLX-Korvex\n1.5\n");
    QTest::newRow("200 empty") << HttpReply::ok("") << QString() << QByteArray();
    HttpReply noContent = HttpReply::withStatus(204, "No Content");
    noContent.body.clear();
    QTest::newRow("204") << noContent << QString() << QByteArray();
    // With no length announced, only the closing of the connection tells the client that the body
    // is complete, and this must count as success.
    HttpReply unannounced = HttpReply::ok("until the end");
    unannounced.announceLength = false;
    QTest::newRow("200 ended by close") << unannounced << QString() << QByteArray("until the end");
    QTest::newRow("301") << HttpReply::withStatus(301, "Moved Permanently")
                         << QStringLiteral("HTTP/1.1 301 Moved Permanently") << QByteArray();
    QTest::newRow("404") << HttpReply::withStatus(404, "Not Found")
                         << QStringLiteral("HTTP/1.1 404 Not Found") << QByteArray();
    QTest::newRow("500") << HttpReply::withStatus(500, "Internal Server Error")
                         << QStringLiteral("HTTP/1.1 500 Internal Server Error") << QByteArray();
    // 4000 bytes are promised and the error reports 2000 outstanding, so half the body had
    // arrived; it must still not reach the caller.
    QTest::newRow("closed mid-body")
        << HttpReply::closedMidBody(QByteArray(4000, 'z'))
        << QStringLiteral("transfer closed with 2000 bytes remaining to read") << QByteArray();
}

void TestHttpGet::answers()
{
    QFETCH(HttpReply, reply);
    QFETCH(QString, failure);
    QFETCH(QByteArray, body);
    HttpFixture server;
    server.setReply("/f", reply);
    // A marker value: if it survives, the failed request delivered no body, not even an empty one.
    QByteArray received = "untouched";
    QCOMPARE(failureOf(server.url("/f"), {}, &received), failure);
    if (failure.isNull())
        QCOMPARE(received, body);
    else
        QCOMPARE(received, QByteArray("untouched"));
}

void TestHttpGet::redirectIsNotFollowed()
{
    HttpFixture server;
    HttpReply moved = HttpReply::withStatus(302, "Found");
    moved.headers << "Location: /elsewhere";
    server.setReply("/f", moved);
    server.setReply("/elsewhere", HttpReply::ok("should not be fetched"));
    QCOMPARE(failureOf(server.url("/f")), QStringLiteral("HTTP/1.1 302 Found"));
    // One request in total means /elsewhere was never asked for.
    QCOMPARE(server.requestCount(), 1);
}

void TestHttpGet::bodyIsByteExact()
{
    HttpFixture server;
    // The length 6 is given because the literal starts with a zero byte and would otherwise be cut
    // to nothing. With the 768 bytes and the final zero the body has 775 bytes, and it ends in a
    // zero that string handling would lose.
    const QByteArray bytes = QByteArray("\0\r\n\n\r\0", 6) + allByteValues() + QByteArray(1, '\0');
    server.setReply("/bin", HttpReply::ok(bytes));
    QByteArray body;
    QCOMPARE(failureOf(server.url("/bin"), {}, &body), QString());
    QCOMPARE(body.size(), bytes.size());
    QCOMPARE(body, bytes);
}

void TestHttpGet::refusedConnectionFails()
{
    // The fixture lives only in the inner block; its port number is kept after it is gone, to have
    // an address where no server is expected to listen.
    quint16 closedPort = 0;
    {
        HttpFixture server;
        closedPort = server.port();
    }
    const QString failure =
        failureOf(QStringLiteral("http://127.0.0.1:%1/WLX/verzia.dat").arg(closedPort));
    // Only the address is looked for, as the rest of the wording is left open.
    QVERIFY2(failure.contains(QStringLiteral("127.0.0.1")), qPrintable(failure));
}

void TestHttpGet::onlyHttpAndHttps_data()
{
    QTest::addColumn<QString>("scheme");
    // An empty text here stands for an error whose wording is not fixed, not for success; each row
    // has to fail.
    QTest::addColumn<QString>("failure");
    // HTTPS is spoken (and here meets a server without TLS); anything else is refused before
    // a byte moves, so a configured URL can never read a local file.
    QTest::newRow("https") << "https"
                           << "";
    QTest::newRow("file") << "file"
                          << "Protocol \"file\" not supported or disabled in libcurl";
    QTest::newRow("ftp") << "ftp"
                         << "Protocol \"ftp\" not supported or disabled in libcurl";
}

void TestHttpGet::onlyHttpAndHttps()
{
    QFETCH(QString, scheme);
    QFETCH(QString, failure);
    HttpFixture server;
    server.setReply("/WLX/verzia.dat", HttpReply::ok("plain"));
    HttpLimits limits;
    // Keeps the https row from hanging if the plain server just waits for more input during the
    // TLS handshake.
    limits.totalTimeoutMs = 3000;
    const QString url =
        scheme == QLatin1String("file")
            ? QStringLiteral("file:///etc/hostname")
            : QStringLiteral("%1://127.0.0.1:%2/WLX/verzia.dat").arg(scheme).arg(server.port());
    const QString message = failureOf(url, limits);
    QVERIFY(!message.isNull());
    // TLS libraries word a failed handshake differently, so either term is accepted.
    if (failure.isEmpty())
        QVERIFY2(message.contains(QStringLiteral("SSL")) || message.contains(QStringLiteral("TLS")),
                 qPrintable(message));
    else
        QCOMPARE(message, failure);
}

void TestHttpGet::silentServerTimesOut_data()
{
    QTest::addColumn<long>("totalMs");
    QTest::addColumn<long>("idleMs");
    QTest::addColumn<QString>("failureStart");
    // Each row sets one limit to 400 ms and the other to 0, so the start of the message shows
    // which of the two ended the request.
    QTest::newRow("whole request") << 400L << 0L << QStringLiteral("Time-out: ");
    QTest::newRow("no data") << 0L << 400L << QStringLiteral("No data arrived from ");
}

void TestHttpGet::silentServerTimesOut()
{
    QFETCH(long, totalMs);
    QFETCH(long, idleMs);
    QFETCH(QString, failureStart);
    HttpFixture server;
    server.setReply("/slow", HttpReply::silent());
    HttpLimits limits;
    limits.totalTimeoutMs = totalMs;
    limits.idleTimeoutMs = idleMs;
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf(server.url("/slow"), limits);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(failure.startsWith(failureStart), qPrintable(failure));
    // The lower bound sits 50 ms under the limit to allow for timer inaccuracy, and still catches
    // a request that fails at once.
    QVERIFY2(elapsed >= 350, qPrintable(QString::number(elapsed)));
    // Curl looks at the clock at least once a second.
    QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    // The request did reach the server, so the time was spent waiting for an answer and not on
    // connecting.
    QCOMPARE(server.requestCount(), 1);
}

void TestHttpGet::stalledBodyTimesOut()
{
    // Half the body, then nothing: the idle limit stops the download.
    HttpFixture server;
    HttpReply reply = HttpReply::ok(QByteArray(2000, 'a'));
    reply.blockSize = 1000;
    reply.blockDelayMs = 60000;
    server.setReply("/exe", reply);
    HttpLimits limits;
    limits.idleTimeoutMs = 500;
    int events = 0;
    const QString failure = failureOf(server.url("/exe"), limits, nullptr, &events);
    QVERIFY2(failure.startsWith(QStringLiteral("No data arrived from ")), qPrintable(failure));
    // At least one event proves that data had arrived before the stall, which sets this case apart
    // from a server that is silent from the start.
    QVERIFY(events >= 1);
}

void TestHttpGet::bodyLimit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("accepted");
    // The limit is inclusive: 65536 bytes pass and 65537 fail.
    QTest::newRow("at the limit") << 65536 << true << true;
    QTest::newRow("one byte over, announced") << 65537 << true << false;
    // Without an announced length the excess can only be noticed by counting the bytes as they
    // arrive.
    QTest::newRow("one byte over, not announced") << 65537 << false << false;
    QTest::newRow("far over, not announced") << 1000000 << false << false;
}

void TestHttpGet::bodyLimit()
{
    QFETCH(int, size);
    QFETCH(bool, announced);
    QFETCH(bool, accepted);
    HttpFixture server;
    HttpReply reply = HttpReply::ok(QByteArray(size, 'v'));
    reply.announceLength = announced;
    server.setReply("/big", reply);
    HttpLimits limits;
    // 64 * 1024 = 65536, the number that the rows and the expected message are built around;
    // change them together.
    limits.maxBodyBytes = qint64{64} * 1024;
    QByteArray body;
    const QString failure = failureOf(server.url("/big"), limits, &body);
    if (accepted) {
        QCOMPARE(failure, QString());
        QCOMPARE(body.size(), size);
    } else {
        QCOMPARE(failure, QStringLiteral("The answer from %1 is larger than 65536 bytes")
                              .arg(server.url("/big")));
    }
}

void TestHttpGet::workEventPerBlockReceived()
{
    HttpFixture server;
    HttpReply reply = HttpReply::ok(QByteArray(400, 'b'));
    // 400 bytes in blocks of 100 make four blocks, and the 80 ms pause keeps them from being
    // merged into fewer reads.
    reply.blockSize = 100;
    reply.blockDelayMs = 80;
    server.setReply("/blocks", reply);
    int events = 0;
    QByteArray body;
    QCOMPARE(failureOf(server.url("/blocks"), {}, &body, &events), QString());
    QCOMPARE(body.size(), 400);
    // Four blocks, far enough apart to arrive one by one.
    QCOMPARE(events, 4);
}

void TestHttpGet::noWorkEventWhileNothingArrives()
{
    // The header comes late and the body in one block: waiting raises no event.
    HttpFixture server;
    HttpReply reply = HttpReply::ok("one block");
    // Longer than the one second within which curl wakes up by itself, so an event tied to those
    // wake-ups instead of to received data would be counted here.
    reply.headerDelayMs = 1200;
    server.setReply("/late", reply);
    int events = 0;
    QCOMPARE(failureOf(server.url("/late"), {}, nullptr, &events), QString());
    QCOMPARE(events, 1);
}

void TestHttpGet::sinkTakesTheBodyBlockByBlock()
{
    HttpFixture server;
    const QByteArray bytes = allByteValues() + QByteArray("\0\r\n", 3);
    HttpReply reply = HttpReply::ok(bytes);
    // The body has 768 + 3 = 771 bytes, so it is sent as blocks of 300, 300 and 171.
    reply.blockSize = 300;
    reply.blockDelayMs = 80;
    server.setReply("/exe", reply);
    QList<QByteArray> blocks;
    int events = 0;
    httpGetInto(
        server.url("/exe"), {},
        [&](QByteArrayView block) {
            // The view does not own its bytes, so a copy is stored for the checks after the
            // request.
            blocks << block.toByteArray();
            // An empty string tells the client to go on; any text, as in the next test, refuses
            // the block and becomes the error message.
            return QString();
        },
        [&] { ++events; });
    // Each block as it came, in order, and nothing kept besides.
    QCOMPARE(blocks.size(), 3);
    QCOMPARE(blocks.join(), bytes);
    QCOMPARE(events, 3);
}

void TestHttpGet::sinkRefusalStopsTheRequest()
{
    // A body without end, refused at its first block: the request fails with the sink's words.
    HttpFixture server;
    server.setReply("/endless", HttpReply::endless(QByteArray(4096, 'e')));
    int calls = 0;
    // Stays null if nothing is thrown, so a request that ended normally would fail the comparison
    // below.
    QString failure;
    try {
        httpGetInto(server.url("/endless"), {}, [&](QByteArrayView) {
            ++calls;
            return QStringLiteral("No space left for the download");
        });
    } catch (const EError &e) {
        failure = e.message();
    }
    QCOMPARE(failure, QStringLiteral("No space left for the download"));
    // After its refusal the sink must not be called again, even though the server has more to
    // send.
    QCOMPARE(calls, 1);
}

void TestHttpGet::cancelStopsTheRequest()
{
    // A server that never answers, and a request given up from another thread.
    HttpFixture server;
    server.setReply("/slow", HttpReply::silent());
    // Atomic because the other thread writes it while the request reads it. It is declared before
    // the thread object and so outlives it.
    std::atomic<bool> cancel{false};
    std::unique_ptr<QThread> canceller(QThread::create([&] {
        QThread::msleep(300);
        cancel = true;
    }));
    canceller->start();
    QElapsedTimer clock;
    clock.start();
    QString failure;
    try {
        httpGetInto(
            server.url("/slow"), {}, [](QByteArrayView) { return QString(); }, {}, &cancel);
    } catch (const EError &e) {
        failure = e.message();
    }
    // Must come before the checks: a failing one returns early, and destroying a QThread that is
    // still running aborts the program.
    canceller->wait();
    QCOMPARE(failure,
             QStringLiteral("The download from %1 was cancelled").arg(server.url("/slow")));
    // The flag is set after about 300 ms; the rest of the margin covers the up to one second curl
    // may take to notice it.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
}

// Provides a main() with a core application only, so the tests run without a display. The moc file
// has to be included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestHttpGet)
#include "tst_httpget.moc"
