/*
 * Keeps recovery snapshots of several running programs in one private folder, with lock files
 * deciding whose are whose. open() comes first: it picks the owner name that snapshotFile() and
 * ownSnapshots() build on, and without its lock takeOrphans() returns nothing. takeOrphans()
 * decodes what programs now gone left behind and holds their locks while the caller adopts the
 * files or hands them to moveAside(). releaseOrphanLocks() ends that hold, and expireDiscarded()
 * goes by the time moveAside() gave each file.
 */
#include "recoveryfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>

namespace {

const QString SnapshotSuffix = QStringLiteral(".obnova");
const QString LockSuffix = QStringLiteral(".lock");
const QString DiscardedFolder = QStringLiteral("zahodene");

constexpr QFile::Permissions OwnerOnlyFolder =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Creates a folder readable by its owner only; an existing one is narrowed to that.
bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !QDir().mkdir(path, OwnerOnlyFolder))
        return false;
    // Asked anew, because info may keep its answer from before mkdir; a plain file under this name
    // is refused here.
    if (!QFileInfo(path).isDir())
        return false;
    return QFile::setPermissions(path, OwnerOnlyFolder);
}

std::unique_ptr<QLockFile> takeLock(const QString &path)
{
    auto lock = std::make_unique<QLockFile>(path);
    // A lock is stale only when its program is gone: a program may run for days.
    lock->setStaleLockTime(0);
    // Zero means no waiting: a lock held by a running program gives null at once. A missing lock
    // file is created, so an owner whose lock file has vanished counts as gone.
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

} // namespace

QString RecoveryFolder::defaultLocation()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // The base folder must be absolute; anything else is ignored, as for the other XDG folders.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Pelmora/obnova");
}

RecoveryFolder::RecoveryFolder(QString location) : location_(std::move(location)) {}

RecoveryFolder::~RecoveryFolder() = default;

bool RecoveryFolder::open()
{
    if (ownLock_)
        return true;
    const QString program = QFileInfo(location_).absolutePath();
    const QString base = QFileInfo(program).absolutePath();
    if (!QDir().mkpath(base))
        return false;
    // An existing program folder keeps its permissions, unlike the snapshot folder below, which is
    // narrowed even when it exists.
    if (!QFileInfo::exists(program) && !makePrivateFolder(program))
        return false;
    if (!makePrivateFolder(location_))
        return false;
    // The process number names the owner, and a random number keeps a reused one apart.
    for (int attempt = 0; attempt < 5 && !ownLock_; ++attempt) {
        // Process 4711 with the random value 0xa3f2 becomes "4711-00a3f2"; ownerOf() relies on the
        // single dash inside.
        owner_ =
            QStringLiteral("%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate() & 0xffffff, 6, 16, QLatin1Char('0'));
        ownLock_ = takeLock(location_ + QLatin1Char('/') + owner_ + LockSuffix);
    }
    return ownLock_ != nullptr;
}

QString RecoveryFolder::discardedLocation() const
{
    return location_ + QLatin1Char('/') + DiscardedFolder;
}

QString RecoveryFolder::snapshotFile(int slot) const
{
    return location_ + QLatin1Char('/') + owner_ + QLatin1Char('-') + QString::number(slot) +
           SnapshotSuffix;
}

// "<owner>-<slot>.obnova", the owner itself "<number>-<hex>": empty for any other name.
QString RecoveryFolder::ownerOf(const QString &fileName) const
{
    if (!fileName.endsWith(SnapshotSuffix))
        return QString();
    // For "4711-00a3f2-3.obnova" the last dash cuts off slot 3 and leaves the owner "4711-00a3f2".
    // "4711-3.obnova" leaves "4711", which has no dash, and is turned away.
    const QString stem = fileName.chopped(SnapshotSuffix.size());
    const qsizetype cut = stem.lastIndexOf(QLatin1Char('-'));
    if (cut <= 0)
        return QString();
    bool slotIsNumber = false;
    stem.mid(cut + 1).toInt(&slotIsNumber);
    QString owner = stem.left(cut);
    if (!slotIsNumber || owner.contains(QLatin1Char('/')) || owner.count(QLatin1Char('-')) != 1)
        return QString();
    return owner;
}

RecoveryFolder::Orphans RecoveryFolder::takeOrphans()
{
    Orphans orphans;
    if (!ownLock_)
        return orphans;
    const QDir folder(location_);
    QSet<QString> refused;
    QSet<QString> taken;
    // Listed once, so lock files created in the loop are not visited. Subfolders are left out,
    // which keeps discarded snapshots from being offered again.
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        if (name.endsWith(LockSuffix)) {
            // A lock left by a program that is gone goes once its snapshots are dealt with.
            const QString owner = name.chopped(LockSuffix.size());
            if (owner != owner_ && !taken.contains(owner) && !refused.contains(owner)) {
                if (auto lock = takeLock(path)) {
                    orphanLocks_.push_back(std::move(lock));
                    taken.insert(owner);
                } else {
                    refused.insert(owner);
                }
            }
            continue;
        }
        // A foreign name gives an empty owner, takes no lock and ends in skipped without being
        // opened.
        const QString owner = ownerOf(name);
        if (owner == owner_)
            continue;
        if (!owner.isEmpty() && refused.contains(owner))
            continue;
        if (!owner.isEmpty() && !taken.contains(owner)) {
            auto lock = takeLock(folder.filePath(owner + LockSuffix));
            if (!lock) {
                // Its program is running: its snapshots are its own.
                refused.insert(owner);
                continue;
            }
            orphanLocks_.push_back(std::move(lock));
            taken.insert(owner);
        }
        QFile file(path);
        std::optional<RecoverySnapshot> snapshot;
        qsizetype readable = 0;
        // Stays at its default unless the snapshot's base names a file, since decodeSnapshot()
        // calls named just for those.
        FileStamp referenceStamp;
        // Taken before the read: a change made while it reads counts as a change made since.
        auto named = [&referenceStamp](const QString &named, qint64 length) {
            referenceStamp = fileStampOf(named);
            return readReferencedFile(named, length);
        };
        if (!owner.isEmpty() && file.open(QIODevice::ReadOnly))
            snapshot = decodeSnapshot(file.readAll(), named, &readable);
        if (snapshot)
            orphans.snapshots.push_back({path, *snapshot, readable, referenceStamp});
        else
            orphans.skipped << path;
    }
    // Names sort as text, slot 10 before slot 2, so the saved order decides. Equal orders keep the
    // name order: tabs 0 and 1 of owners A and B come out as A0, B0, A1, B1.
    std::stable_sort(
        orphans.snapshots.begin(), orphans.snapshots.end(),
        [](const Found &a, const Found &b) { return a.snapshot.order < b.snapshot.order; });
    return orphans;
}

