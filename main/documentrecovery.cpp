#include "documentrecovery.h"

#include "Unit2.h"
#include "documentslots.h"
#include "documentwidgets.h"
#include "errors.h"
#include "filestamp.h"
#include "memo.h"
#include "premene.h"
#include "savedtext.h"
#include "tabcaption.h"
#include "tabcontrol.h"
#include "textbuffer.h"
#include "textformat.h"

#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <climits>

using namespace premene;

namespace {

// Whether a save in that format writes the buffer's stored bytes as they are (after the
// byte-order mark): the document keeps its text as its format stores it.
bool savesStoredBytes(const TextBuffer &buffer, const TextFormat &format)
{
    return buffer.format() == format && buffer.savesStoredBytes();
}

// The length of the text with one LF for a line break, as the writer's copy holds it.
qint64 lfLength(const TextBuffer &buffer)
{
    return buffer.length() - (buffer.lineCount() - 1);
}

int slotAt(const TabControl &tabs, int index)
{
    return slotOfPage(tabs.widget(index)->objectName());
}

// "1 dokument", "2 dokumenty" … "4 dokumenty", "5 dokumentov" and on.
QString documentCount(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("1 dokument");
    if (count >= 2 && count <= 4)
        return QStringLiteral("%1 dokumenty").arg(count);
    return QStringLiteral("%1 dokumentov").arg(count);
}

// The files whose recovered text was made from a version that another program has replaced
// since: saving the text over them would drop what it wrote.
QStringList filesChangedSince(const std::vector<RecoveryFolder::Found> &snapshots)
{
    QStringList names;
    for (const RecoveryFolder::Found &found : snapshots) {
        const RecoverySnapshot &snapshot = found.snapshot;
        if (!snapshot.path.isEmpty() && snapshot.stamp &&
            fileStampOf(snapshot.path) != *snapshot.stamp)
            names << QStringLiteral("\"") + QFileInfo(snapshot.path).fileName() +
                         QStringLiteral("\"");
    }
    return names;
}

QString offerText(const std::vector<RecoveryFolder::Found> &snapshots)
{
    QString text =
        QStringLiteral("Pelmora sa minule neukončila správne. Obnoviť neuložený text (") +
        documentCount(qsizetype(snapshots.size())) + QStringLiteral(") ?");
    const QStringList changed = filesChangedSince(snapshots);
    if (changed.size() == 1) {
        text += QStringLiteral("\nSúbor ") + changed.constFirst() +
                QStringLiteral(" bol medzitým zmenený iným programom.");
    } else if (changed.size() > 1) {
        text += QStringLiteral("\nSúbory ") + changed.join(QStringLiteral(", ")) +
                QStringLiteral(" boli medzitým zmenené iným programom.");
    }
    return text;
}

} // namespace

DocumentRecovery::DocumentRecovery(RecoveryWindow window, QObject *parent, QString location)
    : QObject(parent), window_(std::move(window)), folder_(std::move(location))
{
    folder_.open();
    connect(&writer_, &SnapshotWriter::baseNeeded, this,
            [this](int slot, bool now) { needBase(slot, now); });
    connect(&files_, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &path) { fileChanged(path); });
    connect(&writer_, &SnapshotWriter::written, this, [this](int slot, bool ok) {
        finished(slot);
        if (ok)
            emit snapshotWritten(slot);
        else
            reportFailure();
    });
}

DocumentRecovery::~DocumentRecovery()
{
    writer_.flush();
}

DocumentRecovery::SlotState &DocumentRecovery::state(int slot)
{
    SlotState &s = slots_[slot];
    if (!s.timer) {
        s.timer = new QTimer(this);
        s.timer->setSingleShot(true);
        connect(s.timer, &QTimer::timeout, this, [this, slot] { due(slot); });
        s.settled = new QTimer(this);
        s.settled->setObjectName(QStringLiteral("settledCopy"));
        s.settled->setSingleShot(true);
        connect(s.settled, &QTimer::timeout, this, [this, slot] {
            if (state(slot).reference && DocEditors[slot] && DocEditors[slot]->isModified())
                needBase(slot, true);
        });
    }
    return s;
}

