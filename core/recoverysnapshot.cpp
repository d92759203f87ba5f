#include "recoverysnapshot.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>
#include <QtEndian>

#include <array>

namespace {

const QByteArray FirstLine = QByteArrayLiteral("PELMORA-OBNOVA 1\n");
const QByteArray ReferenceLine = QByteArrayLiteral("PELMORA-OBNOVA 2\n");
const QByteArray EndLine = QByteArrayLiteral("\nKONIEC\n");
// Each journal record starts with it, its payload's size and the payload's CRC-32.
const QByteArray RecordMark = QByteArrayLiteral("PJ1\n");
constexpr qsizetype RecordHead = 12;

quint32 crc32(QByteArrayView bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ uchar(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <typename T>
void put(QByteArray &out, T value)
{
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// Reads a little-endian number at `at`, moving past it; false when the bytes end first.
template <typename T>
bool take(QByteArrayView bytes, qsizetype &at, T &value)
{
    if (bytes.size() - at < qsizetype(sizeof(T)))
        return false;
    value = qFromLittleEndian<T>(bytes.data() + at);
    at += sizeof(T);
    return true;
}

// Whole numbers as decimal text: a JSON number is a double, which would round a time in
// nanoseconds.
QJsonObject stampFields(const FileStamp &stamp)
{
    QJsonObject fields;
    fields.insert(QStringLiteral("exists"), stamp.exists);
    fields.insert(QStringLiteral("size"), QString::number(stamp.size));
    fields.insert(QStringLiteral("modifiedNs"), QString::number(stamp.modifiedNs));
    fields.insert(QStringLiteral("device"), QString::number(stamp.device));
    fields.insert(QStringLiteral("inode"), QString::number(stamp.inode));
    return fields;
}

std::optional<FileStamp> stampOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject fields = value.toObject();
    if (!fields.value(QStringLiteral("exists")).isBool())
        return std::nullopt;
    bool allRead = true;
    // A missing field reads as an empty string, which fails to convert, so one absent or malformed
    // number clears allRead and the whole stamp is refused, never half filled.
    auto number = [&](const char *name, auto convert) {
        bool ok = false;
        const auto value = convert(fields.value(QLatin1String(name)).toString(), &ok);
        allRead = allRead && ok;
        return value;
    };
    FileStamp stamp;
    stamp.exists = fields.value(QStringLiteral("exists")).toBool();
    stamp.size = number("size", [](const QString &t, bool *ok) { return t.toLongLong(ok); });
    stamp.modifiedNs =
        number("modifiedNs", [](const QString &t, bool *ok) { return t.toLongLong(ok); });
    stamp.device = number("device", [](const QString &t, bool *ok) { return t.toULongLong(ok); });
    stamp.inode = number("inode", [](const QString &t, bool *ok) { return t.toULongLong(ok); });
    if (!allRead)
        return std::nullopt;
    return stamp;
}

bool isLoneSurrogate(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    return c.isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate());
}

// UTF-8, but a lone surrogate (which a UTF-16 file may hold, and its document keeps) is written
// as the three bytes its code point would take, so it comes back too.
QByteArray textBytes(const QString &text)
{
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size() && first < 0; ++i) {
        if (text[i].isSurrogate() && isLoneSurrogate(text, i))
            first = i;
    }
    if (first < 0)
        return text.toUtf8();
    QByteArray bytes = QStringView(text).first(first).toUtf8();
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (text[i].isSurrogate() && isLoneSurrogate(text, i)) {
            bytes += char(0xE0 | (c >> 12));
            bytes += char(0x80 | ((c >> 6) & 0x3F));
            bytes += char(0x80 | (c & 0x3F));
            continue;
        }
        const qsizetype n = text[i].isHighSurrogate() ? 2 : 1;
        bytes += QStringView(text).sliced(i, n).toUtf8();
        i += n - 1;
    }
    return bytes;
}

