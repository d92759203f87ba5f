#include "textformat.h"

#include "cp1250.h"
#include "hugepages.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
constexpr char Utf16LEBom[] = "\xFF\xFE";
constexpr char Utf16BEBom[] = "\xFE\xFF";


QStringConverter::Encoding qtEncoding(Encoding encoding)
{
    switch (encoding) {
        case Encoding::Utf16LE:
            return QStringConverter::Utf16LE;
        case Encoding::Utf16BE:
            return QStringConverter::Utf16BE;
        default:
            return QStringConverter::Utf8;
    }
}

// The position of the first byte 0x80 or above, -1 when there is none. Eight bytes at a time:
// a long ASCII file is read at memory speed.
qsizetype firstHighByte(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    for (; i < n; ++i) {
        if (p[i] & 0x80)
            return i;
    }
    return -1;
}

// Decodes strict UTF-8 into out, which has room for bytes.size() characters, and returns the
// end of what it wrote; nullptr at the first sequence that is not UTF-8 (a stray continuation
// byte, an overlong form, a surrogate, beyond U+10FFFF, cut off at the end). Qt's decoder does
// the same work at a fraction of the speed on Slovak text, and needs a separate validity pass.
char16_t *decodeUtf8Into(QByteArrayView bytes, char16_t *out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const end = p + bytes.size();
    auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        if (end - p >= 16) {
            std::uint64_t w[2];
            std::memcpy(w, p, 16);
            if (((w[0] | w[1]) & 0x8080808080808080ull) == 0) {
                for (int k = 0; k < 16; ++k)
                    out[k] = p[k];
                p += 16;
                out += 16;
                continue;
            }
        }
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b < 0xC2 || b >= 0xF5) {
            return nullptr; // a continuation byte, an overlong lead, or beyond U+10FFFF
        } else if (b < 0xE0) {
            if (end - p < 2 || !continuation(p[1]))
                return nullptr;
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            if (end - p < 3 || !continuation(p[1]) || !continuation(p[2]))
                return nullptr;
            if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0))
                return nullptr; // overlong, or a surrogate
            *out++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            if (end - p < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3]))
                return nullptr;
            if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90))
                return nullptr; // overlong, or beyond U+10FFFF
            const char32_t c =
                ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((c - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return out;
}

// The text of valid UTF-8; nothing when the bytes are not UTF-8.
std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    adviseHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    char16_t *begin = reinterpret_cast<char16_t *>(text.data());
    const char16_t *end = decodeUtf8Into(bytes, begin);
    if (!end)
        return std::nullopt;
    text.truncate(end - begin);
    return text;
}

// The payload after the mark; a mark is only stripped here, the text itself keeps any second one.
QString decodeUtf16(Encoding encoding, QByteArrayView payload)
{
    QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text(decoder.requiredSpace(payload.size()), Qt::Uninitialized);
    adviseHugePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    const QChar *end = decoder.appendToBuffer(text.data(), payload);
    text.truncate(end - text.constData());
    return text;
}

struct BreakCount {
    qsizetype cr = 0;
    qsizetype lf = 0;
    qsizetype crLf = 0;
};

BreakCount countBreaks(QStringView text)
{
    BreakCount count;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    char16_t previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c <= u'\r') {
            if (c == u'\n') {
                ++count.lf;
                count.crLf += previous == u'\r';
            } else if (c == u'\r') {
                ++count.cr;
            }
        }
        previous = c;
    }
    return count;
}

} // namespace

QByteArrayView byteOrderMark(Encoding encoding)
{
    switch (encoding) {
        case Encoding::Utf8Bom:
            return QByteArrayView(Utf8Bom, 3);
        case Encoding::Utf16LE:
            return QByteArrayView(Utf16LEBom, 2);
        case Encoding::Utf16BE:
            return QByteArrayView(Utf16BEBom, 2);
        case Encoding::Windows1250:
        case Encoding::Utf8:
            break;
    }
    return QByteArrayView();
}