void DocumentRecovery::watch(int slot)
{
    Memo *editor = DocEditors[slot];
    if (!editor || !folder_.isOpen())
        return;
    connect(editor, &Memo::contentsChange, this,
            [this, slot](qint64 position, qint64 removed, qint64 added) {
                edited(slot, position, removed, added);
            });
    connect(editor, &Memo::textChanged, this, [this, slot] { changed(slot); });
    // A file read again in another encoding, or that choice undone: the text is the file's
    // bytes decoded again, now in the format the buffer has.
    connect(editor, &Memo::formatChanged, this, [this, slot] {
        if (!DocEditors[slot]->isModified())
            followSaved(slot);
    });
    connect(editor, &Memo::modificationChanged, this, [this, slot](bool modified) {
        if (!modified) {
            forget(slot);
            followSaved(slot);
        }
    });
    // A slot taken again starts with nothing of the document that had it before.
    followFrom(slot);
}

void DocumentRecovery::followSaved(int slot)
{
    Memo *editor = DocEditors[slot];
    if (!folder_.isOpen() || !editor)
        return;
    followFrom(slot);
    const TextBuffer &buffer = editor->buffer();
    const FileStamp &stamp = DocRecords[slot].stamp;
    const SavedText &saved = DocSavedTexts[slot];
    // The text is the file's bytes decoded only while nothing was changed since the load or
    // save, the save would write the buffer's bytes as they are, and the file is still the one
    // read or written: its stamp, and a length the saved text agrees with (a load on its way
    // has none yet).
    if (DocPaths[slot] == NoFilePath || buffer.isModified() ||
        !savesStoredBytes(buffer, DocRecords[slot].format) || !stamp.exists ||
        stamp.size != saved.length || fileStampOf(DocPaths[slot]) != stamp)
        return;
    SlotState &s = state(slot);
    s.reference =
        FollowedFile{SnapshotReference{DocPaths[slot], saved, buffer.format().encoding,
                                       buffer.storage(),
                                       buffer.fileMark().isEmpty() &&
                                           !byteOrderMark(buffer.format().encoding).isEmpty()},
                     stamp, s.followedLength};
    s.needsBase = false;
    files_.addPath(DocPaths[slot]);
}

void DocumentRecovery::followFrom(int slot)
{
    unwatchFile(slot);
    SlotState &s = state(slot);
    s.textFollowed = true;
    s.followedLength = lfLength(DocEditors[slot]->buffer());
    s.edits.clear();
    s.fresh = true;
    s.needsBase = true;
    s.baseNow = false;
}

void DocumentRecovery::forget(int slot)
{
    if (!folder_.isOpen())
        return;
    SlotState &s = state(slot);
    s.timer->stop();
    s.settled->stop();
    s.changedAgain = false;
    // A closed document's edits not yet written go too.
    if (!DocEditors[slot])
        stopFollowing(slot);
    writer_.remove(folder_.snapshotFile(slot));
}

void DocumentRecovery::release(int slot)
{
    const auto found = slots_.find(slot);
    if (found == slots_.end())
        return;
    forget(slot);
    stopFollowing(slot);
    delete found->second.timer;
    delete found->second.settled;
    slots_.erase(found);
}

void DocumentRecovery::stopFollowing(int slot)
{
    unwatchFile(slot);
    SlotState &s = state(slot);
    s.textFollowed = false;
    s.edits.clear();
    s.needsBase = true;
}

void DocumentRecovery::unwatchFile(int slot)
{
    SlotState &s = state(slot);
    if (!s.reference)
        return;
    const QString path = s.reference->reference.path;
    s.reference.reset();
    for (const auto &[other, o] : slots_) {
        if (o.reference && o.reference->reference.path == path)
            return;
    }
    files_.removePath(path);
}

void DocumentRecovery::needBase(int slot, bool now)
{
    SlotState &s = state(slot);
    s.needsBase = true;
    if (now) {
        s.baseNow = true;
        changed(slot);
    }
}

