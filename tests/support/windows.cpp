/*
 * Sets up the program's windows around a test and gives the tests helpers for files, tabs and
 * waiting. A ProgramWindows object creates the windows from reset prompt state, and its destructor
 * takes them down before it deletes the recovery folder. The file helpers come in two kinds, one
 * going through Qt's names and one through raw bytes and system calls. The waiting helpers run the
 * event loop themselves, so timers and queued calls go on while a test waits.
 */
#include "windows.h"

#include "Unit2.h"
#include "application.h"
#include "documentrecovery.h"
#include "memo.h"
#include "premene.h"
#include "recoveryfolder.h"
#include "tabcaption.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ProgramWindows::ProgramWindows()
{
    // The error box handler is left alone: a test may already be recording the boxes that the
    // creation shows.
    premene::initialize();
    // The prompt variables outlive the windows, so an answer from an earlier test would still
    // stand here if they were not reset before the windows are created.
    PromptText.clear();
    PromptResult = 0;
    createWindows();
}

ProgramWindows::~ProgramWindows()
{
    destroyWindows();
    // The removal is recursive, so it needs both conditions: nobody asked to keep the snapshots,
    // and the state folder belongs to the test run.
    if (!keepSnapshots_ && testenv::ownStateFolder())
        QDir(RecoveryFolder::defaultLocation()).removeRecursively();
}

namespace testenv {

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeNativeFile(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open skips the write, and a short write counts as failure.
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QByteArray readNativeFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // The marker keeps a file that cannot be opened apart from an empty one, which readFile does
    // not.
    if (fd < 0)
        return "<unreadable>";
    QByteArray bytes;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *entries = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(entries)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(entries);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Works depth first, since rmdir takes only empty folders. The folder itself stays.
void emptyFolder(const QByteArray &folder)
{
    for (const QByteArray &name : namesIn(folder)) {
        const QByteArray path = folder + '/' + name;
        struct stat st {};
        // lstat looks at a link itself, so a link to a folder is unlinked and what it points to is
        // left alone.
        if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            emptyFolder(path);
            ::rmdir(path.constData());
        } else {
            ::unlink(path.constData());
        }
    }
}

QString tabCaption(int index)
{
    return ::tabCaption(Form1->zosit, index);
}

QStringList tabCaptions()
{
    QStringList list;
    for (int i = 0; i < Form1->zosit->count(); ++i)
        list << tabCaption(i);
    return list;
}

bool ownStateFolder()
{
    const QString chosen = qEnvironmentVariable("XDG_STATE_HOME");
    // The slash after the temporary path keeps a mere common prefix out: with /tmp, the folder
    // /tmpfoo does not match.
    return !chosen.isEmpty() && (chosen.startsWith(QStringLiteral(TEST_STATE_ROOT)) ||
                                 chosen.startsWith(QDir::tempPath() + QLatin1Char('/')));
}

Memo *newDocument(TForm1 &form, const QString &text)
{
    form.Nov1Click();
    Memo *editor = form.activeEditor();
    editor->SetText(text);
    return editor;
}

bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

bool waitUntilNoSnapshotDue(DocumentRecovery &recovery, int milliseconds)
{
    const auto noneRuns = [&] {
        // The half minute a document rests before its snapshot is made whole is no snapshot due.
        const auto timers = recovery.findChildren<QTimer *>();
        // The timers are looked up anew at each check, because the wait itself can start or end
        // some.
        return std::none_of(timers.begin(), timers.end(), [](const QTimer *timer) {
            return timer->isActive() && timer->objectName() != QLatin1String("settledCopy");
        });
    };
    return waitFor(
        [&] {
            if (!noneRuns())
                return false;
            // A write that ends reports back through the event loop, and a change made while it
            // ran starts a timer then.
            recovery.flush();
            QCoreApplication::processEvents();
            return noneRuns();
        },
        milliseconds);
}

} // namespace testenv
