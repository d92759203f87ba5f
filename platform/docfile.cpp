#include "docfile.h"

#include "errors.h"
#include "filenames.h"
#include "hugepages.h"
#include "writeall.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <vector>

#ifdef Q_OS_UNIX
#include <QDir>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#endif

namespace {

[[noreturn]] void cannotOpen(const QString &path)
{
    raiseError(QStringLiteral("Cannot open file %s"), readablePath(path));
}

[[noreturn]] void cannotCreate(const QString &path)
{
    raiseError(QStringLiteral("Cannot create file %s"), readablePath(path));
}

bool namedSaveStage = false;

[[noreturn]] void streamWriteError()
{
    raiseError(QStringLiteral("Stream write error"));
}

#ifdef Q_OS_UNIX
// Whether a file we create can be given that group.
bool canUseGroup(gid_t group)
{
    if (::geteuid() == 0 || ::getegid() == group)
        return true;
    gid_t groups[256];
    const int count = ::getgroups(256, groups);
    return std::find(groups, groups + std::max(count, 0), group) != groups + std::max(count, 0);
}

struct FileFacts {
    bool exists = false;
    struct stat st {};
};

FileFacts factsOf(const QString &path)
{
    FileFacts facts;
    facts.exists = ::stat(nativePath(path).constData(), &facts.st) == 0;
    return facts;
}

// The read-only attribute of the file. The permission bits are read directly: a replace by
// rename would ignore them, and a process running as root may write any file anyway.
bool isReadOnly(const QString &path, const struct stat &st)
{
    const uid_t me = ::geteuid();
    if (st.st_uid == me)
        return !(st.st_mode & S_IWUSR);
    if (me == 0)
        return !(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH));
    return ::faccessat(AT_FDCWD, nativePath(path).constData(), W_OK, AT_EACCESS) != 0;
}

// The final path of a chain of symbolic links, so a save writes the file the link points at and
// the link stays a link.
QString resolveLinks(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray name = nativePath(target);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        char link[PATH_MAX];
        const ssize_t length = ::readlink(name.constData(), link, sizeof link);
        if (length <= 0 || length == ssize_t(sizeof link))
            break;
        const QString linked = pathFromNative(QByteArrayView(link, length));
        target = QDir::cleanPath(linked.startsWith(QLatin1Char('/'))
                                     ? linked
                                     : QFileInfo(target).absolutePath() + QLatin1Char('/') + linked);
    }
    return target;
}
#else
// The read-only attribute of the file.
bool isReadOnly(const QFileInfo &info)
{
    return !info.isWritable();
}

// The final path of a chain of symbolic links, so a save writes the file the link points at and
// the link stays a link.
QString resolveLinks(const QString &path)
{
    QString target = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}
#endif

