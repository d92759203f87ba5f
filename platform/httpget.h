#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>

// Limits of one request. Start-up waits for the version file, so its request must never hang;
// tests shorten the limits to stay fast.
struct HttpLimits {
    // Time allowed to establish the connection.
    long connectTimeoutMs = 10000;
    // The whole request, from start to the last byte; 0 means no limit.
    long totalTimeoutMs = 0;
    // The request is abandoned when no byte of the body arrives for this long; 0 means no limit.
    long idleTimeoutMs = 0;
    // The body may be at most this long; a longer one fails the request. -1 means no limit.
    qint64 maxBodyBytes = -1;
};

// Called once for every block of the body received.
using HttpWorkEvent = std::function<void()>;

// The request header, in the order it is sent after Host.
inline constexpr const char *HttpAcceptHeader = "Accept: text/html, */*";
inline constexpr const char *HttpUserAgentHeader =
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)";

// A plain HTTP/1.1 GET (http or https, certificates verified, redirects not followed, no proxy)
// returning the body of a 2xx answer. Every other outcome raises an EError whose message says
// what went wrong: the status line of the answer ("HTTP/1.1 404 Not Found"), a time-out, a body
// over the limit, a broken or refused connection.
QByteArray httpGet(const QString &url, const HttpLimits &limits = {},
                   const HttpWorkEvent &onWork = {});

// Takes the body block by block as it arrives; returns an error message to stop the request
// with, or an empty string to go on.
using HttpSink = std::function<QString(QByteArrayView block)>;

// As httpGet, but hands the body to the sink instead of keeping it, for bodies too large to hold
// in memory. When the sink refuses a block, the request fails with the sink's message; when
// `cancel` becomes true, it fails soon after (within about a second) with a message saying so.
// Safe to run off the UI thread: the work event is then called on that thread too.
void httpGetInto(const QString &url, const HttpLimits &limits, const HttpSink &sink,
                 const HttpWorkEvent &onWork = {}, const std::atomic<bool> *cancel = nullptr);
