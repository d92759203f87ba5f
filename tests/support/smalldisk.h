#pragma once

#include <QString>

// A small tmpfs of its own on a folder, for a full disk and a read-only disk had for real.
// Mounting needs the right to (root, or a user namespace that grants it): a test that cannot
// have one skips. Unmounted at the end of the scope.
class SmallDisk {
public:
    // size as mount takes it ("64k"). The folder is made when it is missing.
    SmallDisk(const QString &path, const QString &size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    // Why the mount failed, as the system says it.
    QString error() const { return error_; }
    QString path() const { return path_; }
    bool remountReadOnly();

private:
    QString path_;
    bool mounted_ = false;
    QString error_;
};
