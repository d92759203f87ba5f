#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

// An error whose message is shown to the user as it stands. Every failure of the program is
// raised as one of these and reported by the one guard that wraps each toolkit entry point.
class EError : public std::exception {
public:
    explicit EError(QString message);
    const QString &message() const { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Replaces the first "%s" of a message pattern with the argument.
QString formatMessage(const QString &pattern, const QString &argument);

// Raises an EError with the pattern's "%s" replaced by the argument.
[[noreturn]] void raiseError(const QString &pattern, const QString &argument = QString());

// The application title: the executable's file name without folder, cut at its first dot,
// with every character after the first in lower case ("WLX.exe" -> "Wlx").
QString titleFromExecutableName(const QString &path);
QString applicationTitle();

// The text the standard error box shows: a full stop is added unless the message's last
// character is a full stop or sorts below one.
QString errorBoxText(const QString &message);

// Shows the standard error box (error icon, OK, the application title as caption).
void showStandardError(const QString &message);

// Tests record the box instead of showing it. Pass an empty function to restore the real box.
using ErrorBoxHandler = std::function<void(const QString &title, const QString &text)>;
void setErrorBoxHandler(ErrorBoxHandler handler);

// The real box, which the window side provides (useStandardErrorBox in errorbox.h): the rules
// here need no window. Until one is set, errors go to the log.
void setStandardErrorBox(ErrorBoxHandler box);

// The guard every toolkit entry point goes through: runs the handler, and reports an error it
// raises with the standard error box. Exceptions never cross into Qt.
template <class Handler>
bool guarded(Handler &&handler)
{
    try {
        handler();
        return true;
    } catch (const EError &e) {
        showStandardError(e.message());
    } catch (const std::bad_alloc &) {
        showStandardError(QStringLiteral("Out of memory"));
    } catch (const std::exception &e) {
        showStandardError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Connects a signal to a handler of the receiver that runs through the guard.
template <class Sender, class Signal, class Receiver>
QMetaObject::Connection connectGuarded(Sender *sender, Signal signal, Receiver *receiver,
                                       void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { guarded([&] { (receiver->*handler)(); }); });
}
