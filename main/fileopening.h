#pragma once

#include <QStringList>
#include <functional>

class DocumentTabs;
class QMimeData;

// Files opened many at once: the last run's list at start, the command line's (and those a later
// start hands over), a drop. The window owns it and tells it how one file opens.
class FileOpening {
public:
    struct Window {
        DocumentTabs *documents = nullptr;
        // Opens a file into a new document; raises when it cannot.
        std::function<void(const QString &path)> load;
        // Runs the opening of many files, the page to show made active once the last is open.
        std::function<void(const std::function<void()> &opening)> openMany;
        // After a file: the status bar follows the active document.
        std::function<void()> opened;
    };
    explicit FileOpening(Window window);

    // Files named on the command line: opened after the files of the last run, in order.
    void setCommandLineFiles(const QStringList &paths);
    void openCommandLineFiles();
    void reopenLastSessionFiles();
    void openDroppedFiles(const QStringList &paths);
    // The local files a drop carries, by their names' bytes.
    static QStringList droppedFiles(const QMimeData &data);

private:
    Window window_;
    QStringList commandLineFiles_;
};
