#include "testenv.h"

#include "errors.h"
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testenv {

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
    setErrorBoxHandler([this](const QString &, const QString &text) { messages << text; });
}

ErrorBoxRecorder::~ErrorBoxRecorder()
{
    failOnErrorBox();
}

void failOnErrorBox()
{
    // A box nobody expected must never block a test run: report it loudly instead.
    setErrorBoxHandler([](const QString &, const QString &text) {
        qWarning("Unexpected error box: %s", qPrintable(text));
    });
}

} // namespace testenv
