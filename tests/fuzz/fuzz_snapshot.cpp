// A recovery snapshot file left by an earlier run, perhaps cut short by a kill or a full disk or
// damaged since: any bytes are read safely. A file that is read has a whole base, gives exactly
// the text its base holds and the edits of the whole journal records after it make, and writing
// that snapshot again reads back the same. A base naming a document's file reads only with that
// file's very bytes, as the document's buffer decoded them; the file missing, shorter, longer or
// with another byte, it never reads. A torn or damaged record ends the journal: the text is
// what the records before it make, never other text.

#include "fuzzsupport.h"
#include "recoverysnapshot.h"
#include "textbuffer.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

const QByteArray FirstLine = QByteArrayLiteral("PELMORA-OBNOVA 1\n");
const QByteArray ReferenceLine = QByteArrayLiteral("PELMORA-OBNOVA 2\n");
const QString NamedPath = QStringLiteral("/nikde/subor.txt");
const QByteArray EndLine = QByteArrayLiteral("\nKONIEC\n");
const QByteArray RecordMark = QByteArrayLiteral("PJ1\n");

bool sameSnapshot(const RecoverySnapshot &a, const RecoverySnapshot &b)
{
    return a.path == b.path && a.encoding == b.encoding && a.lineBreaks == b.lineBreaks &&
           a.caption == b.caption && a.order == b.order && a.caret == b.caret && a.text == b.text &&
           a.stamp == b.stamp;
}

// The one file there is: these bytes at NamedPath, or none at all.
ReferencedFile fileOf(const std::optional<QByteArray> &bytes)
{
    return [bytes](const QString &path, qint64 length) -> std::optional<QByteArray> {
        if (path != NamedPath || !bytes)
            return std::nullopt;
        return bytes->left(length + 1);
    };
}

bool decodesTo(const QByteArray &bytes, const RecoverySnapshot &snapshot,
               const ReferencedFile &file = nullptr, qsizetype readable = -1)
{
    qsizetype end = -1;
    const std::optional<RecoverySnapshot> read = decodeSnapshot(bytes, file, &end);
    return read && sameSnapshot(*read, snapshot) && (readable < 0 || end == readable);
}

// Where the base of a snapshot file ends: after its end line, as the length in its fields says
// (or, naming a file, right after the checksum of its fields).
qsizetype baseEnd(const QByteArray &bytes)
{
    if (bytes.startsWith(ReferenceLine))
        return bytes.indexOf('\n', ReferenceLine.size()) + 1 + 8 + EndLine.size();
    const qsizetype headerEnd = bytes.indexOf('\n', FirstLine.size());
    const QJsonDocument header =
        QJsonDocument::fromJson(bytes.mid(FirstLine.size(), headerEnd - FirstLine.size()));
    return headerEnd + 1 + qsizetype(header.object().value(QStringLiteral("length")).toInteger()) +
           EndLine.size();
}

// The text bytes of a base: between the fields' line and the end line.
QByteArray baseText(const QByteArray &bytes)
{
    const qsizetype textStart = bytes.indexOf('\n', FirstLine.size()) + 1;
    return bytes.sliced(textStart, baseEnd(bytes) - EndLine.size() - textStart);
}

// The fields of a snapshot the writer could make.
void fieldsOf(FuzzedDataProvider &input, RecoverySnapshot &snapshot)
{
    auto text = [&input](std::size_t most) {
        const std::string bytes = input.ConsumeRandomLengthString(most);
        return QString::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    };
    snapshot.path = text(40);
    snapshot.encoding = text(12);
    snapshot.lineBreaks = text(6);
    snapshot.caption = text(20);
    snapshot.order = input.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    snapshot.caret = input.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    snapshot.stamp.reset();
    if (input.ConsumeBool()) {
        FileStamp stamp;
        stamp.exists = input.ConsumeBool();
        stamp.size = input.ConsumeIntegral<qint64>();
        stamp.modifiedNs = input.ConsumeIntegral<qint64>();
        stamp.device = input.ConsumeIntegral<quint64>();
        stamp.inode = input.ConsumeIntegral<quint64>();
        snapshot.stamp = stamp;
    }
}

