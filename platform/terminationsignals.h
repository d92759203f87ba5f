#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT delivered as a Qt signal in the event loop. The handler itself
// only writes the signal's number into a pipe, the one thing that is safe there; the notifier
// on the pipe's other end emits received(). While the object lives, those signals no longer
// end the program on their own. Does nothing where the system has no such signals.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Gives the three signals back their previous handling.
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    QSocketNotifier *notifier_ = nullptr;
};
