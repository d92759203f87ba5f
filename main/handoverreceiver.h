#pragma once

#include <QObject>
#include <QStringList>

class QTimer;
class TForm1;
struct HandOverRequest;

// Takes the requests a later start hands to this program: the window comes to the front at
// once, and the files open as command-line files do, once no modal window (a prompt, a dialog,
// the start-up's own questions) is open: a walk through the documents or a question about one
// never finds the tabs changed under it. The active document's editor then has the keyboard.
class HandOverReceiver : public QObject {
    Q_OBJECT
public:
    explicit HandOverReceiver(TForm1 &window);

    void take(const HandOverRequest &request);

    // Files taken and not yet opened.
    const QStringList &waitingFiles() const { return waiting_; }

private:
    void openWhenFree();

    TForm1 &window_;
    QStringList waiting_;
    QTimer *retry_ = nullptr;
};
