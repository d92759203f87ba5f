#pragma once

#include <QString>
#include <functional>

class QMainWindow;

// How the main window first comes up: shown at once, or, started minimized, at its first
// restore. Either way the first showing (the last run's files, the version check) runs once
// before the window is first seen, then the notices over it; a first showing that ends the
// program (an update accepted) ends it before the window is seen.
class StartShowing {
public:
    struct Steps {
        // FormShow, through the guard.
        std::function<void()> firstShow;
        // Over the shown window: the recovery offer, the command-line files.
        std::function<void()> notices;
        // The keyboard to the active document.
        std::function<void()> focus;
    };
    StartShowing(QMainWindow &window, Steps steps);

    // Shows the window the way the start request and the stored state ask.
    void show();
    // The window's state changed: the first restore of a window started minimized shows it.
    void stateChanged();
    // The update path ended the program: it quits without the close query.
    void requestTerminate();

    bool formShowDone() const { return formShowDone_; }
    bool terminateRequested() const { return terminateRequested_; }
    // Whether the last run's files are open; until then the exit write keeps their list.
    bool lastRunFilesOpened() const { return lastRunFilesOpened_; }
    bool startedMinimized() const { return startedMinimized_; }
    // The state code the exit write stores: "1", "2", or "3" only when started minimized and
    // never restored.
    QString stateCode() const;

private:
    void runFirstShow();

    QMainWindow &window_;
    Steps steps_;
    bool formShowDone_ = false;
    bool startedMinimized_ = false;
    bool terminateRequested_ = false;
    bool lastRunFilesOpened_ = false;
};
