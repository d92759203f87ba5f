#include "recoverysnapshot.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

const QByteArray FirstLine = QByteArrayLiteral("PELMORA-OBNOVA 1\n");
const QByteArray EndLine = QByteArrayLiteral("\nKONIEC\n");

} // namespace

QByteArray encodeSnapshot(const RecoverySnapshot &snapshot)
{
    const QByteArray text = snapshot.text.toUtf8();
    QJsonObject fields;
    fields.insert(QStringLiteral("path"), snapshot.path);
    fields.insert(QStringLiteral("encoding"), snapshot.encoding);
    fields.insert(QStringLiteral("lineBreaks"), snapshot.lineBreaks);
    fields.insert(QStringLiteral("caption"), snapshot.caption);
    fields.insert(QStringLiteral("order"), snapshot.order);
    fields.insert(QStringLiteral("caret"), snapshot.caret);
    fields.insert(QStringLiteral("length"), double(text.size()));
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

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    RecoverySnapshot snapshot;
    snapshot.text = utf8.decode(QByteArrayView(bytes).sliced(textStart, length));
    if (utf8.hasError())
        return std::nullopt;
    snapshot.path = fields.value(QStringLiteral("path")).toString();
    snapshot.encoding = fields.value(QStringLiteral("encoding")).toString();
    snapshot.lineBreaks = fields.value(QStringLiteral("lineBreaks")).toString();
    snapshot.caption = fields.value(QStringLiteral("caption")).toString();
    snapshot.order = int(std::min<qint64>(fields.value(QStringLiteral("order")).toInteger(),
                                          std::numeric_limits<int>::max()));
    snapshot.caret = int(std::min<qint64>(fields.value(QStringLiteral("caret")).toInteger(),
                                          std::numeric_limits<int>::max()));
    return snapshot;
}
