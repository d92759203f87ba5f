/*
 * Mounts a tmpfs in the constructor and detaches it in the destructor, with the outcome kept in
 * members; on systems other than Linux mounted_ stays false and error_ says why.
 */
#include "smalldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

SmallDisk::SmallDisk(const QString &path, const QString &size) : path_(path)
{
    QDir().mkpath(path);
#ifdef Q_OS_LINUX
    const QByteArray options = "size=" + size.toLatin1() + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0)
        mounted_ = true;
    else
        error_ = QString::fromLocal8Bit(std::strerror(errno));
#else
    error_ = QStringLiteral("tmpfs is Linux only");
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    // Detached even when a file on it is still open, so the folder can go with its test.
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
#endif
}

bool SmallDisk::remountReadOnly()
{
#ifdef Q_OS_LINUX
    // A remount sets the flags anew, so MS_NOSUID and MS_NODEV are repeated to stay in force;
    // source and type are ignored.
    return mounted_ && ::mount(nullptr, QFile::encodeName(path_).constData(), nullptr,
                               MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
#else
    return false;
#endif
}
