#pragma once

#include "recoverysnapshot.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The folder of recovery snapshots, ${XDG_STATE_HOME:-$HOME/.local/state}/Pelmora/obnova: 0700,
// its files 0600. Each running program holds a lock of its own there and names its snapshots
// after it ("<owner>-<slot>.obnova"), so two programs never take each other's snapshots; the
// snapshots of an owner whose lock can be taken belong to a program that is gone.
class RecoveryFolder {
public:
    // Where the snapshots of this user live.
    static QString defaultLocation();
    // How long snapshots moved aside are kept.
    static constexpr int DiscardedDays = 7;

    explicit RecoveryFolder(QString location = defaultLocation());
    ~RecoveryFolder();
    RecoveryFolder(const RecoveryFolder &) = delete;
    RecoveryFolder &operator=(const RecoveryFolder &) = delete;

    // Creates the folder and takes this program's lock. False when the folder cannot be used;
    // nothing is snapshotted then.
    bool open();
    bool isOpen() const { return ownLock_ != nullptr; }
    QString location() const { return location_; }
    QString discardedLocation() const;

    // The file this program keeps a slot's snapshot in.
    QString snapshotFile(int slot) const;

    struct Found {
        QString file;
        RecoverySnapshot snapshot;
        // Where the bytes that read end, and the stamp of the file a base names as it was
        // just before it was read.
        qint64 readable = 0;
        FileStamp referenceStamp;
    };
    struct Orphans {
        // In the tab order they had.
        std::vector<Found> snapshots;
        // Files that are no snapshot (unreadable, cut short, foreign): left where they are.
        QStringList skipped;
    };
    // The snapshots of programs that are no longer running. Their owners' locks are held from
    // now on, so no other program starting meanwhile takes them too.
    Orphans takeOrphans();
    // Moves files into obnova/zahodene, where they are kept DiscardedDays from now.
    void moveAside(const QStringList &files);
    // Removes what has been in obnova/zahodene longer than DiscardedDays.
    void expireDiscarded(const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Gives up the locks of the programs whose snapshots were taken; their files must have been
    // adopted, moved aside or left for a later start by then.
    void releaseOrphanLocks();
    // Every snapshot file of this program.
    QStringList ownSnapshots() const;

private:
    QString ownerOf(const QString &fileName) const;

    QString location_;
    QString owner_;
    std::unique_ptr<QLockFile> ownLock_;
    std::vector<std::unique_ptr<QLockFile>> orphanLocks_;
};
