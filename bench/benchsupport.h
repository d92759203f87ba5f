#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <malloc.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// The process's resident memory in bytes, once the allocator has given back what it freed.
inline long residentBytes()
{
    malloc_trim(0);
    long size = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}
