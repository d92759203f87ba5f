#pragma once

#include <QString>
#include <QtGlobal>

// What a file on the disk looks like from outside: whether it is there, its size, the time of
// its last change and which file it is. A file some other program has written since the stamp
// was taken has another stamp.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of the file a path names, through symbolic links.
FileStamp fileStampOf(const QString &path);
