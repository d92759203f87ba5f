#include "testenv.h"

#include "errors.h"
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace testenv {

namespace {

QStringList &shownBoxes()
{
    static QStringList boxes;
    return boxes;
}

// From the start of the program, not only once a test has set a handler: a real box would wait
// for a click that never comes.
const bool failingFromTheStart = [] {
    failOnErrorBox();
    return true;
}();

} // namespace

QString settingsFile()
{
    return Registry::location();
}

void removeSettings()
{
    const QString path = settingsFile();
    const QFileInfo info(path);
    if (info.isDir())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

void writeSettingsFile(const QByteArray &contents)
{
    removeSettings();
    QDir().mkpath(QFileInfo(settingsFile()).absolutePath());
    QFile file(settingsFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
}

ErrorBoxRecorder::ErrorBoxRecorder()
{
    setErrorBoxHandler([this](const QString &, const QString &text) {
        shownBoxes() << text;
        messages << text;
    });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    failOnErrorBox();
}

void failOnErrorBox()
{
    // A box nobody expected is a fault: the running test function fails, naming the message,
    // and goes on to its end, so the box never blocks the run.
    setErrorBoxHandler([](const QString &, const QString &text) {
        shownBoxes() << text;
        const QByteArray report = "Unexpected error box: " + text.toUtf8();
        QTest::qFail(report.constData(), __FILE__, __LINE__);
    });
}

const QStringList &errorBoxesShownInThisRun()
{
    return shownBoxes();
}

} // namespace testenv