void RecoveryFolder::moveAside(const QStringList &files)
{
    const QString aside = discardedLocation();
    if (!makePrivateFolder(aside))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString &path : files) {
        const QString name = QFileInfo(path).fileName();
        QString target = aside + QLatin1Char('/') + name;
        // A name already in use gets a number: "x.obnova", then "x.obnova.1", then "x.obnova.2".
        for (int n = 1; QFileInfo::exists(target); ++n)
            target = aside + QLatin1Char('/') + name + QLatin1Char('.') + QString::number(n);
        if (!QFile::rename(path, target))
            continue;
        // The week starts now, not when the snapshot was written.
        QFile moved(target);
        // setFileTime() needs an open file, and ReadWrite, unlike WriteOnly alone, does not empty
        // it.
        if (moved.open(QIODevice::ReadWrite))
            moved.setFileTime(now, QFileDevice::FileModificationTime);
    }
}

void RecoveryFolder::expireDiscarded(const QDateTime &now)
{
    const QDir aside(discardedLocation());
    if (!aside.exists())
        return;
    // With seven days kept and now at noon of day 10, a file stamped before noon of day 3 goes;
    // one stamped exactly then stays.
    const QDateTime limit = now.addDays(-DiscardedDays);
    for (const QFileInfo &info : aside.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.lastModified() < limit)
            QFile::remove(info.filePath());
    }
}

void RecoveryFolder::releaseOrphanLocks()
{
    // Destroying a held QLockFile unlocks it and removes its lock file, so snapshots still in the
    // folder can be taken by the next program.
    orphanLocks_.clear();
}

QStringList RecoveryFolder::ownSnapshots() const
{
    QStringList files;
    // Until open() succeeds, owner_ is empty or a name whose lock was not obtained, so no file is
    // claimed.
    if (!ownLock_)
        return files;
    const QDir folder(location_);
    for (const QString &name : folder.entryList({owner_ + QStringLiteral("-*") + SnapshotSuffix},
                                                QDir::Files | QDir::Hidden))
        files << folder.filePath(name);
    return files;
}
