#include "handovermessage.h"

#include "filenames.h"

#include <QFileInfo>
#include <QtEndian>

// The message: the 8-byte mark, the body's length, then the body: the activation token, the
// startup id, the number of paths and the paths, each text as its length and its bytes (a path
// as the bytes the system knows it by, which need not be UTF-8).
// Lengths and the count are 32-bit big-endian numbers. Nothing is optional, so a message has
// exactly one reading.

namespace handover {

namespace {

constexpr char Mark[] = {'P', 'E', 'L', 'M', 'O', 'R', 'A', '\x01'};
constexpr qsizetype MarkBytes = sizeof Mark;
static_assert(HeaderBytes == MarkBytes + 4);

void appendNumber(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

bool acceptablePath(const QString &path)
{
    // A name starting with ':' would be one of the program's own built-in resources to Qt.
    return !path.isEmpty() && !path.contains(QChar(u'\0')) && !path.startsWith(u':') &&
           QFileInfo(path).isAbsolute();
}

bool acceptableToken(const QByteArray &token)
{
    return token.size() <= MaxTokenBytes && !token.contains('\0');
}

// Reads the message's fields in order; any shortfall makes it fail for good.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }
    bool atEnd() const { return position_ == bytes_.size(); }

    quint32 number()
    {
        if (failed_ || bytes_.size() - position_ < 4) {
            failed_ = true;
            return 0;
        }
        const quint32 value = qFromBigEndian<quint32>(bytes_.data() + position_);
        position_ += 4;
        return value;
    }

    QByteArrayView text(qsizetype limit)
    {
        const quint32 length = number();
        if (failed_ || length > quint64(limit) || quint64(bytes_.size() - position_) < length) {
            failed_ = true;
            return {};
        }
        const QByteArrayView field = bytes_.sliced(position_, qsizetype(length));
        position_ += qsizetype(length);
        return field;
    }

private:
    QByteArrayView bytes_;
    qsizetype position_ = 0;
    bool failed_ = false;
};

} // namespace

QByteArray encode(const HandOverRequest &request)
{
    if (request.paths.size() > MaxPaths || !acceptableToken(request.activationToken) ||
        !acceptableToken(request.startupId))
        return {};
    QByteArray body;
    appendNumber(body, quint32(request.activationToken.size()));
    body += request.activationToken;
    appendNumber(body, quint32(request.startupId.size()));
    body += request.startupId;
    appendNumber(body, quint32(request.paths.size()));
    for (const QString &path : request.paths) {
        if (!acceptablePath(path))
            return {};
        const QByteArray bytes = nativePath(path);
        appendNumber(body, quint32(bytes.size()));
        body += bytes;
        if (body.size() > MaxMessageBytes - HeaderBytes)
            return {};
    }
    QByteArray message(Mark, MarkBytes);
    appendNumber(message, quint32(body.size()));
    return message + body;
}

qsizetype announcedLength(QByteArrayView start)
{
    if (start.size() < HeaderBytes)
        return start.startsWith(QByteArrayView(Mark, std::min(start.size(), MarkBytes))) ? -1 : 0;
    if (!start.startsWith(QByteArrayView(Mark, MarkBytes)))
        return 0;
    const quint32 body = qFromBigEndian<quint32>(start.data() + MarkBytes);
    if (body > quint32(MaxMessageBytes - HeaderBytes))
        return 0;
    return HeaderBytes + qsizetype(body);
}

std::optional<HandOverRequest> decode(QByteArrayView message)
{
    if (message.size() > MaxMessageBytes || announcedLength(message) != message.size())
        return std::nullopt;
    Reader reader(message.sliced(HeaderBytes));
    HandOverRequest request;
    request.activationToken = reader.text(MaxTokenBytes).toByteArray();
    request.startupId = reader.text(MaxTokenBytes).toByteArray();
    const quint32 count = reader.number();
    if (reader.failed() || count > quint32(MaxPaths) || !acceptableToken(request.activationToken) ||
        !acceptableToken(request.startupId))
        return std::nullopt;
    request.paths.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        const QByteArrayView bytes = reader.text(MaxMessageBytes);
        if (reader.failed())
            return std::nullopt;
        if (bytes.contains('\0'))
            return std::nullopt;
        QString path = pathFromNative(bytes);
        if (!acceptablePath(path))
            return std::nullopt;
        request.paths << std::move(path);
    }
    if (!reader.atEnd())
        return std::nullopt;
    return request;
}

} // namespace handover
