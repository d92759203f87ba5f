#pragma once

#include "handovermessage.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class QTimer;

// One program per user and display: a later start hands its files to the running program over a
// local socket in a folder only the user can enter, and ends.

namespace singleinstance {

// Stands for the display a program's windows go to, the same for every start that would share
// its screen: the X display without its screen number, the Wayland display, or the platform's
// name where windows go nowhere a user sees (offscreen). Taken from the environment, not from
// Qt's -display or -platform options.
QString displayKey();

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter (made when it is
// missing); otherwise such a folder of the user's own in the temporary folder. Empty when
// neither can be had: then every start is a program of its own.
QString runtimeFolder();

// The socket's path for a display in a runtime folder.
QString socketPath(const QString &folder, const QString &displayKey);

// Sends a message as it is to the program that owns the socket; true when it took it.
bool sendMessage(const QString &socketPath, const QByteArray &message, int timeMs = 2000);

// A program that does not answer a hand-over within this time is passed by.
inline constexpr int AnswerTimeMs = 2000;

} // namespace singleinstance

// The running program's end of the channel. A thread of its own accepts connections of this user
// only, reads each message within ConnectionTimeLimitMs (a slow or silent client is dropped,
// never waited for by the window) and answers a well-formed one at once during start-up, later
// once the window's thread shows it is alive; received() then comes in the window's thread.
// Removes its socket when it ends.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    // Serves a socket that listens (and the lock file held for it), both then its own; made by
    // claimOrHandOver.
    HandOverServer(int listeningSocket, int lockFile, const QString &path);
    ~HandOverServer() override;

    // Lets received() come, once the program has its QApplication (the requests taken before
    // come first), and starts watching this thread's event loop.
    void start();

    static constexpr int ConnectionTimeLimitMs = 1000;
    // Connections read at once; more wait in the listening queue.
    static constexpr int MaxConnections = 16;

signals:
    void received(const HandOverRequest &request);

private:
    void serve();
    bool windowAlive() const;
    void deliver(const HandOverRequest &request);
    void emitLater(const HandOverRequest &request);

    int listening_ = -1;
    int lock_ = -1;
    int wake_[2] = {-1, -1};
    QString path_;
    // The socket file's identity, so that only our own is removed at the end.
    quint64 device_ = 0;
    quint64 inode_ = 0;
    // Milliseconds on the steady clock when the window's thread last ran its event loop; 0
    // while it has not yet, during start-up.
    std::atomic<qint64> lastBeat_{0};
    QTimer *beat_ = nullptr;
    // Requests taken before start(), and whether it has come.
    std::mutex mutex_;
    QList<HandOverRequest> waiting_;
    bool started_ = false;
    std::thread thread_;
};

struct InstanceStart {
    enum class Role {
        // The running program took the request: this start ends.
        HandedOver,
        // No program was running (a socket left by one that crashed is taken over): this start
        // owns the channel, through server.
        Owner,
        // A program is there but did not answer in time, or the channel cannot be used here:
        // this start runs as a program of its own, without the channel.
        OnItsOwn,
    };
    Role role = Role::OnItsOwn;
    std::unique_ptr<HandOverServer> server;
};

// Hands the request to the program that owns the socket, or makes this start its owner. Two
// starts at the same instant agree through a lock file beside the socket: only its holder
// listens, and it holds it for as long as it runs.
InstanceStart claimOrHandOver(const QString &socketPath, const HandOverRequest &request,
                              int answerTimeMs = singleinstance::AnswerTimeMs);
