#pragma once

#include "recoverysnapshot.h"
#include "textcapture.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Writes, moves and removes recovery snapshots on a thread of its own, one request after the
// other in the order they were made: a removal asked after a write always wins.
//
// The thread keeps a copy of each followed document's text and brings it up to date with the
// edits made since the last snapshot, so a snapshot costs the UI thread what was typed, not the
// size of the document. The file is written whole (its base) when a copy starts afresh or its
// journal has grown as large as the base; otherwise the edits are appended to its journal, so
// the bytes written while typing grow with what was typed. The copy starts from a text the thread
// can make itself (a recovered text); otherwise (a loaded or saved file, an edit too large to pass
// on) a snapshot takes the whole text, and even that only shares the buffer's bytes.
class SnapshotWriter : public QObject {
    Q_OBJECT
public:
    struct Job {
        int slot = -1;
        QString file;
        // Every field but the text.
        RecoverySnapshot fields;
        // When the thread's copy must start afresh: the text it starts from, made on the
        // thread, or the whole text taken from the document; then the edits since.
        std::function<QString()> base;
        std::optional<CapturedText> wholeText;
        std::vector<TextDelta> edits;
        // The length the text has after the edits; a copy that comes out otherwise is lost.
        qsizetype length = 0;
        // Whether later snapshots bring this copy up to date; otherwise the thread lets go of
        // it once written.
        bool followed = true;
        // Whether the text is what the document's file already holds; the snapshot is then
        // removed instead of written. Runs on the writer's thread.
        std::function<bool(const QString &text)> unchanged;
    };

    SnapshotWriter();
    // Finishes what was asked, then stops the thread.
    ~SnapshotWriter() override;

    // Atomically (0600); emits written(slot, ok) on this object's thread once done.
    void write(Job job);
    void remove(const QString &file);
    void rename(const QString &from, const QString &to);
    // The slot's document is gone or starts afresh: its copy of the text goes.
    void dropText(int slot);
    // Returns once everything asked before is done.
    void flush();

signals:
    void written(int slot, bool ok);
    // The copy of the slot's text did not come out as the document's: the next snapshot must
    // take the whole text.
    void textLost(int slot);

private:
    QThread thread_;
    std::unique_ptr<QObject> worker_;
};

// Writes the snapshot atomically, readable by its owner only, or removes the file when
// unchanged says the text is what the document's file holds. False when it could not be written.
bool writeSnapshotFile(const QString &file, const RecoverySnapshot &snapshot,
                       const std::function<bool(const QString &text)> &unchanged);
