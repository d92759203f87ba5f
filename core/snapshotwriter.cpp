#include "snapshotwriter.h"

#include <QFile>
#include <QSaveFile>
#include <map>

namespace {

// Lives on the writer's thread with the documents' texts as last snapshotted.
class SnapshotWorker : public QObject {
public:
    std::map<int, QString> texts;
};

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
        shared->edits.clear();
        const int slot = shared->slot;
        if (text.size() != shared->length) {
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
        snapshot.text = text;
        if (!shared->followed)
            worker->texts.erase(slot);
        const bool ok = writeSnapshotFile(shared->file, snapshot, shared->unchanged);
        QMetaObject::invokeMethod(
            this, [this, slot, ok] { emit written(slot, ok); }, Qt::QueuedConnection);
    });
}

void SnapshotWriter::remove(const QString &file)
{
    QMetaObject::invokeMethod(worker_.get(), [file] { QFile::remove(file); });
}

void SnapshotWriter::rename(const QString &from, const QString &to)
{
    QMetaObject::invokeMethod(worker_.get(), [from, to] {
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