QString encodingName(Encoding encoding)
{
    switch (encoding) {
        case Encoding::Windows1250:
            return QStringLiteral("Windows-1250");
        case Encoding::Utf8:
            return QStringLiteral("UTF-8");
        case Encoding::Utf8Bom:
            return QStringLiteral("UTF-8 BOM");
        case Encoding::Utf16LE:
            return QStringLiteral("UTF-16LE");
        case Encoding::Utf16BE:
            return QStringLiteral("UTF-16BE");
    }
    return QString();
}

QString lineBreaksName(LineBreaks breaks)
{
    switch (breaks) {
        case LineBreaks::CrLf:
            break;
        case LineBreaks::Lf:
            return QStringLiteral("LF");
        case LineBreaks::Cr:
            return QStringLiteral("CR");
    }
    return QStringLiteral("CR LF");
}

QString formatName(const TextFormat &format)
{
    return encodingName(format.encoding) + QStringLiteral(", ") + lineBreaksName(format.breaks);
}

std::optional<Encoding> encodingFromName(QStringView name)
{
    for (const Encoding encoding : AllEncodings) {
        if (name == encodingName(encoding))
            return encoding;
    }
    return std::nullopt;
}

std::optional<LineBreaks> lineBreaksFromName(QStringView name)
{
    for (const LineBreaks breaks : {LineBreaks::CrLf, LineBreaks::Lf, LineBreaks::Cr}) {
        if (name == lineBreaksName(breaks))
            return breaks;
    }
    return std::nullopt;
}

std::optional<TextFormat> formatFromName(QStringView name)
{
    const qsizetype comma = name.indexOf(QStringLiteral(", "));
    if (comma < 0)
        return std::nullopt;
    const auto encoding = encodingFromName(name.first(comma));
    const auto breaks = lineBreaksFromName(name.sliced(comma + 2));
    if (!encoding || !breaks)
        return std::nullopt;
    return TextFormat{*encoding, *breaks};
}

Encoding detectEncoding(QByteArrayView bytes)
{
    if (bytes.startsWith(byteOrderMark(Encoding::Utf8Bom))) {
        if (bytes.sliced(3).isValidUtf8())
            return Encoding::Utf8Bom;
    } else if (bytes.size() % 2 == 0) {
        if (bytes.startsWith(byteOrderMark(Encoding::Utf16LE)))
            return Encoding::Utf16LE;
        if (bytes.startsWith(byteOrderMark(Encoding::Utf16BE)))
            return Encoding::Utf16BE;
    }
    const qsizetype high = firstHighByte(bytes);
    // Everything before the first high byte is ASCII and valid; the check starts there.
    if (high >= 0 && bytes.sliced(high).isValidUtf8())
        return Encoding::Utf8;
    return Encoding::Windows1250;
}

DecodedText decodeText(QByteArrayView bytes)
{
    DecodedText decoded;
    // The same decision as detectEncoding, but UTF-8 is checked while it is decoded: one pass
    // over a UTF-8 file, and a Windows-1250 file fails at its first high byte.
    Encoding encoding = Encoding::Windows1250;
    if (bytes.startsWith(byteOrderMark(Encoding::Utf8Bom))) {
        if (std::optional<QString> text = decodeUtf8(bytes.sliced(3))) {
            decoded.text = std::move(*text);
            encoding = Encoding::Utf8Bom;
        }
    } else if (bytes.size() % 2 == 0 && (bytes.startsWith(byteOrderMark(Encoding::Utf16LE)) ||
                                         bytes.startsWith(byteOrderMark(Encoding::Utf16BE)))) {
        encoding = bytes.startsWith(byteOrderMark(Encoding::Utf16LE)) ? Encoding::Utf16LE
                                                                      : Encoding::Utf16BE;
        decoded.text = decodeUtf16(encoding, bytes.sliced(2));
    }
    if (encoding == Encoding::Windows1250 && firstHighByte(bytes) >= 0) {
        if (std::optional<QString> text = decodeUtf8(bytes)) {
            decoded.text = std::move(*text);
            encoding = Encoding::Utf8;
        }
    }
    if (encoding == Encoding::Windows1250)
        decoded.text = decodeWindows1250(bytes);
    decoded.format.encoding = encoding;

    const BreakCount count = countBreaks(decoded.text);
    const qsizetype loneCr = count.cr - count.crLf;
    const qsizetype loneLf = count.lf - count.crLf;
    // Every break is two positions: a CR LF is two characters already, the others one.
    decoded.length = decoded.text.size() + loneCr + loneLf;
    decoded.format.breaks = mainLineBreak(count.crLf, loneLf, loneCr, encoding);
    return decoded;
}