// Another program wrote a file snapshots rest on (or the watch saw this program's own save,
// which leaves the stamp the document took).
void DocumentRecovery::fileChanged(const QString &path)
{
    const FileStamp now = fileStampOf(path);
    bool stillWatched = false;
    for (auto &[slot, s] : slots_) {
        if (!s.reference || s.reference->reference.path != path)
            continue;
        if (now == s.reference->stamp) {
            stillWatched = true;
            continue;
        }
        s.reference.reset();
        needBase(slot, true);
    }
    if (!stillWatched)
        files_.removePath(path);
    else if (!files_.files().contains(path))
        files_.addPath(path); // a file replaced by a rename is watched no more
}

// The snapshot holds the text with one LF for a line break, the editor speaks program positions
// (CR LF): an edit is passed on in the snapshot's positions. The buffer tells each edit as it is
// made (undo and redo one edit at a time), so its text around the edit is read at once. Lengths
// that do not add up mean the edits no longer follow the text: the next snapshot writes it
// whole.
void DocumentRecovery::edited(int slot, qint64 position, qint64 removed, qint64 added)
{
    SlotState &s = state(slot);
    if (!s.textFollowed || s.needsBase)
        return;
    const TextBuffer &buffer = DocEditors[slot]->buffer();
    const qint64 length = lfLength(buffer);
    if (added > LargestPassedEdit) {
        stopFollowing(slot);
        return;
    }
    QString text = added > 0 ? buffer.text(position, added) : QString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Every line break before the position is one character fewer in the snapshot's text.
    const qint64 at = position - (position > 0 ? buffer.lineAt(position) : 0);
    const qint64 lfRemoved = s.followedLength - length + text.size();
    if (at < 0 || at > s.followedLength || lfRemoved < 0 || lfRemoved > removed ||
        at + lfRemoved > s.followedLength) {
        stopFollowing(slot);
        return;
    }
    s.followedLength = length;
    // Keys typed one after the other, and backspaces, make one edit.
    if (!s.edits.empty()) {
        TextDelta &last = s.edits.back();
        const qint64 lastEnd = last.position + last.text.size();
        if (lfRemoved == 0 && at == lastEnd) {
            last.text += text;
            return;
        }
        if (text.isEmpty() && at + lfRemoved == lastEnd && lfRemoved <= last.text.size()) {
            last.text.chop(lfRemoved);
            return;
        }
    }
    s.edits.push_back({at, lfRemoved, text});
}

void DocumentRecovery::changed(int slot)
{
    SlotState &s = state(slot);
    if (s.reference)
        s.settled->start(settledCopyMs_);
    if (s.inFlight) {
        s.changedAgain = true;
        return;
    }
    // The snapshot in the file no longer decodes, or lags behind: the next one is due now.
    if (s.baseNow) {
        s.timer->start(0);
        return;
    }
    if (s.timer->isActive())
        return; // the coming snapshot takes this change too
    qint64 wait = SettleMs;
    if (s.lastWrite.isValid())
        wait = std::max<qint64>(wait, MinimumIntervalMs - s.lastWrite.elapsed());
    s.timer->start(int(wait));
}

void DocumentRecovery::due(int slot)
{
    SlotState &s = state(slot);
    std::optional<SnapshotWriter::Job> job = jobFor(slot);
    if (!job) {
        s.baseNow = false;
        writer_.remove(folder_.snapshotFile(slot));
        return;
    }
    s.inFlight = true;
    s.lastWrite.start();
    writer_.write(std::move(*job));
}

void DocumentRecovery::reportFailure()
{
    // Nobody may be there to answer while the program ends on a signal.
    if (failureReported_ || ending_)
        return;
    failureReported_ = true;
    showStandardError(formatMessage(
        QStringLiteral("Neuložený text sa nedá zálohovať do priečinka %s"), folder_.location()));
}

void DocumentRecovery::finished(int slot)
{
    SlotState &s = state(slot);
    s.inFlight = false;
    if (s.changedAgain) {
        s.changedAgain = false;
        changed(slot);
    }
}

