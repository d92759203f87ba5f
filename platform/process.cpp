#include "process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QString &folderOverride()
{
    static QString folder;
    return folder;
}

ProgramStarter &starterOverride()
{
    static ProgramStarter starter;
    return starter;
}

} // namespace

QString executableFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
#ifdef Q_OS_LINUX
    // The editor removes the updater's file right after starting it. The link to a removed
    // file ends in " (deleted)", and Qt then finds no path at all; the folder is still right.
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString removed = QStringLiteral(" (deleted)");
    if (target.endsWith(removed))
        target.chop(removed.size());
    if (QDir::isAbsolutePath(target))
        return QFileInfo(target).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

void setExecutableFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}

bool startProgram(const QString &absolutePath, const QString &workingDirectory)
{
    if (starterOverride())
        return starterOverride()(absolutePath, workingDirectory);
    if (!QDir::isAbsolutePath(absolutePath))
        return false;
    // QProcess execs the path itself when it names a folder: no PATH search, no shell.
    QProcess process;
    process.setProgram(QDir::cleanPath(absolutePath));
    process.setArguments({});
    process.setWorkingDirectory(workingDirectory);
    // It outlives this program: output into a pipe that closes with us would end it mid-way.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

void setProgramStarter(ProgramStarter starter)
{
    starterOverride() = std::move(starter);
}

bool writeExecutableFile(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        if (info.isDir() || !QFile::remove(path))
            return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                             QFileDevice::ExeOther)) {
        QFile::remove(path);
        return false;
    }
    return true;
}
