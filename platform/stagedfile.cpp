#include "stagedfile.h"

#include "errors.h"
#include "writeall.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool namedStageForTesting = false;

// A name beside the target that nothing else uses.
QString freshName(const QString &target)
{
    // The array holds 36 characters, so bounded(36) gives 0 to 35 and stays off the closing null.
    // A target "app" may give "app.new-k3x90abz". Nothing is looked up here: a name already taken
    // shows only when creating the file or linking to it fails with EEXIST.
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString name = target + QStringLiteral(".new-");
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(36)]);
    return name;
}

#ifdef Q_OS_WIN

int createNew(const QString &path)
{
    return _wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                  _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

bool syncToDisk(int fd)
{
    return _commit(fd) == 0;
}

void closeFile(int fd)
{
    _close(fd);
}

bool makeExecutable(int)
{
    // Windows runs any file named .exe.
    return true;
}

bool replaceFile(const QString &from, const QString &to)
{
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
                    reinterpret_cast<const wchar_t *>(to.utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    // MoveFileExW reports through GetLastError, but commit() reads errno, so a value is set here.
    // The message speaks of denied access whatever the cause was.
    errno = EACCES;
    return false;
}

void removeFile(const QString &path)
{
    _wunlink(reinterpret_cast<const wchar_t *>(path.utf16()));
}

void syncFolder(const QString &) {}

#else

int createNew(const QString &path)
{
    // O_EXCL makes this fail where the name exists, so a file or link already there is not written
    // to. Mode 0700 keeps other users out until makeExecutable() widens it.
    return ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC,
                  0700);
}

bool syncToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

void closeFile(int fd)
{
    ::close(fd);
}

bool makeExecutable(int fd)
{
    return ::fchmod(fd, 0755) == 0;
}

bool replaceFile(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

void removeFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

// The rename itself must reach the disk, or a crash could bring back the old name's content.
void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is passed over: the rename has already happened and cannot be
    // reported as failed.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

} // namespace

StagedFile::StagedFile(const QString &target)
    : target_(target), folder_(QFileInfo(target).absolutePath())
{
}

StagedFile::~StagedFile()
{
    discard();
}

void StagedFile::setNamedStageForTesting(bool named)
{
    namedStageForTesting = named;
}

void StagedFile::fail(const QString &pattern, int error) const
{
    raiseError(pattern + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)),
               QDir::toNativeSeparators(target_));
}

void StagedFile::open()
{
    // A second open() gives up the earlier stage first, or its descriptor and name would be lost.
    discard();
#if defined(O_TMPFILE)
    if (!namedStageForTesting) {
        // Success leaves stagedPath_ empty, which is how commit() knows that the stage still needs
        // a name.
        fd_ = ::open(QFile::encodeName(folder_).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
        if (fd_ >= 0)
            return;
        // Only a file system without unnamed files falls back; every other error is the folder's
        // and would meet the named file too.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(QStringLiteral("Can not write the new \"%s\""), errno);
    }
#endif
    openNamed();
}

void StagedFile::openNamed()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = freshName(target_);
        fd_ = createNew(path);
        if (fd_ >= 0) {
            stagedPath_ = path;
            return;
        }
        // Another name helps only against one already taken; other errors would come back on each
        // attempt.
        if (errno != EEXIST)
            break;
    }
    fail(QStringLiteral("Can not write the new \"%s\""), errno);
}

void StagedFile::write(QByteArrayView bytes)
{
    if (!writeAll(fd_, bytes))
        fail(QStringLiteral("Can not write the new \"%s\""), errno);
}

void StagedFile::sync()
{
    if (!syncToDisk(fd_))
        fail(QStringLiteral("Can not write the new \"%s\""), errno);
}

void StagedFile::commit()
{
    // Mode and bytes must reach the disk before the rename, or a crash could leave the target's
    // name on incomplete content.
    if (!makeExecutable(fd_) || !syncToDisk(fd_))
        fail(QStringLiteral("Can not write the new \"%s\""), errno);
#ifndef Q_OS_WIN
    if (stagedPath_.isEmpty()) {
        // The unnamed file gets a name only now, for the instant before the rename; linking
        // through /proc needs no privilege, AT_EMPTY_PATH does.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            const QString path = freshName(target_);
            const QByteArray name = QFile::encodeName(path);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd_, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0) {
                // Recorded as soon as the link exists, so that discard() can remove it if the
                // rename fails.
                stagedPath_ = path;
                error = 0;
            } else {
                error = errno;
            }
        }
        if (error != 0)
            fail(QStringLiteral("Can not put the new program in place of \"%s\""), error);
    }
#endif
    // Windows does not rename a file held open like this, so the descriptor is closed first.
    closeFile(fd_);
    fd_ = -1;
    if (!replaceFile(stagedPath_, target_)) {
        // Saved before discard(), whose closing and unlinking may overwrite errno.
        const int error = errno;
        discard();
        fail(QStringLiteral("Can not put the new program in place of \"%s\""), error);
    }
    stagedPath_.clear();
    syncFolder(folder_);
}

void StagedFile::discard()
{
    // Closing comes first because Windows does not delete a file held open this way. Both fields
    // are reset, so a repeated call finds nothing to do.
    if (fd_ >= 0) {
        closeFile(fd_);
        fd_ = -1;
    }
    if (!stagedPath_.isEmpty()) {
        removeFile(stagedPath_);
        stagedPath_.clear();
    }
}
