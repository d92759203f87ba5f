#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

// Where a benchmark puts its files: BENCH_DIR when set, else memory-backed /dev/shm, so a run
// measures the program rather than the disk.
inline QString benchFolder()
{
    const QByteArray chosen = qgetenv("BENCH_DIR");
    if (!chosen.isEmpty())
        return QString::fromLocal8Bit(chosen);
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                     : QDir::tempPath();
}
