#include "snapshotwriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <map>

namespace {

// A journal grows until it is as large as its base (and at least this): then the next snapshot
// writes a base anew. What typing writes stays in proportion to what was typed.
constexpr qint64 SmallestCompaction = qint64(256) * 1024;

// What a snapshot file holds as this thread last wrote it.
struct Journal {
    qint64 base = 0; // bytes of the base
    qint64 size = 0; // bytes of the whole file
};

// Lives on the writer's thread with the documents' texts as last snapshotted.
class SnapshotWorker : public QObject {
public:
    std::map<int, QString> texts;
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

} // namespace

bool writeSnapshotFile(const QString &file, const RecoverySnapshot &snapshot,
                       const std::function<bool(const QString &text)> &unchanged)
{
    if (unchanged && unchanged(snapshot.text)) {
        QFile::remove(file);
        return true;
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The folder already keeps others out; the file does too, even while it is written.
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = encodeSnapshot(snapshot);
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
    flush();
    thread_.quit();
    thread_.wait();
}

void SnapshotWriter::write(Job job)
{
    auto shared = std::make_shared<Job>(std::move(job));
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [this, worker, shared] {
        // A copy made afresh has no journal to follow in the file: it is written as a base.
        const bool fresh = shared->base || shared->wholeText;
        QString &text = worker->texts[shared->slot];
        if (shared->base)
            text = shared->base();
        if (shared->wholeText) {
            text = shared->wholeText->text(false);
            // Let go of the buffer's bytes at once: while they are shared, an edit copies them.
            shared->wholeText.reset();
        }
        for (const TextDelta &edit : shared->edits) {
            const qsizetype at = std::min<qsizetype>(edit.position, text.size());
            text.replace(at, std::min<qsizetype>(edit.removed, text.size() - at), edit.text);
        }
        const int slot = shared->slot;
        if (text.size() != shared->length) {
            worker->journals.erase(shared->file);
            worker->texts.erase(slot);
            QMetaObject::invokeMethod(
                this,
                [this, slot] {
                    emit textLost(slot);
                    emit written(slot, true);
                },
                Qt::QueuedConnection);
            return;
        }
        RecoverySnapshot snapshot = shared->fields;
        const auto journal = worker->journals.find(shared->file);
        bool ok = false;
        if (shared->unchanged && shared->unchanged(text)) {
            worker->journals.erase(shared->file);
            QFile::remove(shared->file);
            ok = true;
        } else {
            if (!fresh && journal != worker->journals.end() &&
                journal->second.size - journal->second.base <=
                    std::max(SmallestCompaction, journal->second.base)) {
                const QByteArray record = encodeJournalRecord(snapshot, shared->edits, text.size());
                ok = appendRecord(shared->file, journal->second.size, record);
                if (ok)
                    journal->second.size += record.size();
            }
            if (!ok) {
                snapshot.text = text;
                ok = writeSnapshotFile(shared->file, snapshot, nullptr);
                const qint64 size = QFileInfo(shared->file).size();
                if (ok)
                    worker->journals[shared->file] = {size, size};
                else
                    worker->journals.erase(shared->file);
            }
        }
        shared->edits.clear();
        if (!shared->followed)
            worker->texts.erase(slot);
        QMetaObject::invokeMethod(
            this, [this, slot, ok] { emit written(slot, ok); }, Qt::QueuedConnection);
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

void SnapshotWriter::rename(const QString &from, const QString &to)
{
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [worker, from, to] {
        worker->journals.erase(from);
        worker->journals.erase(to);
        QFile::remove(to);
        QFile::rename(from, to);
    });
}

void SnapshotWriter::dropText(int slot)
{
    auto *worker = static_cast<SnapshotWorker *>(worker_.get());
    QMetaObject::invokeMethod(worker, [worker, slot] { worker->texts.erase(slot); });
}

void SnapshotWriter::flush()
{
    if (!thread_.isRunning())
        return;
    QMetaObject::invokeMethod(
        worker_.get(), [] {}, Qt::BlockingQueuedConnection);
}