#ifdef Q_OS_UNIX
// Closes a descriptor at the end of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Closes now, reporting whether the last data reached the file.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// The same file, rewritten: its hard links, owner and identity stay. There is no copy to fall
// back on, so the room for the new text is reserved before the first old byte is overwritten:
// a full disk then fails with the old text whole. The old bytes past the new end are cut off
// last.
void writeInPlace(const QString &path, const QByteArray &bytes)
{
    Descriptor fd(::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        cannotCreate(path);
    struct stat before {};
    if (::fstat(fd.get(), &before) != 0)
        streamWriteError();
    if (!bytes.isEmpty()) {
        const int reserved = ::posix_fallocate(fd.get(), 0, bytes.size());
        if (reserved == ENOSPC || reserved == EDQUOT || reserved == EFBIG || reserved == EIO) {
            // A reservation that failed part way may have made the file longer.
            struct stat after {};
            if (::fstat(fd.get(), &after) == 0 && after.st_size != before.st_size) {
                // Best effort: the write fails with the reservation's error either way.
                [[maybe_unused]] const int truncated = ::ftruncate(fd.get(), before.st_size);
            }
            streamWriteError();
        }
        // Any other answer means the file system cannot reserve: write as it comes.
    }
    if (!writeAll(fd.get(), bytes) || ::ftruncate(fd.get(), bytes.size()) != 0 ||
        ::fsync(fd.get()) != 0)
        streamWriteError();
    if (!fd.close())
        streamWriteError();
}

// The hidden names a save stages its file under, where it must: "<name>.XXXXXX" does not fit
// beside a name of 250 bytes or more.
constexpr char StagePrefix[] = ".wlx";
constexpr char StageSuffix[] = ".saving";

bool isStageName(QByteArrayView name)
{
    if (!name.startsWith(StagePrefix) || !name.endsWith(StageSuffix))
        return false;
    const QByteArrayView middle = name.sliced(sizeof StagePrefix - 1).chopped(
        sizeof StageSuffix - 1);
    return !middle.isEmpty() && std::all_of(middle.begin(), middle.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

QByteArray freshStageName(const QByteArray &folder)
{
    return folder + '/' + StagePrefix +
           QByteArray::number(QRandomGenerator::system()->generate64(), 36) + StageSuffix;
}

// How long a named stage nobody holds must have lain untouched before a later save in its
// folder takes it for the remains of a killed one: between its creation and its lock, a stage
// of a running save is unheld for an instant too.
constexpr time_t AbandonedAfterSeconds = 60;

// Where the file system has no unnamed files, a killed save leaves its named stage behind. The
// next save into that folder removes such remains: ours, unheld (a running save keeps its stage
// locked, and a lock ends with its process however it ends) and untouched for a while.
void removeAbandonedStages(const QByteArray &folder)
{
    DIR *entries = ::opendir(folder.constData());
    if (!entries)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent *entry = ::readdir(entries)) {
        if (!isStageName(entry->d_name))
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        Descriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || st.st_nlink != 1 ||
            now - st.st_mtime < AbandonedAfterSeconds)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
    }
    ::closedir(entries);
}

// The new file, created like the file it stands for: a new file gets the usual permissions
// (0666 less the umask), a replacing one only ours until the old permissions are copied.
// Unnamed while it is written, where the file system allows: a save killed midway then leaves
// nothing behind. Elsewhere it has a hidden name (stageName) from the start, locked while the
// save lives.
int createStage(const QByteArray &folder, bool replacing, QByteArray &stageName)
{
    const mode_t mode = replacing ? 0600 : 0666;
    stageName.clear();
#if defined(O_TMPFILE)
    if (!namedSaveStage) {
        const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
    }
#endif
    removeAbandonedStages(folder);
    for (int attempt = 0; attempt < 64; ++attempt) {
        stageName = freshStageName(folder);
        const int fd = ::open(stageName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    stageName.clear();
    return -1;
}

// Gives the unnamed file a name; linking through /proc needs no privilege, AT_EMPTY_PATH does.
bool linkUnnamed(int fd, const QByteArray &name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) ==
               0 ||
           ::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0;
}

// Names the complete unnamed file. A new document simply gets its name (named is then true),
// in one step that never replaces a file another program made meanwhile; an old one is to be
// replaced by a rename, for which the file needs a name of its own for that instant.
bool nameUnnamed(int fd, const QByteArray &folder, const QByteArray &target, bool replacing,
                 QByteArray &stageName, bool &named)
{
    if (!replacing && linkUnnamed(fd, target)) {
        named = true;
        return true;
    }
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray name = freshStageName(folder);
        if (linkUnnamed(fd, name)) {
            stageName = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// A complete new file put in place of the old one, so the old text stays until every byte of
// the new one is on the disk.
void writeByReplacing(const QString &path, const QByteArray &bytes, const FileFacts &old,
                      bool keepGroup)
{
    const QByteArray folder = nativePath(QFileInfo(path).absolutePath());
    const QByteArray target = nativePath(path);
    QByteArray stageName;
    Descriptor fd(createStage(folder, old.exists, stageName));
    if (fd.get() < 0)
        cannotCreate(path);
    const bool unnamed = stageName.isEmpty();
    bool ok = writeAll(fd.get(), bytes);
    // Best effort, as a copy does it: some file systems (FAT) keep no permissions at all.
    if (ok && old.exists)
        (void)::fchmod(fd.get(), old.st.st_mode & 0777);
    if (ok && keepGroup)
        ok = ::fchown(fd.get(), static_cast<uid_t>(-1), old.st.st_gid) == 0;
    // Some file systems report a full disk only here.
    if (ok)
        ok = ::fdatasync(fd.get()) == 0;
    bool namedAsTarget = false;
    if (ok && unnamed)
        ok = nameUnnamed(fd.get(), folder, target, old.exists, stageName, namedAsTarget);
    if (!fd.close())
        ok = false;
    if (ok && !namedAsTarget)
        ok = ::rename(stageName.constData(), target.constData()) == 0;
    if (!ok) {
        if (namedAsTarget)
            ::unlink(target.constData());
        else if (!stageName.isEmpty())
            ::unlink(stageName.constData());
        streamWriteError();
    }
}
#else
void writeByReplacing(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered last flush that fails would not stop commit() from replacing the
    // file with a cut-off copy.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(path);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        streamWriteError();
    }
    if (!file.commit())
        streamWriteError();
}
#endif

} // namespace

void checkMemoCapacity(qint64 length, qint64 capacity)
{
    if (length > capacity)
        raiseError(QStringLiteral("Text exceeds memo capacity"));
}

void setNamedSaveStageForTesting(bool named)
{
    namedSaveStage = named;
}

QByteArray readDocumentBytes(const QString &path, qint64 capacity)
{
#ifdef Q_OS_UNIX
    // Opened by its own bytes: Qt's file classes would lose a name that is no UTF-8.
    const QByteArray name = nativePath(path);
    struct stat st {};
    // Folders, devices and pipes are not documents (a pipe or a device might never end).
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        cannotOpen(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        cannotOpen(path);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        cannotOpen(path);
    }
#else
    const QFileInfo info(path);
    // Folders, devices and pipes are not documents (a pipe or a device might never end).
    if (!info.isFile())
        cannotOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path);
#endif
    const qint64 expected = file.size();
    checkMemoCapacity(expected, capacity);
    // Read into a buffer of the file's size, then whatever more there is: a file that grows, or
    // one whose size tells nothing (files in /proc and /sys say 0, some of them never end). The
    // capacity is checked as the bytes come, so no file is read much beyond it.
    QByteArray bytes(expected, Qt::Uninitialized);
    adviseHugePages(bytes.data(), bytes.size());
    qint64 got = 0;
    while (got < bytes.size()) {
        const qint64 n = file.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    if (got == expected) {
        // Whether more comes is asked with a small buffer of its own: growing the file's buffer
        // for the question would move all of it, and for a moment hold it twice.
        constexpr qint64 ChunkLength = 1 << 16;
        std::vector<char> chunk(ChunkLength);
        for (;;) {
            const qint64 room = std::min(ChunkLength, capacity - got + 1);
            const qint64 n = file.read(chunk.data(), room);
            if (n <= 0)
                break;
            bytes.append(chunk.data(), n);
            got += n;
            checkMemoCapacity(got, capacity);
        }
    }
    if (file.error() != QFileDevice::NoError)
        cannotOpen(path);
    file.close();
    return bytes;
}

void writeDocumentFile(const QString &path, const QByteArray &bytes)
{
    const QString target = resolveLinks(path);

#ifdef Q_OS_UNIX
    const FileFacts facts = factsOf(target);
    // A pipe, a device or a socket is no document: writing one could wait for ever.
    if (facts.exists && !S_ISREG(facts.st.st_mode))
        cannotCreate(path);
    if (facts.exists && isReadOnly(target, facts.st))
        cannotCreate(path);
    const QString folder = QFileInfo(target).absolutePath();
    bool replace = ::access(nativePath(folder).constData(), W_OK) == 0;
    bool keepGroup = false;
    if (facts.exists) {
        // A replace would make a new file: other hard links would keep the old text, and the
        // new file would belong to us rather than to its owner.
        // The same goes for a group we could not give the new file.
        keepGroup = facts.st.st_gid != ::getegid();
        replace = replace && facts.st.st_nlink == 1 && facts.st.st_uid == ::geteuid() &&
                  (!keepGroup || canUseGroup(facts.st.st_gid));
    }
    if (replace)
        writeByReplacing(target, bytes, facts, keepGroup);
    else
        writeInPlace(target, bytes);
#else
    const QFileInfo info(target);
    if (info.isDir())
        cannotCreate(path);
    if (info.exists() && isReadOnly(info))
        cannotCreate(path);
    writeByReplacing(target, bytes);
#endif
}
