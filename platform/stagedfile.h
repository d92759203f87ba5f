#pragma once

#include <QByteArrayView>
#include <QString>

// A new file written beside the file it is to replace and put in its place in one step, so that
// the path holds the old file or the whole new one at every instant, whatever happens to the
// process. Until commit() the old file is untouched. A stage given up leaves nothing behind; on
// Linux the staged file has no name at all until the moment it replaces the old one, so not even
// a killed process leaves it behind. Every failing step raises an EError naming the target and
// the system's reason.
class StagedFile {
public:
    explicit StagedFile(const QString &target);
    ~StagedFile();
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // Creates the staged file in the target's folder.
    void open();
    void write(QByteArrayView bytes);
    // Makes the written bytes durable: a crash after commit() finds them whole.
    void sync();
    // Marks the staged file executable (rwxr-xr-x) and renames it over the target.
    void commit();
    // Closes and removes an uncommitted staged file; does nothing after commit().
    void discard();

    // Tests use the fall-back that names the staged file from the start (what file systems
    // without unnamed files get), to see it removed on every failure.
    static void setNamedStageForTesting(bool named);

private:
    [[noreturn]] void fail(const QString &pattern, int error) const;
    void openNamed();

    QString target_;
    QString folder_;
    // The staged file's name once it has one.
    QString stagedPath_;
    int fd_ = -1;
};
