#pragma once

#include "filestamp.h"
#include "recoverysnapshot.h"
#include "textcapture.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A document that holds what its file's bytes decode to, as recovery began following it.
struct FollowedFile {
    SnapshotReference reference;
    // The file as it was then: a file with another stamp may hold other bytes.
    FileStamp stamp;
    // The length of the text the bytes decode to, one LF for a line break.
    qint64 length = 0;
};

// Writes, moves and removes recovery snapshots on a thread of its own, one request after the
// other in the order they were made: a removal asked after a write always wins.
//
// The thread keeps no text. For each snapshot file it knows only its size, the length of the
// text it decodes to and, when its base names the document's file, that file's stamp. A
// snapshot appends the edits made since the one before to the journal; the base is written
// anew only from a capture of the text the UI side sends when one is needed (no base yet, the
// journal as large as the text, a failed append, the named file changed, edits that do not add
// up). The thread asks for one with baseNeeded; taking a capture costs the UI thread the number
// of the buffer's pieces, not its characters, and only the thread decodes it.
class SnapshotWriter : public QObject {
    Q_OBJECT
public:
    struct Job {
        int slot = -1;
        QString file;
        // Every field but the text.
        RecoverySnapshot fields;
        // The snapshot starts afresh: whatever the file held before is no base for it. Its
        // base names `reference` when that is given and its file is still as it was, else it
        // is written whole from `text`.
        bool fresh = false;
        std::optional<FollowedFile> reference;
        // The text as it is now (its bytes shared with the document's buffer), when the base
        // may have to be written whole: always when `whole`.
        std::optional<CapturedText> text;
        bool whole = false;
        // The edits since the snapshot before (or since the reference's text), and the text's
        // length after them; edits that do not add up to it are no journal record.
        std::vector<TextDelta> edits;
        qint64 length = 0;
        // Whether `text` is what the document's file holds: the snapshot is then removed
        // instead of written. Runs on the writer's thread.
        std::function<bool(const CapturedText &text)> unchanged;
    };

    // A snapshot file taken over (a recovered document's): what may be appended to.
    struct Adopted {
        // The bytes that read: a torn tail after them is cut off before anything is appended.
        qint64 size = 0;
        qint64 length = 0;
        // The file its base names, as it is now.
        std::optional<QString> referencePath;
        FileStamp referenceStamp;
    };

    SnapshotWriter();
    // Finishes what was asked, then stops the thread.
    ~SnapshotWriter() override;

    // Atomically (0600) or by an append; emits written(slot, ok) on this object's thread once
    // done.
    void write(Job job);
    void remove(const QString &file);
    // Moves a snapshot file; with `adopted`, later snapshots of it append to what it holds.
    void rename(const QString &from, const QString &to, const std::optional<Adopted> &adopted = {});
    // Returns once everything asked before is done.
    void flush();

signals:
    void written(int slot, bool ok);
    // The next snapshot of the slot must write its base whole; `now`: without waiting for more
    // typing, as the file holds no snapshot that keeps up (or none that decodes).
    void baseNeeded(int slot, bool now);

private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;
};

// Writes the bytes atomically, readable by its owner only. False when they could not be
// written; the file is then as it was.
bool writeSnapshotFile(const QString &file, const QByteArray &bytes);
