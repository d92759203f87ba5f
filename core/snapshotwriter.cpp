#include "snapshotwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <map>

namespace {

// A journal grows until it is as large as the text (and at least this): then the next snapshot
// writes a base anew. What typing writes stays in proportion to what was typed.
constexpr qint64 SmallestCompaction = qint64(256) * 1024;

// What a snapshot file holds as this thread last wrote it.
struct Journal {
    qint64 size = 0;    // bytes of the whole file
    qint64 records = 0; // bytes of its journal
    qint64 length = 0;  // of the text it decodes to
    // The file its base names, and that file's stamp when the base was written.
    std::optional<QString> referencePath;
    FileStamp referenceStamp;
};

// Lives on the writer's thread.
class SnapshotWorker : public QObject {
public:
    std::map<QString, Journal> journals;
};

// Appends the record to a file that holds `expected` bytes.
bool appendRecord(const QString &file, qint64 expected, const QByteArray &record)
{
    QFile out(file);
    if (QFileInfo(file).size() != expected || !out.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return out.write(record) == record.size();
}

// Whether the edits, one after the other, fit a text of that length and leave it `after` long.
bool addsUp(qint64 length, const std::vector<TextDelta> &edits, qint64 after)
{
    for (const TextDelta &edit : edits) {
        if (edit.position < 0 || edit.removed < 0 || edit.position > length ||
            edit.removed > length - edit.position)
            return false;
        length += edit.text.size() - edit.removed;
    }
    return length == after;
}

// The file a base names is what it was: the snapshot resting on it still decodes.
bool referenceHolds(const Journal &journal)
{
    return !journal.referencePath || fileStampOf(*journal.referencePath) == journal.referenceStamp;
}

} // namespace

bool writeSnapshotFile(const QString &file, const QByteArray &bytes)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The folder already keeps others out; the file does too, even while it is written.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

SnapshotWriter::SnapshotWriter() : worker_(std::make_unique<SnapshotWorker>())
{
    thread_.setObjectName(QStringLiteral("snapshots"));
    worker_->moveToThread(&thread_);
    thread_.start(QThread::LowPriority);
}

SnapshotWriter::~SnapshotWriter()
{
    // Before quit(), which would end the event loop with jobs still queued.
    flush();
    thread_.quit();
    thread_.wait();
}

void SnapshotWriter::write(Job job)
{
    auto shared = std::make_shared<Job>(std::move(job));
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [this, worker, shared] {
        Job &job = *shared;
        const int slot = job.slot;
        auto report = [this, slot](bool ok, std::optional<bool> baseNow) {
            QMetaObject::invokeMethod(
                this,
                [this, slot, ok, baseNow] {
                    if (baseNow)
                        emit baseNeeded(slot, *baseNow);
                    emit written(slot, ok);
                },
                Qt::QueuedConnection);
        };
        if (job.fresh)
            worker->journals.erase(job.file);
        if (job.text && job.unchanged && job.unchanged(*job.text)) {
            worker->journals.erase(job.file);
            QFile::remove(job.file);
            // Let go of the buffer's bytes at once: while they are shared, an edit copies them.
            job.text.reset();
            // Edits from here on rest on no base.
            report(true, false);
            return;
        }
        const auto found = worker->journals.find(job.file);
        bool ok = false;
        std::optional<bool> baseNow;
        if (job.whole) {
            // Written below.
        } else if (found != worker->journals.end()) {
            Journal &journal = found->second;
            if (referenceHolds(journal) && addsUp(journal.length, job.edits, job.length)) {
                const QByteArray record = encodeJournalRecord(job.fields, job.edits, job.length);
                ok = appendRecord(job.file, journal.size, record);
                if (ok) {
                    journal.size += record.size();
                    journal.records += record.size();
                    journal.length = job.length;
                    if (journal.records > std::max(SmallestCompaction, job.length))
                        baseNow = false;
                } else {
                    // What the file holds now is unknown: only a new base goes on from here.
                    worker->journals.erase(found);
                }
            }
        } else if (job.fresh && job.reference &&
                   fileStampOf(job.reference->reference.path) == job.reference->stamp &&
                   addsUp(job.reference->length, job.edits, job.length)) {
            QByteArray bytes = encodeReferenceBase(job.fields, job.reference->reference);
            const qsizetype base = bytes.size();
            if (!job.edits.empty())
                bytes += encodeJournalRecord(job.fields, job.edits, job.length);
            ok = writeSnapshotFile(job.file, bytes);
            if (ok) {
                worker->journals[job.file] = {bytes.size(), bytes.size() - base, job.length,
                                              job.reference->reference.path, job.reference->stamp};
            }
        }
        if (!ok && job.text) {
            RecoverySnapshot snapshot = job.fields;
            snapshot.text = job.text->text(false);
            job.text.reset();
            const QByteArray bytes = encodeSnapshot(snapshot);
            ok = writeSnapshotFile(job.file, bytes);
            if (ok)
                worker->journals[job.file] = {bytes.size(), 0, snapshot.text.size(), {}, {}};
            else
                worker->journals.erase(job.file);
            // A base that could not be written is tried again with the next change, not at
            // once: a full disk would be asked again and again.
            baseNow.reset();
            if (!ok)
                baseNow = false;
            report(ok, baseNow);
            return;
        }
        job.text.reset();
        if (!ok) {
            // Nothing was written: the snapshot in the file (if any) stays, and the next one,
            // made now, writes the text whole.
            report(true, true);
            return;
        }
        report(true, baseNow);
    });
}

void SnapshotWriter::remove(const QString &file)
{
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [worker, file] {
        worker->journals.erase(file);
        QFile::remove(file);
    });
}

void SnapshotWriter::rename(const QString &from, const QString &to,
                            const std::optional<Adopted> &adopted)
{
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [worker, from, to, adopted] {
        worker->journals.erase(from);
        worker->journals.erase(to);
        QFile::remove(to);
        if (!QFile::rename(from, to) || !adopted)
            return;
        // A torn record at the end would hide every record appended after it.
        QFile file(to);
        if (QFileInfo(to).size() != adopted->size &&
            (!file.open(QIODevice::ReadWrite) || !file.resize(adopted->size)))
            return;
        worker->journals[to] = {adopted->size, 0, adopted->length, adopted->referencePath,
                                adopted->referenceStamp};
    });
}

void SnapshotWriter::flush()
{
    // With no event loop running, the blocking call below would never return.
    if (!thread_.isRunning())
        return;
    // The empty call returns once everything queued before it has run; signals those jobs queued
    // may still be waiting. Calling this on the worker's thread would deadlock.
    QMetaObject::invokeMethod(
        worker_.get(), [] {}, Qt::BlockingQueuedConnection);
}