std::optional<SnapshotWriter::Job> DocumentRecovery::jobFor(int slot)
{
    Memo *editor = DocEditors[slot];
    if (!editor || !editor->isModified())
        return std::nullopt;
    const TextBuffer &buffer = editor->buffer();
    SnapshotWriter::Job job;
    job.slot = slot;
    job.file = folder_.snapshotFile(slot);
    job.fields.path = DocPaths[slot] == NoFilePath ? QString() : DocPaths[slot];
    job.fields.encoding = encodingName(DocRecords[slot].format.encoding);
    job.fields.lineBreaks = lineBreaksName(DocRecords[slot].format.breaks);
    job.fields.order = int(window_.tabs->indexOf(DocTabs[slot]));
    job.fields.caption = tabCaption(window_.tabs, job.fields.order);
    job.fields.caret = int(std::min<qint64>(editor->caretPosition(), INT_MAX));
    if (!job.fields.path.isEmpty())
        job.fields.stamp = DocRecords[slot].stamp;
    job.fields.withoutMark =
        buffer.fileMark().isEmpty() && !byteOrderMark(buffer.format().encoding).isEmpty();
    SlotState &s = state(slot);
    // The buffer's pieces: the bytes are shared, and read on the writer's thread if at all.
    CapturedText text = buffer.capture();
    job.length = lfLength(buffer);
    // Unchanged when a save would write the bytes the file held: decided on their length, and
    // only when that is the same by their digest, on the writer's thread.
    const TextFormat format = DocRecords[slot].format;
    const SavedText &saved = DocSavedTexts[slot];
    if (savesStoredBytes(buffer, format)) {
        const QByteArrayView mark = buffer.fileMark();
        qint64 bytes = mark.size();
        for (const CapturedText::Run &run : text.runs())
            bytes += run.bytes;
        if (bytes == saved.length) {
            job.unchanged = [saved, mark](const CapturedText &now) {
                return saved.matches(qsizetype(now.runs().size()) + 1, [&](qsizetype i) {
                    if (i == 0)
                        return mark;
                    const CapturedText::Run &run = now.runs()[size_t(i - 1)];
                    return QByteArrayView(now.bytesOf(run), run.bytes);
                });
            };
        }
    } else {
        // Rare: the encoding was switched and the text not yet saved in it.
        job.unchanged = [saved](const CapturedText &now) {
            QByteArray bytes;
            now.forEachFileChunk([&bytes](QByteArrayView chunk) { bytes.append(chunk); });
            return saved.matches(bytes);
        };
    }
    job.fresh = s.fresh;
    s.fresh = false;
    if (!s.textFollowed || s.needsBase) {
        job.whole = true;
        unwatchFile(slot);
        s.needsBase = false;
        s.baseNow = false;
        s.textFollowed = true;
        s.followedLength = job.length;
        s.edits.clear();
    } else {
        if (job.fresh)
            job.reference = s.reference;
        job.edits = std::move(s.edits);
        s.edits.clear();
    }
    // At the end there is no time to ask for the text: the writer has it at hand.
    if (job.whole || job.fresh || job.unchanged || ending_)
        job.text = std::move(text);
    return job;
}

void DocumentRecovery::offerAtStart()
{
    if (!folder_.isOpen()) {
        reportFailure();
        return;
    }
    folder_.expireDiscarded();
    RecoveryFolder::Orphans orphans = folder_.takeOrphans();
    if (!orphans.skipped.isEmpty()) {
        showStandardError(orphans.skipped.join(QLatin1Char('\n')) +
                          QStringLiteral("\nTieto súbory v priečinku obnovy sa nedajú prečítať; "
                                         "zostávajú, kde sú"));
    }
    if (orphans.snapshots.empty()) {
        folder_.releaseOrphanLocks();
        return;
    }
    const int answer =
        Form2->ask(offerText(orphans.snapshots), *window_.window, PromptFit::WholeText);
    if (answer == 1) {
        offered_ = std::move(orphans.snapshots);
        return; // the owners' locks stay until the snapshots are adopted
    }
    if (answer == 0) {
        QStringList files;
        for (const RecoveryFolder::Found &found : orphans.snapshots)
            files << found.file;
        folder_.moveAside(files);
    }
    // Closed without an answer: the snapshots stay for the next start.
    folder_.releaseOrphanLocks();
}