// The inverse: strict UTF-8 apart from the surrogates written as above.
std::optional<QString> textOf(QByteArrayView bytes)
{
    // The text is the document's from its first character on: a byte-order mark there is text
    // (a second one in a UTF-8 file with a mark), not a mark to be dropped.
    const auto flags = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;
    QStringDecoder utf8(QStringDecoder::Utf8, flags);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    qsizetype done = 0;
    for (qsizetype i = 0; i + 3 <= bytes.size(); ++i) {
        const auto b0 = uchar(bytes[i]);
        const auto b1 = uchar(bytes[i + 1]);
        const auto b2 = uchar(bytes[i + 2]);
        if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80)
            continue;
        QStringDecoder part(QStringDecoder::Utf8, flags);
        text += part.decode(bytes.sliced(done, i - done));
        if (part.hasError())
            return std::nullopt;
        const auto unit = char16_t(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
        // A pair written as two halves is no lone surrogate: only a real lone one comes back.
        const bool pairs =
            !text.isEmpty() && text.back().isHighSurrogate() && QChar::isLowSurrogate(unit);
        if (pairs)
            return std::nullopt;
        text += QChar(unit);
        i += 2;
        done = i + 1;
    }
    QStringDecoder rest(QStringDecoder::Utf8, flags);
    text += rest.decode(bytes.sliced(done));
    if (rest.hasError())
        return std::nullopt;
    return text;
}

// The fields but the text, as the base's header and each journal record hold them.
QJsonObject fieldsOf(const RecoverySnapshot &snapshot)
{
    QJsonObject fields;
    fields.insert(QStringLiteral("path"), snapshot.path);
    fields.insert(QStringLiteral("encoding"), snapshot.encoding);
    fields.insert(QStringLiteral("lineBreaks"), snapshot.lineBreaks);
    fields.insert(QStringLiteral("caption"), snapshot.caption);
    fields.insert(QStringLiteral("order"), snapshot.order);
    fields.insert(QStringLiteral("caret"), snapshot.caret);
    if (snapshot.stamp)
        fields.insert(QStringLiteral("stamp"), stampFields(*snapshot.stamp));
    if (snapshot.withoutMark)
        fields.insert(QStringLiteral("mark"), QStringLiteral("none"));
    return fields;
}

// Takes the fields into the snapshot; false when one is missing or of the wrong kind.
bool readFields(const QJsonObject &fields, RecoverySnapshot &snapshot)
{
    for (const char *name : {"path", "encoding", "lineBreaks", "caption"}) {
        if (!fields.value(QLatin1String(name)).isString())
            return false;
    }
    for (const char *name : {"order", "caret"}) {
        const QJsonValue value = fields.value(QLatin1String(name));
        if (!value.isDouble() || value.toDouble() < 0 ||
            value.toDouble() != double(value.toInteger()))
            return false;
    }
    const QJsonValue mark = fields.value(QStringLiteral("mark"));
    if (!mark.isUndefined() && mark != QJsonValue(QStringLiteral("none")))
        return false;
    snapshot.withoutMark = !mark.isUndefined();
    snapshot.path = fields.value(QStringLiteral("path")).toString();
    snapshot.encoding = fields.value(QStringLiteral("encoding")).toString();
    snapshot.lineBreaks = fields.value(QStringLiteral("lineBreaks")).toString();
    snapshot.caption = fields.value(QStringLiteral("caption")).toString();
    snapshot.order = int(std::min<qint64>(fields.value(QStringLiteral("order")).toInteger(),
                                          std::numeric_limits<int>::max()));
    snapshot.caret = int(std::min<qint64>(fields.value(QStringLiteral("caret")).toInteger(),
                                          std::numeric_limits<int>::max()));
    // Snapshots written before stamps were kept have none; a damaged stamp is no reason to lose
    // the text, so it counts as unknown too.
    snapshot.stamp = stampOf(fields.value(QStringLiteral("stamp")));
    return true;
}

