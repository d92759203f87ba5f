/*
 * Queues the paths of hand-over requests and opens them in one batch once the window is free. A
 * request raises the window and appends its paths; the opening step then either runs or starts a
 * single-shot timer that tries again, so later requests join the waiting batch.
 */
#include "handoverreceiver.h"

#include "Unit1.h"
#include "errors.h"
#include "handovermessage.h"
#include "memo.h"
#include "windowactivation.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

HandOverReceiver::HandOverReceiver(TForm1 &window) : QObject(&window), window_(window)
{
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(100);
    connect(retry_, &QTimer::timeout, this, &HandOverReceiver::openWhenFree);
}

void HandOverReceiver::take(const HandOverRequest &request)
{
    // A window started minimized comes up, which also opens the files of the last run.
    if (window_.isMinimized())
        window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
    if (QWindow *handle = window_.windowHandle(); handle && window_.isVisible())
        activateWithToken(*handle, request.activationToken, request.startupId);
    waiting_ << request.paths;
    openWhenFree();
}

void HandOverReceiver::openWhenFree()
{
    if (waiting_.isEmpty() || window_.terminateRequested())
        return;
    if (QApplication::activeModalWidget() || !window_.formShowDone()) {
        retry_->start();
        return;
    }
    // The queue is emptied before the files open, so a request arriving during the opening neither
    // repeats these paths nor loses its own.
    const QStringList paths = std::exchange(waiting_, {});
    guarded([&] { window_.openHandedOverFiles(paths); });
    if (Memo *editor = window_.activeEditor()) {
        window_.activateWindow();
        editor->setFocus();
    }
}