void DocumentRecovery::restoreOffered()
{
    if (offered_.empty())
        return;
    std::vector<int> restored;
    for (const RecoveryFolder::Found &found : offered_) {
        const RecoverySnapshot &snapshot = found.snapshot;
        int slot = -1;
        if (!snapshot.path.isEmpty()) {
            // The file reopened from the last run's list takes the recovered text in its place.
            for (int i = 0; i < window_.tabs->count() && slot < 0; ++i) {
                const int candidate = slotAt(*window_.tabs, i);
                if (DocPaths[candidate] == snapshot.path &&
                    std::find(restored.begin(), restored.end(), candidate) == restored.end())
                    slot = candidate;
            }
        }
        if (slot < 0) {
            slot = window_.newDocument();
            if (!snapshot.path.isEmpty())
                DocPaths[slot] = snapshot.path;
            const int from = window_.tabs->indexOf(DocTabs[slot]);
            const int to = std::min(snapshot.order, window_.tabs->count() - 1);
            if (from != to)
                window_.tabs->tabBar()->moveTab(from, to);
        }
        restored.push_back(slot);
        // The file as the lost run knew it, so that a save asks exactly when another program
        // has written it since. Not knowing that, a save asks whenever the file is there.
        if (!snapshot.path.isEmpty())
            DocRecords[slot].stamp = snapshot.stamp.value_or(FileStamp());
        setTabCaption(window_.tabs, window_.tabs->indexOf(DocTabs[slot]), snapshot.caption);
        Memo *editor = DocEditors[slot];
        editor->SetText(snapshot.text);
        followFrom(slot);
        editor->SetSelStart(snapshot.caret);
        editor->ensureCaretVisible();
        // The file format the document had; names this program does not know keep the format
        // the document has.
        const std::optional<Encoding> encoding = encodingFromName(snapshot.encoding);
        const std::optional<LineBreaks> breaks = lineBreaksFromName(snapshot.lineBreaks);
        if (encoding && breaks)
            window_.setFormat(slot, TextFormat{*encoding, *breaks});
        if (snapshot.withoutMark)
            editor->buffer().omitFileMark();
        // The snapshot stays until the document is saved or closed, now as this program's, and
        // its journal takes the edits that follow.
        SlotState &s = state(slot);
        std::optional<SnapshotWriter::Adopted> adopted;
        if (found.readable > 0) {
            adopted = SnapshotWriter::Adopted{found.readable, s.followedLength, {}, {}};
            if (snapshot.reference) {
                adopted->referencePath = snapshot.reference->path;
                adopted->referenceStamp = found.referenceStamp;
                // Watched only: the journal goes on from the adopted file, never from the
                // reference's own text again.
                s.reference = FollowedFile{*snapshot.reference, found.referenceStamp, 0};
                files_.addPath(snapshot.reference->path);
            }
            s.fresh = false;
            s.needsBase = false;
        }
        writer_.rename(found.file, folder_.snapshotFile(slot), adopted);
        s.lastWrite.start();
    }
    offered_.clear();
    writer_.flush();
    folder_.releaseOrphanLocks();
}

void DocumentRecovery::snapshotAllNow()
{
    ending_ = true;
    if (!folder_.isOpen())
        return;
    for (int i = 0; i < window_.tabs->count(); ++i) {
        const int slot = slotAt(*window_.tabs, i);
        SlotState &s = state(slot);
        s.timer->stop();
        s.changedAgain = false;
        due(slot);
    }
    writer_.flush();
}

void DocumentRecovery::discardAll()
{
    if (!folder_.isOpen())
        return;
    for (auto &[slot, s] : slots_) {
        s.timer->stop();
        s.changedAgain = false;
    }
    writer_.flush();
    for (const QString &file : folder_.ownSnapshots())
        QFile::remove(file);
}