// Applies one journal record (its payload) to the snapshot; false, leaving it as it was, when
// the record does not read or its edits do not add up to its length.
bool applyRecord(QByteArrayView payload, RecoverySnapshot &snapshot)
{
    qsizetype at = 0;
    quint32 fieldsSize = 0;
    if (!take(payload, at, fieldsSize) || payload.size() - at < qsizetype(fieldsSize))
        return false;
    QJsonParseError error{};
    const QJsonDocument fields =
        QJsonDocument::fromJson(payload.sliced(at, fieldsSize).toByteArray(), &error);
    at += fieldsSize;
    RecoverySnapshot next = snapshot;
    if (error.error != QJsonParseError::NoError || !fields.isObject() ||
        !readFields(fields.object(), next))
        return false;
    qint64 length = 0;
    quint32 count = 0;
    if (!take(payload, at, length) || !take(payload, at, count))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        qint64 position = 0;
        qint64 removed = 0;
        quint32 units = 0;
        if (!take(payload, at, position) || !take(payload, at, removed) ||
            !take(payload, at, units) || (payload.size() - at) / 2 < qsizetype(units))
            return false;
        const qsizetype size = next.text.size();
        if (position < 0 || removed < 0 || position > size || removed > size - position)
            return false;
        QString text(qsizetype(units), Qt::Uninitialized);
        for (quint32 k = 0; k < units; ++k)
            text[k] = QChar(qFromLittleEndian<quint16>(payload.data() + at + 2 * qsizetype(k)));
        at += 2 * qsizetype(units);
        next.text.replace(position, removed, text);
    }
    if (at != payload.size() || next.text.size() != length)
        return false;
    snapshot = std::move(next);
    return true;
}

// Compact JSON escapes every line break inside a value, so the fields stay on one line. A value
// starting with U+FEFF is written with it escaped: Qt's reader drops it as a byte-order mark
// when it stands there raw.
QByteArray fieldsJson(const QJsonObject &fields)
{
    return QJsonDocument(fields).toJson(QJsonDocument::Compact).replace("\xEF\xBB\xBF", "\\ufeff");
}

// How the bytes after the mark store their line breaks, as a reference names it.
QString breaksName(const TextStorage &storage)
{
    if (storage.mixed)
        return QStringLiteral("each, new ") + lineBreaksName(storage.newBreak);
    return storage.crLf ? QStringLiteral("CR LF") : QStringLiteral("LF");
}

std::optional<TextStorage> storageNamed(Encoding encoding, const QString &breaks)
{
    const StoredEncoding stored = storageOf({encoding, LineBreaks::CrLf}).encoding;
    if (breaks == QLatin1String("CR LF"))
        return storageOf({encoding, LineBreaks::CrLf});
    if (breaks == QLatin1String("LF"))
        return storageOf({encoding, LineBreaks::Lf});
    const QString each = QStringLiteral("each, new ");
    if (!breaks.startsWith(each))
        return std::nullopt;
    const std::optional<LineBreaks> newBreak =
        lineBreaksFromName(QStringView(breaks).sliced(each.size()));
    if (!newBreak)
        return std::nullopt;
    return mixedStorage(stored, *newBreak);
}

QJsonObject referenceFields(const SnapshotReference &reference)
{
    QJsonObject fields;
    fields.insert(QStringLiteral("path"), reference.path);
    fields.insert(QStringLiteral("length"), QString::number(reference.saved.length));
    fields.insert(QStringLiteral("digest"),
                  QString::fromLatin1(
                      QByteArray(reinterpret_cast<const char *>(reference.saved.digest.data()),
                                 qsizetype(reference.saved.digest.size()))
                          .toHex()));
    fields.insert(QStringLiteral("encoding"), encodingName(reference.encoding));
    fields.insert(QStringLiteral("breaks"), breaksName(reference.storage));
    if (reference.withoutMark)
        fields.insert(QStringLiteral("mark"), QStringLiteral("none"));
    return fields;
}

