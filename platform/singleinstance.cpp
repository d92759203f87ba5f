#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <optional>

#include <chrono>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The one byte a running program answers with once it has taken a request.
constexpr char Taken = 'A';

} // namespace

namespace singleinstance {

QString displayKey()
{
    // Read from the environment alone, so that a start can hand over before it connects to any
    // display, and every start under the same environment agrees.
    const QString platform =
        qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(';'), 0, 0).section(
            QLatin1Char(':'), 0, 0);
    QString key;
    if (!platform.isEmpty() && platform != QLatin1String("xcb") &&
        !platform.startsWith(QLatin1String("wayland"))) {
        // Windows nobody sees (offscreen): one per platform.
        key = platform;
    } else if (const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
               !wayland.isEmpty() && platform != QLatin1String("xcb")) {
        key = QStringLiteral("wayland-") + wayland;
    } else {
        // ":0" and ":0.1" are screens of one display, which one program serves.
        QString display = qEnvironmentVariable("DISPLAY");
        display.remove(QRegularExpression(QStringLiteral("\\.\\d+$")));
        key = QStringLiteral("x11-") + display;
    }
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    key.replace(unsafe, QStringLiteral("_"));
    return key;
}

#ifdef Q_OS_LINUX

namespace {

// A folder of this user that nobody else may enter, reached without a symbolic link at its end.
bool privateFolder(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool makePrivateFolder(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return privateFolder(path);
}

} // namespace

QString runtimeFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && makePrivateFolder(runtime))
        return runtime;
    const QString own =
        QDir::tempPath() + QStringLiteral("/pelmora-") + QString::number(::geteuid());
    return makePrivateFolder(own) ? own : QString();
}

#else

QString runtimeFolder()
{
    return {};
}

#endif

QString socketPath(const QString &folder, const QString &displayKey)
{
    return folder + QStringLiteral("/pelmora-") + displayKey + QStringLiteral(".socket");
}

} // namespace singleinstance

#ifdef Q_OS_LINUX

namespace {

bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::copy(name.begin(), name.end(), address.sun_path);
    return true;
}

bool sameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// Waits for one of the events on a descriptor until the deadline; false when it ran out.
bool waitFor(int fd, short events, qint64 deadline)
{
    for (;;) {
        const qint64 left = deadline - steadyMs();
        if (left <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

enum class Delivery { Taken, NoProgram, NoAnswer };

// Connects to the socket and hands the message over: Taken once the program there answers,
// NoProgram when nobody listens (no socket, or one left by a program that is gone).
Delivery deliver(const sockaddr_un &address, const QByteArray &message, qint64 deadline)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Delivery::NoAnswer;
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Delivery::NoProgram;
        // A full listening queue: the program there is not taking connections.
        if (errno != EAGAIN && errno != EINPROGRESS)
            return Delivery::NoAnswer;
        if (!waitFor(fd, POLLOUT, deadline))
            return Delivery::NoAnswer;
    }
    // The socket is in a folder only this user enters; the other end is checked all the same.
    if (!sameUser(fd) || message.isEmpty())
        return Delivery::NoAnswer;
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t count =
            ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (count > 0) {
            sent += count;
            continue;
        }
        // A full socket buffer waits for the reader; anything else ends the delivery.
        const bool mayWait = count < 0 && (errno == EAGAIN || errno == EINTR);
        if (!mayWait || !waitFor(fd, POLLOUT, deadline))
            return Delivery::NoAnswer;
    }
    char answer = 0;
    while (waitFor(fd, POLLIN, deadline)) {
        const ssize_t count = ::recv(fd, &answer, 1, 0);
        if (count == 1)
            return answer == Taken ? Delivery::Taken : Delivery::NoAnswer;
        if (count == 0 || (errno != EAGAIN && errno != EINTR))
            return Delivery::NoAnswer;
    }
    return Delivery::NoAnswer;
}

} // namespace

bool singleinstance::sendMessage(const QString &socketPath, const QByteArray &message, int timeMs)
{
    sockaddr_un address{};
    return socketAddress(socketPath, address) &&
           deliver(address, message, steadyMs() + timeMs) == Delivery::Taken;
}

InstanceStart claimOrHandOver(const QString &socketPath, const HandOverRequest &request,
                              int answerTimeMs)
{
    InstanceStart start;
    sockaddr_un address{};
    if (!socketAddress(socketPath, address))
        return start;
    const QByteArray lockName = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    const int lock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        return start;
    auto closeLock = qScopeGuard([lock] { ::close(lock); });
    // A request that breaks the receiver's limits is never sent: this start runs on its own.
    const QByteArray message = handover::encode(request);
    const qint64 deadline = steadyMs() + answerTimeMs;
    for (;;) {
        const Delivery delivery = deliver(address, message, deadline);
        if (delivery == Delivery::Taken) {
            start.role = InstanceStart::Role::HandedOver;
            return start;
        }
        if (delivery == Delivery::NoAnswer)
            return start;
        // Nobody listens. The lock's holder is the program that owns the socket: when we get
        // it, whatever socket is there was left by one that is gone.
        if (::flock(lock, LOCK_EX | LOCK_NB) == 0)
            break;
        // Another start is making its socket this very moment, or the owner is not answering.
        if (steadyMs() >= deadline)
            return start;
        ::usleep(5000);
    }
    ::unlink(address.sun_path);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listening < 0)
        return start;
    if (::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, 0600) != 0 || ::listen(listening, SOMAXCONN) != 0) {
        ::close(listening);
        return start;
    }
    closeLock.dismiss();
    start.role = InstanceStart::Role::Owner;
    start.server.reset(new HandOverServer(listening, lock, socketPath));
    return start;
}

