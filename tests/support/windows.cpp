#include "windows.h"

#include "Unit2.h"
#include "application.h"
#include "memo.h"
#include "premene.h"
#include "tabcaption.h"
#include "recoveryfolder.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QThread>

ProgramWindows::ProgramWindows()
{
    // The error box handler is left alone: a test may already be recording the boxes that the
    // creation shows.
    premene::initialize();
    PromptText.clear();
    PromptResult = 0;
    createWindows();
}

ProgramWindows::~ProgramWindows()
{
    destroyWindows();
    // Only ever in a state folder the test run chose: never the user's own.
    if (!keepSnapshots_ && qEnvironmentVariableIsSet("XDG_STATE_HOME"))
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

QString tabCaption(int index)
{
    return ::tabCaption(Form1->zosit, index);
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
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace testenv