// A snapshot the writer could make: any text the editor holds (only whole characters: the
// editor never holds half a pair once the text is saved as UTF-8) and any fields.
RecoverySnapshot snapshotOf(FuzzedDataProvider &input)
{
    RecoverySnapshot snapshot;
    // The text first: what its first bytes are matters (a byte-order mark there is text).
    const std::string bytes = input.ConsumeRandomLengthString(4096);
    snapshot.text = QString::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    fieldsOf(input, snapshot);
    return snapshot;
}

// The edits of one journal record, each inside the text as the one before it leaves it; any
// UTF-16 units, half pairs included, as a UTF-16 document may hold them.
std::vector<TextDelta> editsOf(FuzzedDataProvider &input, QString &text)
{
    std::vector<TextDelta> edits(input.ConsumeIntegralInRange(0, 3));
    for (TextDelta &edit : edits) {
        edit.position = input.ConsumeIntegralInRange<qint64>(0, text.size());
        edit.removed = input.ConsumeIntegralInRange<qint64>(0, text.size() - edit.position);
        const std::string units = input.ConsumeRandomLengthString(64);
        edit.text = fuzzsupport::utf16Of(QByteArray(units.data(), qsizetype(units.size())));
        text.replace(edit.position, edit.removed, edit.text);
    }
    return edits;
}

