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
    if (snapshot.stamp)
        fields.insert(QStringLiteral("stamp"), stampFields(*snapshot.stamp));
    // Compact JSON escapes every line break inside a value, so the fields stay on one line.
    // A value starting with U+FEFF is written with it escaped: Qt's reader drops it as a
    // byte-order mark when it stands there raw.
    const QByteArray header =
        QJsonDocument(fields).toJson(QJsonDocument::Compact).replace("\xEF\xBB\xBF", "\\ufeff");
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

    // The text is the document's from its first character on: a byte-order mark there is text
    // (a second one in a UTF-8 file with a mark), not a mark to be dropped.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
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
    // Snapshots written before stamps were kept have none; a damaged stamp is no reason to lose
    // the text, so it counts as unknown too.
    snapshot.stamp = stampOf(fields.value(QStringLiteral("stamp")));
    return snapshot;
}