std::optional<SnapshotReference> referenceOf(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject fields = value.toObject();
    SnapshotReference reference;
    const QJsonValue path = fields.value(QStringLiteral("path"));
    bool lengthRead = false;
    reference.saved.length =
        fields.value(QStringLiteral("length")).toString().toLongLong(&lengthRead);
    const QByteArray digest =
        QByteArray::fromHex(fields.value(QStringLiteral("digest")).toString().toLatin1());
    const std::optional<Encoding> encoding =
        encodingFromName(fields.value(QStringLiteral("encoding")).toString());
    if (!path.isString() || path.toString().isEmpty() || !lengthRead ||
        reference.saved.length < 0 || digest.size() != qsizetype(reference.saved.digest.size()) ||
        fields.value(QStringLiteral("digest")).toString().size() != 2 * digest.size() || !encoding)
        return std::nullopt;
    const std::optional<TextStorage> storage =
        storageNamed(*encoding, fields.value(QStringLiteral("breaks")).toString());
    const QJsonValue mark = fields.value(QStringLiteral("mark"));
    if (!storage || (!mark.isUndefined() && mark != QJsonValue(QStringLiteral("none"))))
        return std::nullopt;
    reference.withoutMark = !mark.isUndefined();
    reference.path = path.toString();
    std::copy(digest.begin(), digest.end(), reference.saved.digest.begin());
    reference.encoding = *encoding;
    reference.storage = *storage;
    return reference;
}

// The text a reference names: the file's bytes decoded as the document's buffer held them,
// or nothing when the file is not (or no longer) those bytes.
std::optional<QString> referencedText(const SnapshotReference &reference,
                                      const ReferencedFile &file)
{
    if (!file)
        return std::nullopt;
    const std::optional<QByteArray> bytes = file(reference.path, reference.saved.length);
    if (!bytes || !reference.saved.matches(*bytes))
        return std::nullopt;
    const QByteArrayView mark =
        reference.withoutMark ? QByteArrayView() : byteOrderMark(reference.encoding);
    if (!bytes->startsWith(mark))
        return std::nullopt;
    QString text;
    appendDecoded(text, bytes->constData() + mark.size(), bytes->size() - mark.size(),
                  reference.storage, false);
    return text;
}

// The journal after the base, record by record, up to the first that does not read whole;
// gives where the last whole one ends.
qsizetype applyJournal(const QByteArray &bytes, qsizetype at, RecoverySnapshot &snapshot)
{
    while (bytes.size() - at >= RecordHead) {
        const QByteArrayView head = QByteArrayView(bytes).sliced(at, RecordHead);
        if (head.first(RecordMark.size()) != RecordMark)
            break;
        const quint32 size = qFromLittleEndian<quint32>(head.data() + 4);
        const quint32 sum = qFromLittleEndian<quint32>(head.data() + 8);
        if (bytes.size() - at - RecordHead < qsizetype(size))
            break;
        const QByteArrayView payload = QByteArrayView(bytes).sliced(at + RecordHead, size);
        if (crc32(payload) != sum || !applyRecord(payload, snapshot))
            break;
        at += RecordHead + size;
    }
    return at;
}

QByteArray hexSum(QByteArrayView bytes)
{
    return QByteArray::number(crc32(bytes), 16).rightJustified(8, '0');
}

// A base naming a file: its fields line must carry the checksum after it, so that no damaged
// byte among them (a path, an encoding) names other text.
std::optional<RecoverySnapshot> decodeReferenceBase(const QByteArray &bytes,
                                                    const ReferencedFile &file, qsizetype *end)
{
    const qsizetype headerEnd = bytes.indexOf('\n', ReferenceLine.size());
    if (headerEnd < 0)
        return std::nullopt;
    const QByteArrayView header =
        QByteArrayView(bytes).sliced(ReferenceLine.size(), headerEnd - ReferenceLine.size());
    const qsizetype baseEnd = headerEnd + 1 + 8 + EndLine.size();
    if (baseEnd > bytes.size() ||
        QByteArrayView(bytes).sliced(headerEnd + 1, 8) != hexSum(header) ||
        QByteArrayView(bytes).sliced(headerEnd + 9, EndLine.size()) != EndLine)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument fields = QJsonDocument::fromJson(header.toByteArray(), &error);
    RecoverySnapshot snapshot;
    if (error.error != QJsonParseError::NoError || !fields.isObject() ||
        !readFields(fields.object(), snapshot))
        return std::nullopt;
    snapshot.reference = referenceOf(fields.object().value(QStringLiteral("reference")));
    if (!snapshot.reference)
        return std::nullopt;
    std::optional<QString> text = referencedText(*snapshot.reference, file);
    if (!text)
        return std::nullopt;
    snapshot.text = std::move(*text);
    const qsizetype readable = applyJournal(bytes, baseEnd, snapshot);
    if (end)
        *end = readable;
    return snapshot;
}

} // namespace

