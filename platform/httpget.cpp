/*
 * Performs one blocking libcurl GET per call and turns its outcome into a body or an EError. Both
 * public functions fill a Transfer on their own stack and give it to perform, which hands it to
 * three callbacks that run inside curl_easy_perform. The header callback records the status, the
 * body callback accepts or refuses blocks by it, and the progress callback watches for cancelling
 * and silence. A callback can stop curl only through its return value, so it leaves the reason in
 * the Transfer, where perform looks for it afterwards.
 */
#include "httpget.h"

#include "errors.h"

#include <QList>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Requests may start on several threads at once; call_once makes the others wait until curl's
// global set-up is finished.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The state of one request, shared by perform and the callbacks. The pointers are borrowed from
// the caller and must stay valid until perform returns.
struct Transfer {
    const HttpLimits *limits = nullptr;
    const HttpWorkEvent *onWork = nullptr;
    // Without a sink the body is kept here.
    const HttpSink *sink = nullptr;
    const std::atomic<bool> *cancel = nullptr;
    QByteArray body;
    qint64 received = 0;
    QString sinkError;
    bool cancelled = false;
    QByteArray statusLine;
    long status = 0;
    bool tooLarge = false;
    bool idleTimedOut = false;
    // Set when perform starts and moved on by each accepted block, so connecting and waiting for
    // the first byte count as silence too.
    Clock::time_point lastData;
};

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    // Interim answers (100 Continue) come first; the last status line is the one that counts.
    if (line.startsWith("HTTP/")) {
        t->statusLine = line;
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" gives 404; a second word that is no number gives 0, which
        // perform reports as no valid answer.
        t->status = parts.size() > 1 ? parts.at(1).toLong() : 0;
    }
    return length;
}

// Any return value other than the block's length makes curl end the transfer with a write error,
// which is how the refusals below stop it.
size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t length = size * count;
    if (!isSuccess(t->status)) {
        // The answer already failed; its body is of no use.
        return 0;
    }
    // Enforced here and not through CURLOPT_MAXFILESIZE, which older libcurl applies only to
    // an announced length.
    if (t->limits->maxBodyBytes >= 0 && t->received + qint64(length) > t->limits->maxBodyBytes) {
        // With a limit of 100 and 90 bytes received, a block of 10 passes, while one of 11 fails
        // before any of it reaches the sink.
        t->tooLarge = true;
        return 0;
    }
    if (t->sink) {
        t->sinkError = (*t->sink)(QByteArrayView(data, qsizetype(length)));
        if (!t->sinkError.isEmpty())
            return 0;
    } else {
        t->body.append(data, qsizetype(length));
    }
    t->received += qint64(length);
    t->lastData = Clock::now();
    // The pointer is set by both callers, but the function behind it may be empty, and calling an
    // empty one would throw.
    if (*t->onWork)
        (*t->onWork)();
    return length;
}

// curl calls this about once a second even when no data moves, so a silent transfer can still be
// ended; a nonzero result aborts it.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    if (t->limits->idleTimeoutMs > 0) {
        const auto quiet =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t->lastData);
        if (quiet.count() >= t->limits->idleTimeoutMs) {
            t->idleTimedOut = true;
            return 1;
        }
    }
    return 0;
}

// Frees the handle on every way out of perform, the throws included.
struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

// Returns only after a complete 2xx answer. A sink may already have taken blocks of a transfer
// that fails later.
void perform(const QString &url, Transfer &t)
{
    const HttpLimits &limits = *t.limits;
    initCurlOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        raiseError(QStringLiteral("Can not start the HTTP client"));

    // Accept goes first so that it replaces curl's own Accept and stands before User-Agent
    // (CURLOPT_USERAGENT would put User-Agent ahead of it).
    curl_slist *list = curl_slist_append(nullptr, HttpAcceptHeader);
    if (list)
        list = curl_slist_append(list, HttpUserAgentHeader);
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);
    if (!headers)
        raiseError(QStringLiteral("Out of memory"));

    t.lastData = Clock::now();
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();

    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // A redirect therefore arrives as its own 3xx status and fails like any other status outside
    // 2xx.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy, whatever the environment says.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its time-outs, which would not suit requests running on
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // curl skips the progress callback unless this is 0, and with it cancelling and the idle limit
    // would stop working.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // With 0 the option stays unset and curl's own default connection time-out applies.
    if (limits.connectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    if (limits.totalTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);

    const CURLcode code = curl_easy_perform(c);

    // The reasons left by the callbacks are checked before curl's code, which would only say that
    // a write failed or a callback aborted.
    if (!t.sinkError.isEmpty())
        throw EError(t.sinkError);
    if (t.cancelled)
        throw EError(QStringLiteral("The download from %1 was cancelled").arg(url));
    if (t.tooLarge)
        throw EError(QStringLiteral("The answer from %1 is larger than %2 bytes")
                         .arg(url)
                         .arg(limits.maxBodyBytes));
    if (t.idleTimedOut)
        throw EError(QStringLiteral("No data arrived from %1 for %2 s; the download was stopped")
                         .arg(url)
                         .arg(double(limits.idleTimeoutMs) / 1000.0));
    // A status that is no success wins over the transfer error it caused.
    if (t.status != 0 && !isSuccess(t.status))
        throw EError(QString::fromLatin1(t.statusLine));
    if (code == CURLE_OPERATION_TIMEDOUT)
        throw EError(QStringLiteral("Time-out: %1 did not answer in time").arg(url));
    if (code != CURLE_OK)
        throw EError(errorText[0] ? QString::fromLocal8Bit(errorText)
                                  : QString::fromLatin1(curl_easy_strerror(code)));
    // Only status 0 can still fail here, as other codes outside 2xx have thrown above.
    if (!isSuccess(t.status))
        throw EError(QStringLiteral("No valid HTTP answer from %1").arg(url));
}

} // namespace

QByteArray httpGet(const QString &url, const HttpLimits &limits, const HttpWorkEvent &onWork)
{
    Transfer t;
    t.limits = &limits;
    t.onWork = &onWork;
    perform(url, t);
    return t.body;
}

void httpGetInto(const QString &url, const HttpLimits &limits, const HttpSink &sink,
                 const HttpWorkEvent &onWork, const std::atomic<bool> *cancel)
{
    Transfer t;
    t.limits = &limits;
    t.onWork = &onWork;
    t.sink = &sink;
    t.cancel = cancel;
    perform(url, t);
}