LineBreaks mainLineBreak(qint64 crLf, qint64 lf, qint64 cr, Encoding encoding)
{
    if (crLf == 0 && lf == 0 && cr == 0)
        return encoding == Encoding::Utf8 ? LineBreaks::Lf : LineBreaks::CrLf;
    if (lf > crLf && lf > cr)
        return LineBreaks::Lf;
    if (cr > crLf && cr > lf)
        return LineBreaks::Cr;
    return LineBreaks::CrLf;
}

struct TextEncoder::Unicode {
    explicit Unicode(Encoding encoding)
        : encoder(qtEncoding(encoding), QStringConverter::Flag::Stateless)
    {
    }
    QStringEncoder encoder;
    // A piece with its line breaks written out, when it has any.
    std::vector<char16_t> written;
};

TextEncoder::TextEncoder(TextFormat format, char16_t lineBreak, qsizetype expectedLength)
    : format_(format), lineBreak_(lineBreak)
{
    const QByteArrayView mark = byteOrderMark(format.encoding);
    out_.reserve(expectedLength + mark.size());
    adviseHugePages(out_.data(), out_.capacity());
    out_.append(mark);
    if (format.encoding != Encoding::Windows1250)
        unicode_ = std::make_unique<Unicode>(format.encoding);
}

TextEncoder::~TextEncoder() = default;

void TextEncoder::append(QStringView piece)
{
    const bool crLf = format_.breaks == LineBreaks::CrLf;
    const bool cr = format_.breaks == LineBreaks::Cr;
    const qsizetype old = out_.size();
    if (!unicode_ && cr) {
        QString withCr = piece.toString();
        withCr.replace(QChar(lineBreak_), QLatin1Char('\r'));
        out_.resize(old + withCr.size());
        const qsizetype written = encodeWindows1250Into(withCr, 0, out_.data() + old, false);
        out_.truncate(old + written);
        return;
    }
    if (!unicode_) {
        const char16_t *begin = piece.utf16();
        const qsizetype breaks = crLf ? std::count(begin, begin + piece.size(), lineBreak_) : 0;
        out_.resize(old + piece.size() + breaks);
        const qsizetype written = encodeWindows1250Into(piece, lineBreak_, out_.data() + old, crLf);
        out_.truncate(old + written);
        return;
    }
    // Qt's encoder knows nothing of our line-break character: the piece is handed over with its
    // breaks already written as CR LF or LF.
    const char16_t *in = piece.utf16();
    const char16_t *const end = in + piece.size();
    // LF between lines written as LF needs no rewriting.
    const char16_t *brk = crLf || cr || lineBreak_ != u'\n' ? std::find(in, end, lineBreak_) : end;
    QStringView text = piece;
    if (brk != end) {
        std::vector<char16_t> &w = unicode_->written;
        w.resize(size_t(piece.size()) * (crLf ? 2 : 1));
        char16_t *o = w.data();
        while (true) {
            o = std::copy(in, brk, o);
            if (brk == end)
                break;
            if (crLf)
                *o++ = u'\r';
            *o++ = cr ? u'\r' : u'\n';
            in = brk + 1;
            brk = std::find(in, end, lineBreak_);
        }
        text = QStringView(w.data(), o - w.data());
    }
    out_.resize(old + unicode_->encoder.requiredSpace(text.size()));
    const char *stop = unicode_->encoder.appendToBuffer(out_.data() + old, text);
    out_.truncate(stop - out_.constData());
}

QByteArray TextEncoder::take()
{
    return std::move(out_);
}

QByteArray encodeText(QStringView text, TextFormat format, char16_t lineBreak)
{
    TextEncoder encoder(format, lineBreak, text.size());
    encoder.append(text);
    return encoder.take();
}
