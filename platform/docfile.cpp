#include "docfile.h"

#include "errors.h"
#include "hugepages.h"
#include "memo.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Offsets in an editor are ints with a line break counting as two characters, so a text is at
// most this many characters (bytes) long.
constexpr qint64 MaxTextLength = INT_MAX - 1;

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

void writeInPlace(const QString &path, const QByteArray &bytes, bool regular)
{
    QFile file(path);
    // No truncation first: the old bytes are overwritten and the rest cut off at the end, so a
    // file no longer than before needs no new space on the disk.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(path);
    if (file.write(bytes) != bytes.size())
        streamWriteError();
    if (regular && !file.resize(bytes.size()))
        streamWriteError();
#ifdef Q_OS_UNIX
    if (regular && ::fsync(file.handle()) != 0)
        streamWriteError();
#else
    if (!file.flush())
        streamWriteError();
#endif
    file.close();
}

void writeByReplacing(const QString &path, const QByteArray &bytes, bool keepGroup, int group)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered last flush that fails would not stop commit() from replacing the
    // file with a cut-off copy.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotCreate(path);
    bool ok = file.write(bytes) == bytes.size();
#ifdef Q_OS_UNIX
    if (ok && keepGroup)
        ok = ::fchown(file.handle(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0;
    // commit() syncs too but ignores a failure; some file systems report a full disk only here.
    if (ok)
        ok = ::fdatasync(file.handle()) == 0;
#else
    Q_UNUSED(keepGroup);
    Q_UNUSED(group);
#endif
    if (!ok) {
        file.cancelWriting();
        file.commit();
        streamWriteError();
    }
    if (!file.commit())
        streamWriteError();
}

} // namespace

QByteArray readDocumentBytes(const QString &path)
{
    const QFileInfo info(path);
    // Folders, devices and pipes are not documents (a pipe or a device might never end).
    if (!info.isFile())
        cannotOpen(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        cannotOpen(path);
    if (file.size() > MaxTextLength)
        raiseError(QStringLiteral("Text exceeds memo capacity"));
    // Read into a buffer of the file's size, then whatever a growing file has added since.
    const qint64 expected = file.size();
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
    if (got == expected)
        bytes += file.readAll();
    if (file.error() != QFileDevice::NoError)
        cannotOpen(path);
    file.close();
    if (bytes.size() > MaxTextLength)
        raiseError(QStringLiteral("Text exceeds memo capacity"));
    return bytes;
}

LoadedDocument loadDocumentInto(Memo &editor, const QString &path)
{
    LoadedDocument loaded;
    loaded.savedBytes = readDocumentBytes(path);
    DecodedText decoded = decodeText(loaded.savedBytes);
    if (decoded.length > MaxTextLength)
        raiseError(QStringLiteral("Text exceeds memo capacity"));
    loaded.format = decoded.format;
    // The editor takes the file's breaks as they are: it starts a new line at each of them.
    editor.SetText(decoded.text);
    decoded.text = QString();
    editor.setKeepsToWindows1250(loaded.format.encoding == Encoding::Windows1250);
    editor.document()->setModified(false);
    if (!decoded.breaksKept)
        loaded.savedBytes = editor.TextBytes(loaded.format);
    return loaded;
}

QByteArray documentBytes(const Memo &editor, const TextFormat &format)
{
    return editor.TextBytes(format);
}

void writeDocumentFile(const QString &path, const QByteArray &bytes)
{
    const QString target = resolveLinks(path);
    const QFileInfo info(target);
    if (info.isDir())
        cannotCreate(path);
    if (info.exists() && isReadOnly(info))
        cannotCreate(path);

#ifdef Q_OS_UNIX
    const FileFacts facts = factsOf(target);
    const QString folder = info.absolutePath();
    bool replace = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    bool keepGroup = false;
    if (facts.exists) {
        // A replace would make a new file: other hard links would keep the old text, and the
        // new file would belong to us rather than to its owner.
        // The same goes for a group we could not give the new file.
        keepGroup = facts.st.st_gid != ::getegid();
        replace = replace && S_ISREG(facts.st.st_mode) && facts.st.st_nlink == 1 &&
                  facts.st.st_uid == ::geteuid() && (!keepGroup || canUseGroup(facts.st.st_gid));
    }
    if (replace)
        writeByReplacing(target, bytes, keepGroup, facts.exists ? int(facts.st.st_gid) : 0);
    else
        writeInPlace(target, bytes, !facts.exists || S_ISREG(facts.st.st_mode));
#else
    writeByReplacing(target, bytes, false, 0);
#endif
}
