#include "docfile.h"

#include "errors.h"
#include "hugepages.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>

#ifdef Q_OS_UNIX
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

[[noreturn]] void cannotOpen(const QString &path)
{
    raiseError(QStringLiteral("Cannot open file %s"), path);
}

[[noreturn]] void cannotCreate(const QString &path)
{
    raiseError(QStringLiteral("Cannot create file %s"), path);
}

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
    facts.exists = ::stat(QFile::encodeName(path).constData(), &facts.st) == 0;
    return facts;
}
#endif

// The read-only attribute of the file. The permission bits are read directly: a replace by
// rename would ignore them, and a process running as root may write any file anyway.
bool isReadOnly(const QFileInfo &info)
{
#ifdef Q_OS_UNIX
    const QFile::Permissions perms = info.permissions();
    const uid_t me = ::geteuid();
    if (info.ownerId() == me)
        return !(perms & QFile::WriteOwner);
    if (me == 0)
        return !(perms & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    return !info.isWritable();
#else
    return !info.isWritable();
#endif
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

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qint64>(left, 1 << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// The same file, rewritten: its hard links, owner and identity stay. There is no copy to fall
// back on, so the room for the new text is reserved before the first old byte is overwritten:
// a full disk then fails with the old text whole. The old bytes past the new end are cut off
// last.
void writeInPlace(const QString &path, const QByteArray &bytes)
{
    Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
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

// The new file starts under a short name of its own in the same folder: the usual
// "<name>.XXXXXX" does not fit beside a name of 250 bytes or more. Created like the file it
// stands for: a new file gets the usual permissions (0666 less the umask), a replacing one
// only ours until the old permissions are copied.
int createTemporaryBeside(const QString &folder, bool replacing, QByteArray &name)
{
    const QByteArray base = QFile::encodeName(folder) + "/.wlx";
    for (int attempt = 0; attempt < 64; ++attempt) {
        name = base + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              replacing ? 0600 : 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// A complete new file renamed over the old one, so the old text stays until every byte of the
// new one is on the disk.
void writeByReplacing(const QString &path, const QByteArray &bytes, const FileFacts &old,
                      bool keepGroup)
{
    QByteArray temporary;
    Descriptor fd(createTemporaryBeside(QFileInfo(path).absolutePath(), old.exists, temporary));
    if (fd.get() < 0)
        cannotCreate(path);
    bool ok = writeAll(fd.get(), bytes);
    // Best effort, as a copy does it: some file systems (FAT) keep no permissions at all.
    if (ok && old.exists)
        (void)::fchmod(fd.get(), old.st.st_mode & 0777);
    if (ok && keepGroup)
        ok = ::fchown(fd.get(), static_cast<uid_t>(-1), old.st.st_gid) == 0;
    // Some file systems report a full disk only here.
    if (ok)
        ok = ::fdatasync(fd.get()) == 0;
    if (ok)
        ok = fd.close();
    if (ok)
        ok = ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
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

QByteArray readDocumentBytes(const QString &path, qint64 capacity)
{
    const QFileInfo info(path);
    // Folders, devices and pipes are not documents (a pipe or a device might never end).
    if (!info.isFile())
        cannotOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path);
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
        constexpr qint64 ChunkLength = 1 << 16;
        for (;;) {
            const qint64 room = std::min(ChunkLength, capacity - got + 1);
            bytes.resize(got + room);
            const qint64 n = file.read(bytes.data() + got, room);
            if (n > 0)
                got += n;
            bytes.truncate(got);
            checkMemoCapacity(got, capacity);
            if (n <= 0)
                break;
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
    const QFileInfo info(target);
    if (info.isDir())
        cannotCreate(path);

#ifdef Q_OS_UNIX
    const FileFacts facts = factsOf(target);
    // A pipe, a device or a socket is no document: writing one could wait for ever.
    if (facts.exists && !S_ISREG(facts.st.st_mode))
        cannotCreate(path);
    if (facts.exists && isReadOnly(info))
        cannotCreate(path);
    const QString folder = info.absolutePath();
    bool replace = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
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
    if (info.exists() && isReadOnly(info))
        cannotCreate(path);
    writeByReplacing(target, bytes);
#endif
}