HandOverServer::HandOverServer(int listeningSocket, int lockFile, const QString &path)
    : listening_(listeningSocket), lock_(lockFile), path_(path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
    // Serving starts at once: a start at the same instant is answered while this program is
    // still making its window.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0)
        thread_ = std::thread([this] { serve(); });
}

void HandOverServer::start()
{
    if (beat_)
        return;
    // The window's thread shows it is alive by running this timer's events.
    beat_ = new QTimer(this);
    beat_->setInterval(250);
    connect(beat_, &QTimer::timeout, this, [this] { lastBeat_ = steadyMs(); });
    beat_->start();
    const std::lock_guard<std::mutex> hold(mutex_);
    started_ = true;
    for (const HandOverRequest &request : std::as_const(waiting_))
        emitLater(request);
    waiting_.clear();
}

void HandOverServer::emitLater(const HandOverRequest &request)
{
    QMetaObject::invokeMethod(
        this, [this, request] { emit received(request); }, Qt::QueuedConnection);
}

HandOverServer::~HandOverServer()
{
    if (thread_.joinable()) {
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : wake_) {
        if (fd >= 0)
            ::close(fd);
    }
    // A later program may have taken the name over (after this one stopped answering).
    struct stat info {};
    const QByteArray name = QFile::encodeName(path_);
    if (::stat(name.constData(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_)
        ::unlink(name.constData());
    ::close(listening_);
    ::close(lock_);
}

bool HandOverServer::windowAlive() const
{
    const qint64 beat = lastBeat_;
    // Start-up: the window's thread is busy making the window, and takes requests once its
    // loop runs.
    return beat == 0 || steadyMs() - beat < 1000;
}

void HandOverServer::deliver(const HandOverRequest &request)
{
    const std::lock_guard<std::mutex> hold(mutex_);
    if (started_)
        emitLater(request);
    else
        waiting_ << request;
}

void HandOverServer::serve()
{
    struct Connection {
        int fd = -1;
        qint64 deadline = 0;
        QByteArray bytes;
        std::optional<HandOverRequest> request;
    };
    std::vector<Connection> connections;
    const auto drop = [](Connection &connection) {
        ::close(connection.fd);
        connection.fd = -1;
    };
    for (;;) {
        std::vector<pollfd> watched;
        watched.push_back({wake_[0], POLLIN, 0});
        const bool accepting = connections.size() < size_t(MaxConnections);
        watched.push_back({accepting ? listening_ : -1, POLLIN, 0});
        qint64 timeout = 1000;
        const qint64 now = steadyMs();
        for (const Connection &connection : connections) {
            // A read request waits for the window's thread, checked again soon.
            watched.push_back({connection.fd, short(connection.request ? 0 : POLLIN), 0});
            timeout = std::min(timeout, connection.request ? 50 : connection.deadline - now);
        }
        const int ready = ::poll(watched.data(), watched.size(), int(std::max<qint64>(timeout, 0)));
        if (ready < 0 && errno != EINTR)
            return;
        if (watched[0].revents != 0)
            return;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &connection = connections[i];
            const short events = watched[i + 2].revents;
            if (!connection.request && (events & (POLLIN | POLLHUP | POLLERR))) {
                // Never more than the message says it has, and never more than the limit.
                const qsizetype announced = handover::announcedLength(connection.bytes);
                const qsizetype wanted = (announced > 0 ? announced : handover::HeaderBytes) -
                                         connection.bytes.size();
                const qsizetype before = connection.bytes.size();
                connection.bytes.resize(before + wanted);
                const ssize_t count = ::recv(connection.fd, connection.bytes.data() + before,
                                             size_t(wanted), 0);
                connection.bytes.resize(before + std::max<ssize_t>(count, 0));
                const qsizetype length = handover::announcedLength(connection.bytes);
                if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR) ||
                    length == 0) {
                    drop(connection);
                    continue;
                }
                if (length > 0 && connection.bytes.size() == length) {
                    connection.request = handover::decode(connection.bytes);
                    connection.bytes = QByteArray();
                    // Malformed: nothing opened, no answer.
                    if (!connection.request) {
                        drop(connection);
                        continue;
                    }
                }
            }
            if (connection.request && windowAlive()) {
                deliver(*connection.request);
                [[maybe_unused]] const ssize_t written =
                    ::send(connection.fd, &Taken, 1, MSG_NOSIGNAL);
                drop(connection);
                continue;
            }
            if (steadyMs() >= connection.deadline)
                drop(connection);
        }
        std::erase_if(connections, [](const Connection &connection) { return connection.fd < 0; });
        if (accepting && (watched[1].revents & POLLIN)) {
            while (connections.size() < size_t(MaxConnections)) {
                const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                // Only this user's own programs may hand files over.
                if (!sameUser(fd)) {
                    ::close(fd);
                    continue;
                }
                connections.push_back({fd, steadyMs() + ConnectionTimeLimitMs, {}, {}});
            }
        }
    }
}

#else

bool singleinstance::sendMessage(const QString &, const QByteArray &, int)
{
    return false;
}

InstanceStart claimOrHandOver(const QString &, const HandOverRequest &, int)
{
    return {};
}

HandOverServer::HandOverServer(int, int, const QString &) {}

void HandOverServer::start() {}

void HandOverServer::emitLater(const HandOverRequest &) {}

HandOverServer::~HandOverServer() = default;

bool HandOverServer::windowAlive() const
{
    return true;
}

void HandOverServer::deliver(const HandOverRequest &) {}

void HandOverServer::serve() {}

#endif