// A base and a journal of records written and read back whole; cut short anywhere in the
// journal or with a record damaged, the text is what the records before make; a base cut
// short, grown or with its frame damaged is refused.
void checkWrittenSnapshot(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    std::vector<RecoverySnapshot> states{snapshotOf(input)};
    // Or a base naming a file: any bytes, as a document loaded from them holds them.
    const bool named = input.ConsumeBool();
    std::optional<QByteArray> fileBytes;
    QByteArray base;
    if (named) {
        const std::string raw = input.ConsumeRandomLengthString(2048);
        fileBytes = QByteArray(raw.data(), qsizetype(raw.size()));
        TextBuffer buffer;
        const TextFormat format = buffer.load(*fileBytes);
        states.front().text = buffer.capture().text(false);
        base = encodeReferenceBase(states.front(), {NamedPath, SavedText::of(*fileBytes),
                                                    format.encoding, buffer.storage()});
    } else {
        base = encodeSnapshot(states.front());
    }
    const ReferencedFile file = fileOf(fileBytes);
    QByteArray bytes = base;
    std::vector<qsizetype> recordEnds{bytes.size()};
    const int records = input.ConsumeIntegralInRange(0, 4);
    // The last record may not add up (its length another than its edits make): it ends the
    // journal as a damaged one does.
    const bool lastAddsUp = input.ConsumeBool();
    for (int r = 0; r < records; ++r) {
        RecoverySnapshot next = states.back();
        fieldsOf(input, next);
        const std::vector<TextDelta> edits = editsOf(input, next.text);
        const bool addsUp = r + 1 < records || lastAddsUp;
        bytes += encodeJournalRecord(next, edits, next.text.size() + (addsUp ? 0 : 1));
        if (addsUp) {
            recordEnds.push_back(bytes.size());
            states.push_back(next);
        }
    }
    FUZZ_REQUIRE(decodesTo(bytes, states.back(), file, recordEnds.back()));
    FUZZ_REQUIRE(baseEnd(bytes) == base.size());

    if (named) {
        // Only the very bytes named: none, one byte fewer or more, or one of them another.
        FUZZ_REQUIRE(!decodeSnapshot(bytes).has_value());
        FUZZ_REQUIRE(!decodeSnapshot(bytes, fileOf(std::nullopt)).has_value());
        FUZZ_REQUIRE(!decodeSnapshot(bytes, fileOf(*fileBytes + 'x')).has_value());
        if (!fileBytes->isEmpty()) {
            FUZZ_REQUIRE(!decodeSnapshot(bytes, fileOf(fileBytes->chopped(1))).has_value());
            QByteArray other = *fileBytes;
            const qsizetype at = qsizetype(size) % other.size();
            other[at] = char(other[at] ^ (data[0] == 0 ? 1 : data[0]));
            FUZZ_REQUIRE(!decodeSnapshot(bytes, fileOf(other)).has_value());
        }
    }

    // Cut short anywhere: in the base refused, in the journal the records before the cut.
    const qsizetype cut = qsizetype(size) % (bytes.size() + 1);
    const std::size_t whole =
        std::upper_bound(recordEnds.begin(), recordEnds.end(), cut) - recordEnds.begin();
    if (whole == 0)
        FUZZ_REQUIRE(!decodeSnapshot(bytes.first(cut), file).has_value());
    else
        FUZZ_REQUIRE(decodesTo(bytes.first(cut), states[whole - 1], file, recordEnds[whole - 1]));

    // Any byte of a record changed: the journal ends before it.
    const char extra = char(size > 1 ? data[1] : 'x');
    if (bytes.size() > base.size()) {
        const qsizetype at =
            base.size() + qsizetype(data[0] + size * 7) % (bytes.size() - base.size());
        QByteArray damaged = bytes;
        damaged[at] = char(damaged[at] ^ (extra == 0 ? 1 : extra));
        const std::size_t before =
            std::upper_bound(recordEnds.begin(), recordEnds.end(), at) - recordEnds.begin();
        FUZZ_REQUIRE(decodesTo(damaged, states[before - 1], file));
    }

    // A byte more or less among the fields of the base may still read (a blank between them, a
    // shorter caption), but never as other text; naming a file, their checksum refuses them.
    auto sameTextOrRefused = [&](const QByteArray &damaged, bool inFields) {
        const std::optional<RecoverySnapshot> read = decodeSnapshot(damaged, file);
        return !read || (!(named && inFields) && read->text == states.front().text);
    };
    const qsizetype at = qsizetype(data[0] + size * 7) % (base.size() + 1);
    FUZZ_REQUIRE(sameTextOrRefused(QByteArray(base).insert(at, extra), at < base.size()));
    const qsizetype removed = qsizetype(data[0]) % base.size();
    FUZZ_REQUIRE(sameTextOrRefused(QByteArray(base).remove(removed, 1), true));
    // The first line and the end line are the frame: any other byte there is refused, journal
    // or not.
    QByteArray marks = bytes;
    const qsizetype mark = qsizetype(size) % (FirstLine.size() + EndLine.size());
    const qsizetype markAt =
        mark < FirstLine.size() ? mark : base.size() - EndLine.size() + (mark - FirstLine.size());
    marks[markAt] = char(marks[markAt] ^ (extra == 0 ? 1 : extra));
    FUZZ_REQUIRE(!decodeSnapshot(marks, file).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    // A base naming a file reads only with bytes of the length and digest it names.
    const QByteArray someFile = bytes.right(16);
    if (const std::optional<RecoverySnapshot> named = decodeSnapshot(bytes, fileOf(someFile)))
        FUZZ_REQUIRE(!named->reference || named->reference->saved == SavedText::of(someFile));
    if (const std::optional<RecoverySnapshot> snapshot = decodeSnapshot(bytes)) {
        FUZZ_REQUIRE(bytes.startsWith(FirstLine));
        FUZZ_REQUIRE(snapshot->order >= 0 && snapshot->caret >= 0);
        // The base is whole, ends in the end line and reads alone; its text is the bytes
        // between the fields' line and the end line, nothing else.
        const qsizetype end = baseEnd(bytes);
        FUZZ_REQUIRE(end <= bytes.size() && bytes.first(end).endsWith(EndLine));
        const std::optional<RecoverySnapshot> base = decodeSnapshot(bytes.first(end));
        FUZZ_REQUIRE(base.has_value());
        FUZZ_REQUIRE(baseText(encodeSnapshot(*base)) == baseText(bytes));
        if (end == bytes.size())
            FUZZ_REQUIRE(sameSnapshot(*base, *snapshot));
        // A torn record after it, or bytes that are no record, change nothing; a base without
        // a checksum of its text (an older snapshot's) must end the file, so it is refused then.
        const bool summed = bytes.first(bytes.indexOf('\n', FirstLine.size()) + 1)
                                .contains(QByteArrayLiteral("\"textSum\""));
        for (const QByteArray &more : {RecordMark + QByteArray(7, '\xff'), EndLine}) {
            if (summed)
                FUZZ_REQUIRE(decodesTo(bytes + more, *snapshot));
            else
                FUZZ_REQUIRE(!decodeSnapshot(bytes + more).has_value());
        }
        FUZZ_REQUIRE(decodesTo(encodeSnapshot(*snapshot), *snapshot));
    }
    if (size > 0)
        checkWrittenSnapshot(data, size);
    return 0;
}