QByteArray encodeJournalRecord(const RecoverySnapshot &fields, const std::vector<TextDelta> &edits,
                               qint64 length)
{
    QByteArray payload;
    const QByteArray json = fieldsJson(fieldsOf(fields));
    put(payload, quint32(json.size()));
    payload += json;
    put(payload, length);
    put(payload, quint32(edits.size()));
    for (const TextDelta &edit : edits) {
        put(payload, edit.position);
        put(payload, edit.removed);
        put(payload, quint32(edit.text.size()));
        for (const QChar c : edit.text)
            put(payload, quint16(c.unicode()));
    }
    QByteArray record = RecordMark;
    put(record, quint32(payload.size()));
    put(record, crc32(payload));
    record += payload;
    return record;
}

QByteArray encodeSnapshot(const RecoverySnapshot &snapshot)
{
    const QByteArray text = textBytes(snapshot.text);
    QJsonObject fields = fieldsOf(snapshot);
    fields.insert(QStringLiteral("length"), double(text.size()));
    // A journal may follow the base, so where the base ends no longer vouches for it: its text
    // carries a checksum (older snapshots, without one, end with their base).
    fields.insert(QStringLiteral("textSum"), double(crc32(text)));
    const QByteArray header = fieldsJson(fields);
    QByteArray bytes;
    bytes.reserve(FirstLine.size() + header.size() + 1 + text.size() + EndLine.size());
    bytes += FirstLine;
    bytes += header;
    bytes += '\n';
    bytes += text;
    bytes += EndLine;
    return bytes;
}

std::optional<RecoverySnapshot> decodeSnapshot(const QByteArray &bytes, const ReferencedFile &file,
                                               qsizetype *readable)
{
    if (bytes.startsWith(ReferenceLine))
        return decodeReferenceBase(bytes, file, readable);
    if (!bytes.startsWith(FirstLine))
        return std::nullopt;
    const qsizetype headerEnd = bytes.indexOf('\n', FirstLine.size());
    if (headerEnd < 0)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument header =
        QJsonDocument::fromJson(bytes.mid(FirstLine.size(), headerEnd - FirstLine.size()), &error);
    if (error.error != QJsonParseError::NoError || !header.isObject())
        return std::nullopt;
    const QJsonObject fields = header.object();
    RecoverySnapshot snapshot;
    const QJsonValue lengthValue = fields.value(QStringLiteral("length"));
    if (!readFields(fields, snapshot) || !lengthValue.isDouble() || lengthValue.toDouble() < 0 ||
        lengthValue.toDouble() != double(lengthValue.toInteger()))
        return std::nullopt;
    const qsizetype textStart = headerEnd + 1;
    const qint64 length = lengthValue.toInteger();
    const qint64 baseEnd = textStart + length + EndLine.size();
    if (length > bytes.size() || baseEnd > bytes.size() ||
        QByteArrayView(bytes).sliced(textStart + length, EndLine.size()) != EndLine)
        return std::nullopt;

    const QByteArrayView textBytesRead = QByteArrayView(bytes).sliced(textStart, length);
    const QJsonValue sumValue = fields.value(QStringLiteral("textSum"));
    if (sumValue.isUndefined()) {
        if (baseEnd != bytes.size())
            return std::nullopt;
    } else if (!sumValue.isDouble() || sumValue.toDouble() != double(crc32(textBytesRead))) {
        return std::nullopt;
    }
    std::optional<QString> text = textOf(textBytesRead);
    if (!text)
        return std::nullopt;
    snapshot.text = std::move(*text);
    const qsizetype end = applyJournal(bytes, baseEnd, snapshot);
    if (readable)
        *readable = end;
    return snapshot;
}

QByteArray encodeReferenceBase(const RecoverySnapshot &fields, const SnapshotReference &reference)
{
    QJsonObject header = fieldsOf(fields);
    header.insert(QStringLiteral("reference"), referenceFields(reference));
    const QByteArray json = fieldsJson(header);
    return ReferenceLine + json + '\n' + hexSum(json) + EndLine;
}

std::optional<QByteArray> readReferencedFile(const QString &path, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(length + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}
