#include "recoverysnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringDecoder>

namespace {

const QByteArray FirstLine = QByteArrayLiteral("PELMORA-OBNOVA 1\n");
const QByteArray EndLine = QByteArrayLiteral("\nKONIEC\n");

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
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
        QStringDecoder part(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    QStringDecoder rest(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text += rest.decode(bytes.sliced(done));
    if (rest.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QByteArray encodeSnapshot(const RecoverySnapshot &snapshot)
{
    const QByteArray text = textBytes(snapshot.text);
    QJsonObject fields;
    fields.insert(QStringLiteral("path"), snapshot.path);
    fields.insert(QStringLiteral("encoding"), snapshot.encoding);
    fields.insert(QStringLiteral("lineBreaks"), snapshot.lineBreaks);
    fields.insert(QStringLiteral("caption"), snapshot.caption);
    fields.insert(QStringLiteral("order"), snapshot.order);
    fields.insert(QStringLiteral("caret"), snapshot.caret);
    fields.insert(QStringLiteral("length"), double(text.size()));
    if (snapshot.stamp)
        fields.insert(QStringLiteral("stamp"), stampFields(*snapshot.stamp));
    // Compact JSON escapes every line break inside a value, so the fields stay on one line.
    const QByteArray header = QJsonDocument(fields).toJson(QJsonDocument::Compact);
    QByteArray bytes;
    bytes.reserve(FirstLine.size() + header.size() + 1 + text.size() + EndLine.size());
    bytes += FirstLine;
    bytes += header;
    bytes += '\n';
    bytes += text;
    bytes += EndLine;
    return bytes;
}

std::optional<RecoverySnapshot> decodeSnapshot(const QByteArray &bytes)
{
    if (!bytes.startsWith(FirstLine) || !bytes.endsWith(EndLine))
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
    for (const char *name : {"path", "encoding", "lineBreaks", "caption"}) {
        if (!fields.value(QLatin1String(name)).isString())
            return std::nullopt;
    }
    for (const char *name : {"order", "caret", "length"}) {
        const QJsonValue value = fields.value(QLatin1String(name));
        if (!value.isDouble() || value.toDouble() < 0 ||
            value.toDouble() != double(value.toInteger()))
            return std::nullopt;
    }
    const qsizetype textStart = headerEnd + 1;
    const qint64 length = fields.value(QStringLiteral("length")).toInteger();
    if (length != bytes.size() - EndLine.size() - textStart)
        return std::nullopt;

    RecoverySnapshot snapshot;
    std::optional<QString> text = textOf(QByteArrayView(bytes).sliced(textStart, length));
    if (!text)
        return std::nullopt;
    snapshot.text = std::move(*text);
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
    return snapshot;
}
