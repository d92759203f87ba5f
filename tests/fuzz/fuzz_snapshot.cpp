// A recovery snapshot file left by an earlier run, perhaps cut short by a full disk or damaged
// since: any bytes are read safely; a file that is read gives exactly the text it holds and
// the fields it names, and writing that snapshot again reads back the same.

#include "fuzzsupport.h"
#include "recoverysnapshot.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const QByteArray FirstLine = QByteArrayLiteral("PELMORA-OBNOVA 1\n");
const QByteArray EndLine = QByteArrayLiteral("\nKONIEC\n");

bool sameSnapshot(const RecoverySnapshot &a, const RecoverySnapshot &b)
{
    return a.path == b.path && a.encoding == b.encoding && a.lineBreaks == b.lineBreaks &&
           a.caption == b.caption && a.order == b.order && a.caret == b.caret && a.text == b.text &&
           a.stamp == b.stamp;
}

// A snapshot the writer could make: any text the editor holds (only whole characters: the
// editor never holds half a pair once the text is saved as UTF-8) and any fields.
RecoverySnapshot snapshotOf(FuzzedDataProvider &input)
{
    auto text = [&input](std::size_t most) {
        const std::string bytes = input.ConsumeRandomLengthString(most);
        return QString::fromUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    };
    RecoverySnapshot snapshot;
    // The text first: what its first bytes are matters (a byte-order mark there is text).
    snapshot.text = text(4096);
    snapshot.path = text(40);
    snapshot.encoding = text(12);
    snapshot.lineBreaks = text(6);
    snapshot.caption = text(20);
    snapshot.order = input.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    snapshot.caret = input.ConsumeIntegralInRange(0, std::numeric_limits<int>::max());
    if (input.ConsumeBool()) {
        FileStamp stamp;
        stamp.exists = input.ConsumeBool();
        stamp.size = input.ConsumeIntegral<qint64>();
        stamp.modifiedNs = input.ConsumeIntegral<qint64>();
        stamp.device = input.ConsumeIntegral<quint64>();
        stamp.inode = input.ConsumeIntegral<quint64>();
        snapshot.stamp = stamp;
    }
    return snapshot;
}

// Written and read back whole; cut short, grown or with its frame damaged, it is refused.
void checkWrittenSnapshot(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const RecoverySnapshot snapshot = snapshotOf(input);
    const QByteArray bytes = encodeSnapshot(snapshot);
    const std::optional<RecoverySnapshot> back = decodeSnapshot(bytes);
    FUZZ_REQUIRE(back.has_value());
    FUZZ_REQUIRE(sameSnapshot(*back, snapshot));

    const qsizetype cut = qsizetype(size) % bytes.size();
    FUZZ_REQUIRE(!decodeSnapshot(bytes.first(cut)).has_value());
    // A byte more or less among the fields may still read (a blank between them, a shorter
    // caption), but never as other text.
    auto sameTextOrRefused = [&snapshot](const QByteArray &damaged) {
        const std::optional<RecoverySnapshot> read = decodeSnapshot(damaged);
        return !read || read->text == snapshot.text;
    };
    const qsizetype at = qsizetype(data[0] + size * 7) % (bytes.size() + 1);
    const char extra = char(size > 1 ? data[1] : 'x');
    FUZZ_REQUIRE(sameTextOrRefused(QByteArray(bytes).insert(at, extra)));
    const qsizetype removed = qsizetype(data[0]) % bytes.size();
    FUZZ_REQUIRE(sameTextOrRefused(QByteArray(bytes).remove(removed, 1)));
    // The first line and the end line are the frame: any other byte there is refused.
    QByteArray marks = bytes;
    const qsizetype mark = qsizetype(size) % (FirstLine.size() + EndLine.size());
    const qsizetype markAt =
        mark < FirstLine.size() ? mark : bytes.size() - EndLine.size() + (mark - FirstLine.size());
    marks[markAt] = char(marks[markAt] ^ (extra == 0 ? 1 : extra));
    FUZZ_REQUIRE(!decodeSnapshot(marks).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzsupport::bytesOf(data, size);
    if (const std::optional<RecoverySnapshot> snapshot = decodeSnapshot(bytes)) {
        // The text is the bytes between the fields' line and the end line, nothing else.
        FUZZ_REQUIRE(bytes.startsWith(FirstLine) && bytes.endsWith(EndLine));
        const qsizetype textStart = bytes.indexOf('\n', FirstLine.size()) + 1;
        const QByteArray text = bytes.sliced(textStart, bytes.size() - EndLine.size() - textStart);
        FUZZ_REQUIRE(snapshot->text.toUtf8() == text);
        FUZZ_REQUIRE(snapshot->order >= 0 && snapshot->caret >= 0);
        const std::optional<RecoverySnapshot> again = decodeSnapshot(encodeSnapshot(*snapshot));
        FUZZ_REQUIRE(again.has_value() && sameSnapshot(*again, *snapshot));
    }
    if (size > 0)
        checkWrittenSnapshot(data, size);
    return 0;
}
