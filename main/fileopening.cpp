#include "fileopening.h"

#include "documenttabs.h"
#include "documentwidgets.h"
#include "errors.h"
#include "filenames.h"
#include "premene.h"
#include "settingsstore.h"

#include <QMimeData>
#include <QUrl>
#include <QWidget>

using namespace premene;

FileOpening::FileOpening(Window window) : window_(std::move(window)) {}

void FileOpening::setCommandLineFiles(const QStringList &paths)
{
    commandLineFiles_.clear();
    for (const QString &path : paths)
        commandLineFiles_ << absolutePath(path);
}

void FileOpening::openCommandLineFiles()
{
    if (commandLineFiles_.isEmpty())
        return;
    // A file that is already open ("Open with" on a file of the last run) gets its tab activated
    // rather than a second one, which every later start would reopen as well.
    DocumentTabs &documents = *window_.documents;
    QHash<QString, QWidget *> openFiles = documents.pagesByFile();
    // Each name stands on its own: a missing file reports the open error and leaves an empty
    // document bound to that name, and the names after it still open.
    window_.openMany([&] {
        for (const QString &path : std::as_const(commandLineFiles_)) {
            const QString key = DocumentTabs::sameFileKey(path);
            if (QWidget *page = openFiles.value(key); page && documents.holdsPage(page)) {
                documents.pageToActivate = page;
            } else {
                guarded([&] { window_.load(path); });
                if (DocTabs[NewSlot] && DocPaths[NewSlot] == path)
                    openFiles.insert(key, DocTabs[NewSlot]);
            }
            window_.opened();
        }
    });
}

void FileOpening::reopenLastSessionFiles()
{
    const int count = settingsstore::splitFileList();
    // Each file on its own: one that cannot be read is reported and leaves no document, and the
    // rest of the list still opens (and so stays listed).
    window_.openMany([&] {
        for (int i = 0; i < count; ++i) {
            if (SessionFiles[i].isEmpty() || !pathExists(SessionFiles[i]) ||
                isFolderPath(SessionFiles[i]))
                continue;
            guarded([&] { window_.load(SessionFiles[i]); });
            window_.opened();
        }
    });
}

void FileOpening::openDroppedFiles(const QStringList &paths)
{
    window_.openMany([&] {
        for (const QString &path : paths)
            window_.load(path);
    });
    window_.opened();
}

QStringList FileOpening::droppedFiles(const QMimeData &data)
{
    QStringList paths;
    for (const QUrl &url : data.urls()) {
        if (url.isLocalFile())
            paths << pathFromLocalUrl(url);
    }
    return paths;
}
