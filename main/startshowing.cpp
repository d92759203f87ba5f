/*
 * Runs the first show once, either from show() or, after a minimized start, from the first restore
 * that stateChanged() sees. The steps may call requestTerminate(), so its flag is read again after
 * each one before going on. formShowDone_ separates the two paths and also decides the stored
 * state code.
 */
#include "startshowing.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

StartShowing::StartShowing(QMainWindow &window, Steps steps)
    : window_(window), steps_(std::move(steps))
{
}

void StartShowing::show()
{
    if (window_.windowState() & Qt::WindowMinimized) {
        startedMinimized_ = true;
        window_.showMinimized();
        return;
    }
    formShowDone_ = true;
    runFirstShow();
    if (terminateRequested_)
        return;
    window_.show();
    window_.activateWindow();
    steps_.notices();
    if (!terminateRequested_)
        steps_.focus();
}

void StartShowing::runFirstShow()
{
    steps_.firstShow();
    lastRunFilesOpened_ = true;
}

void StartShowing::stateChanged()
{
    // Started minimized: the first restore comes up in the normal state and runs FormShow.
    if (!formShowDone_ && startedMinimized_ && !(window_.windowState() & Qt::WindowMinimized)) {
        // Set before the call is queued, so a further state change, such as the one setWindowState
        // causes, cannot queue a second first show.
        formShowDone_ = true;
        QTimer::singleShot(0, &window_, [this] {
            window_.setWindowState(Qt::WindowNoState);
            runFirstShow();
            if (!terminateRequested_)
                steps_.notices();
            if (terminateRequested_)
                QApplication::exit(0);
            else
                steps_.focus();
        });
    }
}

void StartShowing::requestTerminate()
{
    terminateRequested_ = true;
    // While the window is still hidden only the flag is set, and show() returns on it.
    if (formShowDone_ && window_.isVisible())
        QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
}

QString StartShowing::stateCode() const
{
    const Qt::WindowStates state = window_.windowState();
    if (state & Qt::WindowMaximized)
        return QStringLiteral("2");
    if ((state & Qt::WindowMinimized) && startedMinimized_ && !formShowDone_)
        return QStringLiteral("3");
    return QStringLiteral("1");
}
