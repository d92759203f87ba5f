#pragma once

#include "recoveryfolder.h"
#include "snapshotwriter.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QTimer;
class QWidget;
class TabControl;
struct TextFormat;

// What the recovery uses of the window that holds the documents.
struct RecoveryWindow {
    // Where the question at start opens from.
    QWidget *window = nullptr;
    // The documents, in tab order.
    TabControl *tabs = nullptr;
    // Opens an empty document and gives its slot.
    std::function<int()> newDocument;
    // Gives a document the file format it is saved in.
    std::function<void(int slot, const TextFormat &format)> setFormat;
};

// Keeps the main window's changed documents recoverable: each changed, unsaved document is
// snapshotted at most once a second and no later than about a second after its last change, off
// the UI thread; a start after a run that ended without its close offers what that run left.
class DocumentRecovery : public QObject {
    Q_OBJECT
public:
    // The shortest time between two snapshots of one document, and how long a first change
    // waits for the keys that follow it.
    static constexpr int MinimumIntervalMs = 1000;
    static constexpr int SettleMs = 200;
    // An edit larger than this is not passed on to the writer: the next snapshot writes the
    // whole text instead.
    static constexpr int LargestPassedEdit = 1 << 20;
    // How long a document whose snapshot names its file stays without a change before the
    // snapshot takes the whole text once: typing writes only what was typed, and a file that
    // another program changes while this one is gone takes no more than the last half minute's
    // edits with it.
    static constexpr int SettledCopyMs = 30000;

    DocumentRecovery(RecoveryWindow window, QObject *parent,
                     QString location = RecoveryFolder::defaultLocation());
    ~DocumentRecovery() override;

    // Snapshots the slot's new (empty) document from now on whenever it changes.
    void watch(int slot);
    // The slot's document holds, or is about to hold, what its file holds (loaded, saved, undone
    // back to that). When it holds exactly what the file's bytes decode to, in the format a save
    // writes, and the file is as the document last loaded or saved it, the first snapshot after
    // a change names the file instead of holding the text; another program writing the file
    // then makes the next snapshot, at once, hold the whole text.
    void followSaved(int slot);
    // The slot's document is saved, declined or closed: its snapshot goes.
    void forget(int slot);
    // The slot is freed or taken again: its snapshot goes, and nothing kept about the document
    // that had it (its timer, its last write, the edits not yet written) stays.
    void release(int slot);

    // At start, before the last run's files reopen: snapshots of a run that is gone are offered
    // once in the prompt window. "Nie" moves them aside; "Áno" keeps them for restoreOffered().
    void offerAtStart();
    // Brings the accepted snapshots back as changed documents: into the reopened document of
    // the same file, or as a document of its own at its old place in the tab order.
    void restoreOffered();

    // Snapshots every changed document at once and waits until the files are written.
    void snapshotAllNow();
    // The program ends normally: no snapshot of it stays.
    void discardAll();

    QString location() const { return folder_.location(); }
    // Waits until every snapshot asked for so far is written.
    void flush() { writer_.flush(); }
    // Tests wait less than a user would.
    void setSettledCopyDelay(int ms) { settledCopyMs_ = ms; }

signals:
    void snapshotWritten(int slot);

private:
    struct SlotState {
        QTimer *timer = nullptr;
        // Runs while the snapshot names the document's file, restarted by every change.
        QTimer *settled = nullptr;
        QElapsedTimer lastWrite;
        bool inFlight = false;
        bool changedAgain = false;
        // Whether the edits below, applied to what the snapshot file holds, make the document's
        // text; and the length that text then has.
        bool textFollowed = false;
        qint64 followedLength = 0;
        std::vector<TextDelta> edits;
        // The next snapshot starts afresh, and may name the document's file.
        bool fresh = true;
        std::optional<FollowedFile> reference;
        // The next snapshot writes the whole text; `baseNow`: as soon as it can.
        bool needsBase = true;
        bool baseNow = false;
    };
    SlotState &state(int slot);
    void changed(int slot);
    void edited(int slot, qint64 position, qint64 removed, qint64 added);
    void stopFollowing(int slot);
    void followFrom(int slot);
    void needBase(int slot, bool now);
    void fileChanged(const QString &path);
    void unwatchFile(int slot);
    void due(int slot);
    void finished(int slot);
    // Tells the user once per run that unsaved text is not being kept.
    void reportFailure();
    std::optional<SnapshotWriter::Job> jobFor(int slot);

    RecoveryWindow window_;
    RecoveryFolder folder_;
    SnapshotWriter writer_;
    // The files snapshots rest on.
    QFileSystemWatcher files_;
    std::map<int, SlotState> slots_;
    std::vector<RecoveryFolder::Found> offered_;
    bool failureReported_ = false;
    bool ending_ = false;
    int settledCopyMs_ = SettledCopyMs;
};
